// TfrmPrincipal: construction and what the core asks of its view (TVista).
// The controls are built in principal_controles.cpp, the signal wiring and
// the window's own events are in principal_manejadores.cpp.
#include "window/qt/principal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>
#include <exception>

#include "foundation/log.h"
#include "foundation/textos.h"

namespace orvan {

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }

}  // namespace

TfrmPrincipal::TfrmPrincipal(const std::string& primerArgumento,
                             std::unique_ptr<TEscritorio> escritorio, TCosturasVentana costuras,
                             QWidget* parent)
    : QWidget(parent),
      escritorio_(escritorio ? std::move(escritorio) : CrearEscritorio(nullptr)),
      costuras_(std::move(costuras)) {
  CrearControles();
  nucleo_ = std::make_unique<TNucleoVentana>(*this, *escritorio_);
  Conectar();
  nucleo_->FormCreate(primerArgumento);
}

TfrmPrincipal::~TfrmPrincipal() {
  try {
    nucleo_.reset();  // stops the server
    tiBandeja->hide();
    if (traduccionQt_) QCoreApplication::removeTranslator(traduccionQt_.get());
  } catch (...) {
  }
}

TValoresForm TfrmPrincipal::LeerForm() const {
  TValoresForm valores;
  valores.baseDatos = edBD->text().toStdString();
  valores.puerto = sePuerto->value();
  valores.pass = edPass->text().toStdString();
  valores.mcp = chkMcp->isChecked();
  valores.tokenMcp = edTokenMcp->text().toStdString();
  valores.backups = chkBackups->isChecked();
  return valores;
}

// The program fills the controls: their change signals stay quiet, as the
// core expects of a load.
void TfrmPrincipal::EscribirForm(const TValoresForm& valores) {
  const QSignalBlocker b1(sePuerto), b2(chkMcp), b3(chkBackups);
  edBD->setText(Q(valores.baseDatos));
  sePuerto->setValue(valores.puerto);
  edPass->setText(Q(valores.pass));
  chkMcp->setChecked(valores.mcp);
  edTokenMcp->setText(Q(valores.tokenMcp));
  chkBackups->setChecked(valores.backups);
}

void TfrmPrincipal::MostrarEstado(const TEstadoVista& estado) {
  lblEstado->setText(Q(estado.estado));
  QPalette paleta = lblEstado->palette();
  paleta.setColor(QPalette::WindowText,
                  QColor(estado.colorEstado.r, estado.colorEstado.g, estado.colorEstado.b));
  lblEstado->setPalette(paleta);
  btnIniciar->setEnabled(estado.iniciarHabilitado && !estado.esperando);
  if (!estado.textoIniciar.empty()) btnIniciar->setText(Q(estado.textoIniciar));
  lblUrl->setText(Q(estado.url));
  miServidor->setText(Q(estado.itemServidor));
  tiBandeja->setToolTip(Q(estado.pistaBandeja));
  for (QWidget* boton : {static_cast<QWidget*>(btnInstalar), static_cast<QWidget*>(btnQuitar)}) {
    boton->setEnabled(!estado.esperando);
  }
  miServidor->setEnabled(!estado.esperando);
  miSalir->setEnabled(!estado.esperando);
}

void TfrmPrincipal::MostrarUrl(const std::string& texto) { lblUrl->setText(Q(texto)); }

void TfrmPrincipal::MarcarInicio(bool marcado) {
  const QSignalBlocker bloqueo(chkInicio);
  chkInicio->setChecked(marcado);
}

void TfrmPrincipal::HabilitarToken(bool habilitado) {
  edTokenMcp->setEnabled(habilitado);
  lblTokenMcp->setEnabled(habilitado);
}

void TfrmPrincipal::MostrarLog(const std::deque<std::string>& lineas) {
  QStringList texto;
  texto.reserve(static_cast<qsizetype>(lineas.size()));
  for (const std::string& linea : lineas) texto.append(Q(linea));
  memoLog->setPlainText(texto.join(QLatin1Char('\n')));
  memoLog->moveCursor(QTextCursor::End);
  memoLog->ensureCursorVisible();
}

void TfrmPrincipal::MostrarBandeja(bool visible) {
  if (!visible) {
    tiBandeja->hide();
    return;
  }
  if (tiBandeja->icon().isNull()) tiBandeja->setIcon(CrearIconoBandeja());
  tiBandeja->show();
}

bool TfrmPrincipal::BandejaDisponible() const {
  if (costuras_.bandejaDisponible) return costuras_.bandejaDisponible();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TfrmPrincipal::MostrarVentana() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

void TfrmPrincipal::OcultarVentana() { hide(); }

bool TfrmPrincipal::Confirmar(const std::string& pregunta) {
  if (costuras_.confirmar) return costuras_.confirmar(pregunta);
  return QMessageBox::question(this, windowTitle(), Q(pregunta), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void TfrmPrincipal::Programar(int ms) {
  QTimer::singleShot(ms, this, [this] {
    try {
      nucleo_->Espera();
    } catch (const std::exception& e) {
      EscribirLog(e.what());
    } catch (...) {
    }
  });
}

// The core has chosen "Salir". Inside closeEvent the close is already under
// way: closeEvent lets it happen although the core answers Ignorar.
void TfrmPrincipal::Terminar() {
  if (enCierre_) {
    terminadoEnCierre_ = true;
  } else {
    close();
  }
  QCoreApplication::quit();
}

void TfrmPrincipal::MostrarPedido() { MostrarVentana(); }

void TfrmPrincipal::SalirPedido() {
  try {
    nucleo_->miSalirClick();
  } catch (const std::exception& e) {
    EscribirLog(e.what());
  } catch (...) {
  }
}

// Qt's own texts (the file dialog's buttons and labels, the message box's
// Yes and No) in the language the core shows. English needs none.
void TfrmPrincipal::CargarTraduccionQt(int idioma) {
  if (idioma == idiomaQt_) return;
  idiomaQt_ = idioma;
  if (traduccionQt_) {
    QCoreApplication::removeTranslator(traduccionQt_.get());
    traduccionQt_.reset();
  }
  if (idioma == 1) return;
  auto traduccion = std::make_unique<QTranslator>();
  const QLocale lugar(QString::fromStdString(CodigoIdioma(idioma)));
  if (!traduccion->load(lugar, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return;  // not installed: Qt's texts stay English
  }
  QCoreApplication::installTranslator(traduccion.get());
  traduccionQt_ = std::move(traduccion);
}

}  // namespace orvan
