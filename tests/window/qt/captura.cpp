// Renders the main window, with its in-process server running on a demo
// database, in Spanish and in English:
//   ventana_captura <folder>   ->  <folder>/ventana-es.png, <folder>/ventana-en.png
// Everything it touches (data folder, autostart, runtime folder, the
// program's folder) lives in a temporary folder, and a stand-in systemctl
// reports no service; the tray is taken as present so the window looks as
// it does on a desktop.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "bridge/server.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "support/cliente_http.h"
#include "support/demo_db.h"
#include "support/temp_dir.h"
#include "window/qt/escritorio_linux.h"
#include "window/qt/principal.h"

namespace orvan {

namespace {

namespace fs = std::filesystem;

int Principal(int& argc, char** argv) {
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

  const std::string bin = dir.file("bin");
  fs::create_directories(bin);
  {
    std::ofstream(bin + "/systemctl")
        << "#!/bin/sh\nprintf 'LoadState=not-found\\nActiveState=inactive\\n'\n";
  }
  fs::permissions(bin + "/systemctl", fs::perms::owner_all, fs::perm_options::replace);
  const char* path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

  TCosturasVentana costuras;
  costuras.bandejaDisponible = [] { return true; };
  TfrmPrincipal ventana(
      "--ventana",
      std::make_unique<TEscritorioLinux>(dir.file("programa"), dir.file("programa/OrvanServer")),
      costuras);
  ventana.edBD->setText(QString::fromStdString(base));
  uint16_t puerto = 8080;
  if (!plataforma::ProbarPuerto(puerto)) puerto = PuertoEfimero();
  ventana.sePuerto->setValue(puerto);
  ventana.Nucleo().btnIniciarClick();
  if (!ventana.Nucleo().Servidor() || !ventana.Nucleo().Servidor()->Activo()) {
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

}  // namespace

}  // namespace orvan

int main(int argc, char** argv) { return orvan::Principal(argc, argv); }
