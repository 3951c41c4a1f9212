// TfrmPrincipal: event wiring and the handlers of the controls, the tray and
// the window itself.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "bridge/server.h"
#include "foundation/log.h"
#include "window/escritorio.h"
#include "window/principal.h"

namespace {

// Nothing may leave a slot: whatever a handler throws is logged.
template <typename F>
auto Protegido(F manejador) {
  return [manejador] {
    try {
      manejador();
    } catch (const std::exception& e) {
      EscribirLog(e.what());
    } catch (...) {
      EscribirLog("Error desconocido en la ventana");
    }
  };
}

}  // namespace

void TfrmPrincipal::Conectar() {
  auto enlazar = [this](auto* emisor, auto senal, void (TfrmPrincipal::*manejador)()) {
    connect(emisor, senal, this, Protegido([this, manejador] { (this->*manejador)(); }));
  };
  enlazar(btnBuscar, &QPushButton::clicked, &TfrmPrincipal::btnBuscarClick);
  enlazar(btnIniciar, &QPushButton::clicked, &TfrmPrincipal::btnIniciarClick);
  enlazar(btnInstalar, &QPushButton::clicked, &TfrmPrincipal::btnInstalarClick);
  enlazar(btnQuitar, &QPushButton::clicked, &TfrmPrincipal::btnQuitarClick);
  enlazar(tmLog, &QTimer::timeout, &TfrmPrincipal::tmLogTimer);
  enlazar(sePuerto, &QSpinBox::valueChanged, &TfrmPrincipal::sePuertoChange);
  enlazar(chkInicio, &QCheckBox::toggled, &TfrmPrincipal::chkInicioChange);
  enlazar(chkBackups, &QCheckBox::toggled, &TfrmPrincipal::chkBackupsChange);
  enlazar(btnCarpetaDatos, &QPushButton::clicked, &TfrmPrincipal::btnCarpetaDatosClick);
  enlazar(chkMcp, &QCheckBox::toggled, &TfrmPrincipal::chkMcpChange);
  enlazar(cbIdioma, &QComboBox::activated, &TfrmPrincipal::cbIdiomaChange);
  enlazar(miAbrir, &QAction::triggered, &TfrmPrincipal::miAbrirClick);
  enlazar(miServidor, &QAction::triggered, &TfrmPrincipal::miServidorClick);
  enlazar(miSalir, &QAction::triggered, &TfrmPrincipal::miSalirClick);
  connect(tiBandeja, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason motivo) {
            if (motivo == QSystemTrayIcon::DoubleClick) {
              Protegido([this] { tiBandejaDblClick(); })();
            }
          });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { terminando_ = true; });
}

void TfrmPrincipal::btnIniciarClick() {
  if (EnModoServicio()) {
    ActualizarEstado();
    return;
  }
  if (Servidor_ && Servidor_->Activo()) {
    DetenerServidor();
    return;
  }
  IniciarServidor();
  if (Servidor_ && Servidor_->Activo()) GuardarConfiguracion();
}

void TfrmPrincipal::btnBuscarClick() {
  dlgBD->selectFile(edBD->text());
  if (dlgBD->exec() != QDialog::Accepted || dlgBD->selectedFiles().isEmpty()) return;
  ElegirBase(dlgBD->selectedFiles().first());
}

void TfrmPrincipal::ElegirBase(const QString& archivo) {
  edBD->setText(archivo);
  GuardarConfiguracion();
  if (!Servidor_ && !ServicioAplica_) IniciarServidor();
}

void TfrmPrincipal::sePuertoChange() {
  if (!Servidor_ && sePuerto->value() > 0) {
    lblUrl->setText(QString::fromStdString(TextoUrlClientes(sePuerto->value())));
  }
}

