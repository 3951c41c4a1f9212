// OrvanServer: the desktop window program (Linux, Qt).
//
// One copy per user session: a second start asks the running window to show
// itself and ends. "--carpeta" opens the data folder without a window;
// "--salir" asks a running copy to end the way "Salir" does, waits until it
// has gone and ends (exit code 0, also when no copy runs; 1 when the copy
// could not be reached or was still running after 20 s). Every other start
// builds the main window, whose core decides whether to show it ("--tray",
// "--ventana" and the ini file's presence); it lives in the tray.
#include <QApplication>
#include <exception>
#include <string>

#include "foundation/cadenas.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "window/escritorio.h"
#include "window/nucleo.h"
#include "window/qt/instancia_unica.h"
#include "window/qt/principal.h"

int main(int argc, char** argv) {
  orvan::plataforma::FijarUtf8Consola();
  orvan::plataforma::AjustarMemoria();
  QApplication aplicacion(argc, argv);
  // The window lives on in the tray when it is closed.
  aplicacion.setQuitOnLastWindowClosed(false);

  // Only the first argument counts.
  const std::string primero = argc > 1 ? argv[1] : "";
  const std::string opcion = orvan::MinusculasAscii(primero);

  orvan::TInstanciaUnica instancia;
  if (opcion == "--salir") {
    if (instancia.Adquirir()) return 0;  // none runs
    return instancia.PedirSalir() ? 0 : 1;
  }
  if (!instancia.Adquirir()) {
    instancia.PedirMostrar();
    return 0;
  }

  if (opcion == "--carpeta") {
    const std::unique_ptr<orvan::TEscritorio> escritorio = orvan::CrearEscritorio(nullptr);
    return orvan::AbrirCarpetaDatos(*escritorio);
  }

  try {
    orvan::TfrmPrincipal ventana(primero);
    QObject::connect(&instancia, &orvan::TInstanciaUnica::MostrarPedido, &ventana,
                     &orvan::TfrmPrincipal::MostrarPedido);
    QObject::connect(&instancia, &orvan::TInstanciaUnica::SalirPedido, &ventana,
                     &orvan::TfrmPrincipal::SalirPedido);
    if (!ventana.Nucleo().IniciarOculto()) ventana.show();
    aplicacion.exec();
  } catch (const std::exception& e) {
    orvan::EscribirLog(std::string("Error no controlado en la ventana: ") + e.what());
  }
  return 0;
}
