// TfrmPrincipal: every Qt signal forwarded to the core handler of the same
// name, and the window's own close and minimise events.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <exception>
#include <type_traits>

#include "foundation/log.h"
#include "window/qt/principal.h"

namespace orvan {

namespace {

// Nothing may leave a slot: whatever a handler throws is logged.
template <typename F>
void Protegido(F&& manejador) {
  try {
    manejador();
  } catch (const std::exception& e) {
    EscribirLog(e.what());
  } catch (...) {
    EscribirLog("Error desconocido en la ventana");
  }
}

}  // namespace

void TfrmPrincipal::Conectar() {
  TNucleoVentana* n = nucleo_.get();
  // Forwards `senal` of `emisor` to the core; the handler gets the signal's
  // arguments (none for a signal that only carries Qt's private tag).
  auto enlazar = [this](auto* emisor, auto senal, auto manejador) {
    connect(emisor, senal, this, [manejador](auto... argumentos) {
      Protegido([&] {
        if constexpr (std::is_invocable_v<decltype(manejador), decltype(argumentos)...>) {
          manejador(argumentos...);
        } else {
          manejador();
        }
      });
    });
  };
  enlazar(btnBuscar, &QPushButton::clicked, [this](bool) { btnBuscarClick(); });
  enlazar(btnIniciar, &QPushButton::clicked, [n](bool) { n->btnIniciarClick(); });
  enlazar(btnInstalar, &QPushButton::clicked, [n](bool) { n->btnInstalarClick(); });
  enlazar(btnQuitar, &QPushButton::clicked, [n](bool) { n->btnQuitarClick(); });
  enlazar(tmLog, &QTimer::timeout, [n] { n->tmLogTimer(); });
  enlazar(sePuerto, &QSpinBox::valueChanged, [n](int valor) { n->sePuertoChange(valor); });
  enlazar(chkInicio, &QCheckBox::toggled, [n](bool marcado) { n->chkInicioChange(marcado); });
  enlazar(chkBackups, &QCheckBox::toggled, [n](bool marcado) { n->chkBackupsChange(marcado); });
  enlazar(btnCarpetaDatos, &QPushButton::clicked, [n](bool) { n->btnCarpetaDatosClick(); });
  enlazar(chkMcp, &QCheckBox::toggled, [n](bool marcado) { n->chkMcpChange(marcado); });
  enlazar(cbIdioma, &QComboBox::activated, [n](int indice) { n->cbIdiomaChange(indice); });
  enlazar(miAbrir, &QAction::triggered, [n](bool) { n->miAbrirClick(); });
  enlazar(miServidor, &QAction::triggered, [n](bool) { n->miServidorClick(); });
  enlazar(miSalir, &QAction::triggered, [n](bool) { n->miSalirClick(); });
  enlazar(tiBandeja, &QSystemTrayIcon::activated, [n](QSystemTrayIcon::ActivationReason motivo) {
    if (motivo == QSystemTrayIcon::DoubleClick) n->tiBandejaDblClick();
  });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { terminando_ = true; });
}

// The dialog is the toolkit's; the core gets the chosen file.
void TfrmPrincipal::btnBuscarClick() {
  dlgBD->selectFile(edBD->text());
  if (dlgBD->exec() != QDialog::Accepted || dlgBD->selectedFiles().isEmpty()) return;
  nucleo_->btnBuscarElegido(dlgBD->selectedFiles().first().toStdString());
}

void TfrmPrincipal::closeEvent(QCloseEvent* evento) {
  const bool terminando = terminando_ || QCoreApplication::closingDown();
  // Should the core fail, the window stays unless the application ends.
  TCierre cierre = terminando ? TCierre::Cerrar : TCierre::Ignorar;
  enCierre_ = true;
  terminadoEnCierre_ = false;
  Protegido([&] { cierre = nucleo_->FormCloseQuery(terminando); });
  enCierre_ = false;
  if (terminadoEnCierre_) cierre = TCierre::Cerrar;
  switch (cierre) {
    case TCierre::Cerrar:
      evento->accept();
      break;
    case TCierre::Ocultar:
      evento->ignore();
      hide();
      break;
    case TCierre::Ignorar:
      evento->ignore();
      break;
  }
}

void TfrmPrincipal::changeEvent(QEvent* evento) {
  QWidget::changeEvent(evento);
  if (evento->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Hiding inside the state change itself confuses some window managers.
  QTimer::singleShot(0, this, [this] {
    if (isMinimized()) Protegido([this] { nucleo_->FormMinimizada(); });
  });
}

}  // namespace orvan
