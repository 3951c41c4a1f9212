// TEscritorioLinux: the service's state from the platform layer, pkexec,
// the XDG autostart file and Qt's desktop services.
#include "window/qt/escritorio_linux.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <stdexcept>
#include <utility>

#include "platform/platform.h"
#include "platform/servicio_identidad.h"

namespace orvan {

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }

bool EnPath(const char* programa) {
  return !QStandardPaths::findExecutable(QString::fromLatin1(programa)).isEmpty();
}

// pkexec's own exit codes: the user dismissed the prompt, or was not
// authorised.
bool Rechazado(int codigo) { return codigo == 126 || codigo == 127; }

// What a launch that never ran reports: the shell's "not found" code and
// what is missing.
TLanzamiento Falta(std::string detalle) {
  TLanzamiento lanzamiento;
  lanzamiento.resultado = TLanzamiento::Resultado::Fallo;
  lanzamiento.codigo = 2;
  lanzamiento.detalle = std::move(detalle);
  return lanzamiento;
}

}  // namespace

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

const TTextosSistema& TextosSistemaLinux() {
  static const TTextosSistema textos{
      "Arrancar al iniciar sesión (minimizado)",
      "El arranque automático lo hace el servicio del sistema.",
      "El puerto lo atiende el servicio del sistema (OrvanServer).",
      "Arranque al iniciar sesión activado",
      "Arranque al iniciar sesión desactivado",
      "No se pudo cambiar el arranque al iniciar sesión",
      "Falta orvanservicio en la carpeta del programa.",
      "No se pudo ejecutar orvanservicio (código ",
      "Servicio del sistema quitado.",
  };
  return textos;
}

TEscritorioLinux::TEscritorioLinux()
    : TEscritorioLinux(plataforma::CarpetaPrograma(),
                       QCoreApplication::applicationFilePath().toStdString()) {}

TEscritorioLinux::TEscritorioLinux(std::string carpetaPrograma, std::string rutaPrograma)
    : carpetaPrograma_(std::move(carpetaPrograma)),
      rutaPrograma_(std::move(rutaPrograma)),
      contexto_(std::make_unique<QObject>()) {}

// Destroying the context kills pkexec processes still running (their
// QProcess children) and drops completions not yet delivered.
TEscritorioLinux::~TEscritorioLinux() = default;

bool TEscritorioLinux::ServicioInstalado() { return plataforma::EstadoServicio().instalado; }

bool TEscritorioLinux::ServicioEnMarcha() { return plataforma::EstadoServicio().enMarcha; }

std::string TEscritorioLinux::RutaServicio() const {
  return plataforma::ConSeparador(carpetaPrograma_) + "orvanservicio";
}

void TEscritorioLinux::EjecutarServicio(const std::string& argumentos,
                                        std::function<void(const TLanzamiento&)> alTerminar) {
  QObject* contexto = contexto_.get();
  auto entregar = [contexto, alTerminar](const TLanzamiento& lanzamiento) {
    QTimer::singleShot(0, contexto, [alTerminar, lanzamiento] {
      if (alTerminar) alTerminar(lanzamiento);
    });
  };
  // Without systemd there is no service to install; without pkexec no way
  // to ask for administrator rights. Say which, rather than a bare code.
  if (!EnPath("systemctl")) {
    entregar(Falta("falta systemd (systemctl)"));
    return;
  }
  if (!EnPath("pkexec")) {
    entregar(Falta("falta pkexec"));
    return;
  }
  const QString servicio = Q(RutaServicio());
  auto* proceso = new QProcess(contexto);
  proceso->setProgram(QStringLiteral("pkexec"));
  proceso->setArguments({servicio, Q(argumentos)});
  proceso->setWorkingDirectory(QFileInfo(servicio).absolutePath());
  proceso->setStandardOutputFile(QProcess::nullDevice());
  proceso->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(proceso, &QProcess::finished, contexto,
                   [proceso, entregar](int codigo, QProcess::ExitStatus estado) {
                     TLanzamiento lanzamiento;
                     lanzamiento.codigo = codigo;
                     if (estado != QProcess::NormalExit) {
                       lanzamiento.resultado = TLanzamiento::Resultado::Fallo;
                       lanzamiento.detalle = "pkexec terminó de forma anormal";
                     } else if (Rechazado(codigo)) {
                       lanzamiento.resultado = TLanzamiento::Resultado::Cancelado;
                     } else {
                       // orvanservicio's own outcome is judged by asking systemd.
                       lanzamiento.resultado = TLanzamiento::Resultado::Lanzado;
                     }
                     entregar(lanzamiento);
                     proceso->deleteLater();
                   });
  QObject::connect(proceso, &QProcess::errorOccurred, contexto,
                   [proceso, entregar](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     TLanzamiento lanzamiento;
                     lanzamiento.resultado = TLanzamiento::Resultado::Fallo;
                     lanzamiento.codigo = 1;
                     lanzamiento.detalle = "no se pudo arrancar pkexec";
                     entregar(lanzamiento);
                     proceso->deleteLater();
                   });
  proceso->start();
}

bool TEscritorioLinux::EstaEnInicio() { return QFileInfo::exists(Q(RutaInicio())); }

void TEscritorioLinux::FijarInicio(bool activar) {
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
      LineaExecInicio(rutaPrograma_) +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  archivo.write(texto.data(), static_cast<qint64>(texto.size()));
  if (!archivo.commit()) throw std::runtime_error(error);
}

bool TEscritorioLinux::AbrirCarpeta(const std::string& carpeta) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(Q(carpeta)))) return true;
  return QProcess::startDetached(QStringLiteral("xdg-open"), {Q(carpeta)});
}

uint64_t TEscritorioLinux::Reloj() { return plataforma::TickMs(); }

std::unique_ptr<TEscritorio> CrearEscritorio(void* /*ventana*/) {
  return std::make_unique<TEscritorioLinux>();
}

}  // namespace orvan
