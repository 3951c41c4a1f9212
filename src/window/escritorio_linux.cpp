#include "window/escritorio.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>
#include <stdexcept>

#include "platform/platform.h"

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }

}  // namespace

bool AbrirCarpeta(const std::string& carpeta) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(Q(carpeta)))) return true;
  return QProcess::startDetached(QStringLiteral("xdg-open"), {Q(carpeta)});
}

std::string RutaInicio() {
  std::string base = plataforma::VariableEntorno("XDG_CONFIG_HOME");
  // Relative values are invalid by the base-directory rules and are ignored.
  if (base.empty() || base.front() != '/') {
    base = plataforma::ConSeparador(plataforma::VariableEntorno("HOME")) + ".config";
  }
  return plataforma::ConSeparador(base) + "autostart/OrvanServer.desktop";
}

std::string LineaExecInicio(const std::string& programa) {
  // Inside a quoted argument ", `, $ and \ take a backslash; then the value
  // itself escapes backslashes, newlines and the field-code marker %.
  std::string citado = "\"";
  for (char c : programa) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') citado += '\\';
    citado += c;
  }
  citado += '"';
  std::string valor;
  for (char c : citado) {
    if (c == '\\') {
      valor += "\\\\";
    } else if (c == '\n') {
      valor += "\\n";
    } else if (c == '%') {
      valor += "%%";
    } else {
      valor += c;
    }
  }
  return valor + " --tray";
}

bool EstaEnInicio() { return QFileInfo::exists(Q(RutaInicio())); }

void FijarInicio(bool activar, const std::string& programa) {
  const QString ruta = Q(RutaInicio());
  if (!activar) {
    if (QFileInfo::exists(ruta) && !QFile::remove(ruta)) {
      throw std::runtime_error("no se pudo borrar " + RutaInicio());
    }
    return;
  }
  const std::string error = "no se pudo escribir " + RutaInicio();
  if (!QDir().mkpath(QFileInfo(ruta).absolutePath())) throw std::runtime_error(error);
  QSaveFile archivo(ruta);
  if (!archivo.open(QIODevice::WriteOnly)) throw std::runtime_error(error);
  const std::string texto =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=OrvanServer\n"
      "Exec=" +
      LineaExecInicio(programa) +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  archivo.write(texto.data(), static_cast<qint64>(texto.size()));
  if (!archivo.commit()) throw std::runtime_error(error);
}
