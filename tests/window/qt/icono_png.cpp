// Writes the program icon of the Linux desktop (the hicolor 32 x 32 PNG the
// Debian package installs) from the tray icon's own drawing code, so the
// menu icon and the tray icon are the same artwork:
//
//   icono_png <file.png>      e.g. icono_png packaging/OrvanServer.png
//
// Run once when the artwork changes; the file is committed. The letter is
// drawn with the window's font (Liberation Sans where Segoe UI is missing).
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <iostream>

#include "window/qt/principal.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "uso: icono_png <archivo.png>\n";
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication aplicacion(argc, argv);
  const QImage imagen = orvan::TfrmPrincipal::CrearIconoBandeja().pixmap(32, 32).toImage();
  if (imagen.size() != QSize(32, 32) || !imagen.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::cerr << "no se pudo escribir " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
