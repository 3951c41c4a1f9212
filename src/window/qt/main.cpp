// OrvanServer: the desktop window program.
//
// One copy per user session: a second start asks the running window to show
// itself and ends. "--carpeta" opens the data folder without a window; every
// other start builds the main window, which decides whether to show itself
// ("--tray", "--ventana" and the ini file's presence) and lives in the tray.
#include <QApplication>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/config.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "window/escritorio.h"
#include "window/instancia_unica.h"
#include "window/principal.h"

namespace {

std::string MinusculasAscii(std::string texto) {
  for (char& c : texto) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return texto;
}

int AbrirCarpetaDatos() {
  EstablecerArchivoLog(RutaLog());
  const std::string carpeta = CarpetaDatos();
  std::error_code ec;
  if (!std::filesystem::is_directory(carpeta, ec)) std::filesystem::create_directories(carpeta, ec);
  if (AbrirCarpeta(carpeta)) {
    EscribirLog("--carpeta: abierta " + carpeta);
  } else {
    EscribirLog("--carpeta: FALLO al abrir " + carpeta);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plataforma::FijarUtf8Consola();
  plataforma::AjustarMemoria();
  QApplication aplicacion(argc, argv);
  // The window lives on in the tray when it is closed.
  aplicacion.setQuitOnLastWindowClosed(false);

  TInstanciaUnica instancia;
  if (!instancia.Adquirir()) {
    instancia.PedirMostrar();
    return 0;
  }

  // Only the first argument counts.
  const std::string primero = argc > 1 ? argv[1] : "";
  if (MinusculasAscii(primero) == "--carpeta") return AbrirCarpetaDatos();

  try {
    TfrmPrincipal ventana(primero);
    QObject::connect(&instancia, &TInstanciaUnica::MostrarPedido, &ventana,
                     &TfrmPrincipal::MostrarVentana);
    if (!ventana.IniciarOculto()) ventana.show();
    aplicacion.exec();
  } catch (const std::exception& e) {
    EscribirLog(std::string("Error no controlado en la ventana: ") + e.what());
  }
  return 0;
}
