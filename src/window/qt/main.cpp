// OrvanServer: the desktop window program (Linux, Qt).
//
// The start-up switches ("--salir", "--carpeta", a second copy) are the
// core's (ArrancarPrograma in window/nucleo.h). This file says how Qt does
// its part: one copy per user session through TInstanciaUnica (a lock file
// and a local socket), which also carries "show yourself" and "Salir" to the
// running copy; the window is TfrmPrincipal, whose core decides whether to
// show it ("--tray", "--ventana" and the ini file's presence); it lives in
// the tray.
#include <QApplication>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "window/escritorio.h"
#include "window/nucleo.h"
#include "window/qt/instancia_unica.h"
#include "window/qt/principal.h"

namespace orvan {

namespace {

class TProgramaQt final : public TPrograma {
 public:
  bool PrimeraCopia() override { return instancia_.Adquirir(); }
  void MostrarOtraCopia() override { instancia_.PedirMostrar(); }
  bool SalirOtraCopia(int esperaMs) override { return instancia_.PedirSalir(esperaMs); }
  std::unique_ptr<TEscritorio> Escritorio() override { return CrearEscritorio(nullptr); }

  void EjecutarVentana(const std::string& primerArgumento) override {
    TfrmPrincipal ventana(primerArgumento);
    QObject::connect(&instancia_, &TInstanciaUnica::MostrarPedido, &ventana,
                     &TfrmPrincipal::MostrarPedido);
    QObject::connect(&instancia_, &TInstanciaUnica::SalirPedido, &ventana,
                     &TfrmPrincipal::SalirPedido);
    if (!ventana.Nucleo().IniciarOculto()) ventana.show();
    QApplication::exec();
  }

 private:
  TInstanciaUnica instancia_;
};

}  // namespace

}  // namespace orvan

int main(int argc, char** argv) {
  orvan::plataforma::FijarUtf8Consola();
  orvan::plataforma::AjustarMemoria();
  QApplication aplicacion(argc, argv);
  // The window lives on in the tray when it is closed.
  aplicacion.setQuitOnLastWindowClosed(false);
  orvan::TProgramaQt programa;
  return orvan::ArrancarPrograma(argc > 1 ? argv[1] : "", programa);
}
