// TfrmPrincipal: installing and removing the system service.
//
// orvanservicio runs elevated through pkexec, which returns at once as far as
// the window is concerned: the outcome is judged by asking systemd afterwards.
// The waits that follow (up to 10 s after installing, 3 s after removing) run
// on a timer so the window keeps painting; the service buttons ignore presses
// meanwhile.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "bridge/server.h"
#include "foundation/log.h"
#include "window/principal.h"
#include "window/servicio_sistema.h"

namespace {

constexpr int kPausaInstalarMs = 500;
constexpr int kPausasInstalar = 20;
constexpr int kPausaQuitarMs = 3000;
constexpr uint64_t kVentanaQuitarMs = 6000;

// pkexec's own exit codes: the user dismissed the prompt, or was not
// authorised.
bool Rechazado(int codigo) { return codigo == 126 || codigo == 127; }

}  // namespace

bool TfrmPrincipal::EsperandoServicio() const { return tmServicio_->isActive(); }

void TfrmPrincipal::EjecutarServicio(const std::string& argumentos) {
  const QString servicio = QString::fromStdString(entorno_.RutaServicio);
  if (QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty()) {
    EscribirLog("No se pudo ejecutar orvanservicio (código 2)");  // not found, as the shell says
    return;
  }
  auto* proceso = new QProcess(this);
  proceso->setProgram(QStringLiteral("pkexec"));
  proceso->setArguments({servicio, QString::fromStdString(argumentos)});
  proceso->setWorkingDirectory(QFileInfo(servicio).absolutePath());
  proceso->setStandardOutputFile(QProcess::nullDevice());
  proceso->setStandardErrorFile(QProcess::nullDevice());
  connect(proceso, &QProcess::finished, this, [proceso](int codigo, QProcess::ExitStatus estado) {
    if (estado == QProcess::NormalExit && Rechazado(codigo)) {
      EscribirLog("Instalación del servicio cancelada por el usuario");
    }
    proceso->deleteLater();
  });
  connect(proceso, &QProcess::errorOccurred, this, [proceso](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    EscribirLog("No se pudo ejecutar orvanservicio (código " +
                std::to_string(static_cast<int>(error)) + ")");
    proceso->deleteLater();
  });
  proceso->start();
}

void TfrmPrincipal::btnInstalarClick() {
  if (EsperandoServicio()) return;
  GuardarConfiguracion();
  if (!QFileInfo::exists(QString::fromStdString(entorno_.RutaServicio))) {
    EscribirLog("Falta orvanservicio en la carpeta del programa.");
    return;
  }
  if (Servidor_ && Servidor_->Activo()) DetenerServidor();
  EjecutarServicio("--install");
  EsperarInstalacion();
}

void TfrmPrincipal::EsperarInstalacion() {
  esperasInstalar_ = 0;
  btnInstalar->setEnabled(false);
  btnQuitar->setEnabled(false);
  tmServicio_->disconnect();
  tmServicio_->setSingleShot(false);
  connect(tmServicio_, &QTimer::timeout, this, [this] {
    ++esperasInstalar_;
    if (esperasInstalar_ < kPausasInstalar && !ServicioEnMarcha()) return;
    tmServicio_->stop();
    TerminarInstalacion();
  });
  tmServicio_->start(kPausaInstalarMs);
}

void TfrmPrincipal::TerminarInstalacion() {
  try {
    ServicioAplica_ = ServicioInstalado();
    if (ServicioAplica_ && ServicioEnMarcha()) {
      EscribirLog("Servicio instalado y en ejecucion (puerto " + std::to_string(Config_->Puerto) +
                  ").");
    } else {
      EscribirLog("El servicio no arranco. El servidor queda atendido por esta ventana.");
      if (QFileInfo::exists(QString::fromStdString(Config_->BaseDatos))) IniciarServidor();
    }
    ActualizarEstado();
  } catch (const std::exception& e) {
    EscribirLog(e.what());
  }
  btnInstalar->setEnabled(true);
  btnQuitar->setEnabled(true);
  emit EsperaServicioTerminada();
}

void TfrmPrincipal::btnQuitarClick() {
  if (EsperandoServicio()) return;
  if (!QFileInfo::exists(QString::fromStdString(entorno_.RutaServicio))) {
    EscribirLog("Falta orvanservicio en la carpeta del programa.");
    return;
  }
  const uint64_t ahora = entorno_.Reloj();
  // 0 means "not armed", whatever the clock reads.
  if (UltimoQuitar_ == 0 || ahora - UltimoQuitar_ > kVentanaQuitarMs) {
    UltimoQuitar_ = ahora;
    EscribirLog(
        "Para quitar el servicio, pulse otra vez \"Quitar servicio\" dentro de 6 segundos.");
    return;
  }
  UltimoQuitar_ = 0;
  EjecutarServicio("--uninstall");
  btnInstalar->setEnabled(false);
  btnQuitar->setEnabled(false);
  tmServicio_->disconnect();
  tmServicio_->setSingleShot(true);
  connect(tmServicio_, &QTimer::timeout, this, [this] { TerminarQuitado(); });
  tmServicio_->start(kPausaQuitarMs);
}

void TfrmPrincipal::TerminarQuitado() {
  try {
    ServicioAplica_ = ServicioInstalado();
    if (!ServicioAplica_) EscribirLog("Servicio de Windows quitado.");
    ActualizarEstado();
  } catch (const std::exception& e) {
    EscribirLog(e.what());
  }
  btnInstalar->setEnabled(true);
  btnQuitar->setEnabled(true);
  emit EsperaServicioTerminada();
}
