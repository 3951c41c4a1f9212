// Renders the main window, with its in-process server running on a demo
// database, in Spanish and in English:
//   ventana_captura <folder>   ->  <folder>/ventana-es.png, <folder>/ventana-en.png
// Everything it touches (data folder, autostart, runtime folder) lives in a
// temporary folder; the tray is taken as present so the window looks as it
// does on a desktop.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bridge/server.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "support/cliente_http.h"
#include "support/demo_db.h"
#include "support/temp_dir.h"
#include "window/principal.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "uso: ventana_captura <carpeta>\n";
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication aplicacion(argc, argv);
  const fs::path salida = fs::absolute(argv[1]);
  fs::create_directories(salida);

  TempDir dir("orvan-captura");
  setenv("ProgramData", dir.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  const std::string base = dir.file("kardex.db");
  CrearBaseDemo(base, true);

  TEntornoVentana entorno = EntornoReal();
  entorno.BandejaDisponible = [] { return true; };
  entorno.AbrirCarpeta = [](const std::string&) { return true; };
  TfrmPrincipal ventana("--ventana", entorno);
  ventana.edBD->setText(QString::fromStdString(base));
  uint16_t puerto = 8080;
  if (!plataforma::ProbarPuerto(puerto)) puerto = PuertoEfimero();
  ventana.sePuerto->setValue(puerto);
  ventana.btnIniciarClick();
  if (!ventana.Servidor() || !ventana.Servidor()->Activo()) {
    std::cerr << "el servidor no arrancó\n";
    return 1;
  }
  Post(puerto, "/proxy", R"({"action":"login","pass":"mi_clave_de_prueba"})");
  ventana.show();

  const struct {
    int idioma;
    const char* archivo;
  } capturas[] = {{0, "ventana-es.png"}, {1, "ventana-en.png"}};
  for (const auto& c : capturas) {
    if (c.idioma != ventana.cbIdioma->currentIndex()) {
      ventana.cbIdioma->setCurrentIndex(c.idioma);
      emit ventana.cbIdioma->activated(c.idioma);
    }
    QTest::qWait(700);  // the log timer fills the memo
    const fs::path archivo = salida / c.archivo;
    if (!ventana.grab().save(QString::fromStdString(archivo.string()))) {
      std::cerr << "no se pudo guardar " << archivo << "\n";
      return 1;
    }
    std::cout << archivo.string() << "\n";
  }
  FijarIdioma(0);
  return 0;
}