void TfrmPrincipal::chkMcpChange() {
  edTokenMcp->setEnabled(chkMcp->isChecked());
  lblTokenMcp->setEnabled(chkMcp->isChecked());
  if (Cargando_) return;
  GuardarConfiguracion();
  EscribirLog(chkMcp->isChecked() ? "MCP activado en /mcp (solo lectura)" : "MCP desactivado");
}

void TfrmPrincipal::chkBackupsChange() {
  if (Cargando_) return;
  Config_->BackupsActivo = chkBackups->isChecked();
  GuardarConfiguracion();
  EscribirLog(chkBackups->isChecked() ? "Respaldos activados: uno al dia, se guardan 10."
                                      : "Respaldos desactivados desde la ventana.");
}

void TfrmPrincipal::chkInicioChange() {
  if (Cargando_) return;
  try {
    FijarInicio(chkInicio->isChecked(), entorno_.RutaPrograma);
    EscribirLog(chkInicio->isChecked() ? "Arranque con Windows activado"
                                       : "Arranque con Windows desactivado");
  } catch (const std::exception& e) {
    EscribirLog(std::string("No se pudo cambiar el arranque con Windows: ") + e.what());
  }
}

void TfrmPrincipal::cbIdiomaChange() {
  const int indice = cbIdioma->currentIndex();
  if (indice < 0) return;
  FijarIdioma(indice);
  AplicarIdioma();
  GuardarConfiguracion();
  EscribirLog("Idioma: " + cbIdioma->itemText(indice).toStdString());
}

void TfrmPrincipal::btnCarpetaDatosClick() {
  const std::string carpeta = CarpetaDatos();
  std::error_code ec;
  std::filesystem::create_directories(carpeta, ec);
  if (!entorno_.AbrirCarpeta(carpeta)) EscribirLog("No se pudo abrir la carpeta: " + carpeta);
  EscribirLog("Carpeta de datos: " + carpeta);
  EscribirLog("Respaldos en: " + Config_->CarpetaBackupsEfectiva());
}

void TfrmPrincipal::tmLogTimer() {
  const std::string texto = TomarLogPendiente();
  if (texto.empty()) return;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    size_t fin = texto.find("\r\n", inicio);
    if (fin == std::string::npos) fin = texto.size();
    if (fin > inicio) {
      memoLog->appendPlainText(QString::fromStdString(texto.substr(inicio, fin - inicio)));
    }
    inicio = fin + 2;
  }
  // The memo's block limit has dropped the oldest lines beyond 100.
  memoLog->moveCursor(QTextCursor::End);
  memoLog->ensureCursorVisible();
}

void TfrmPrincipal::miAbrirClick() { MostrarVentana(); }

void TfrmPrincipal::tiBandejaDblClick() { MostrarVentana(); }

void TfrmPrincipal::miServidorClick() { btnIniciarClick(); }

void TfrmPrincipal::miSalirClick() { Salir(true); }

// "Salir": save, drop the tray icon, stop the server and end the program.
// A window that is already closing (no tray to hide into) is not closed again.
void TfrmPrincipal::Salir(bool cerrarVentana) {
  Saliendo_ = true;
  GuardarConfiguracion();
  tiBandeja->hide();
  DetenerServidor();
  if (cerrarVentana) close();
  QCoreApplication::quit();
}

void TfrmPrincipal::closeEvent(QCloseEvent* evento) {
  GuardarConfiguracion();
  if (Saliendo_ || terminando_ || QCoreApplication::closingDown()) {
    evento->accept();
    return;
  }
  if (entorno_.BandejaDisponible()) {
    evento->ignore();
    hide();
    return;
  }
  // No tray: hiding would lose the window, so closing means leaving.
  evento->accept();
  Salir(false);
}

void TfrmPrincipal::changeEvent(QEvent* evento) {
  QWidget::changeEvent(evento);
  if (evento->type() != QEvent::WindowStateChange) return;
  if (isMinimized() && entorno_.BandejaDisponible()) {
    // Hiding inside the state change itself confuses some window managers.
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
  }
}
