// TfrmPrincipal: building the controls of the form, the captions the core
// hands over, and the tray icon's image.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "foundation/textos.h"
#include "window/qt/principal.h"

namespace orvan {

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }

// The form's fonts. Every attribute is set, so a bold group box does not
// make the controls inside it bold. Stand-ins where the named family is
// missing: Liberation Sans is close to Segoe UI in width, so the texts fit
// their places; the log's stand-ins are monospaced, as Consolas is.
QFont Fuente(int pixeles, bool negrita = false) {
  QFont fuente;
  fuente.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
  fuente.setPixelSize(pixeles);
  fuente.setWeight(negrita ? QFont::Bold : QFont::Normal);
  fuente.setItalic(false);
  return fuente;
}

QFont FuenteFija(int pixeles) {
  QFont fuente = Fuente(pixeles);
  fuente.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Liberation Mono")});
  fuente.setStyleHint(QFont::Monospace);
  fuente.setFixedPitch(true);
  return fuente;
}

// Places a control in its parent's client area: for a group box that is the
// area under its title, as the form's coordinates mean it.
void Colocar(QWidget* control, int x, int y, int ancho, int alto) {
  QPoint origen;
  if (auto* grupo = qobject_cast<QGroupBox*>(control->parentWidget())) {
    grupo->ensurePolished();
    origen = grupo->contentsRect().topLeft();
  }
  control->setGeometry(x + origen.x(), y + origen.y(), ancho, alto);
}

// Every control gets its own font: the form's 12 px unless given.
template <typename W>
W* Crear(QWidget* padre, const char* nombre, const QFont& fuente = Fuente(12)) {
  W* control = new W(padre);
  control->setObjectName(QString::fromLatin1(nombre));
  control->setFont(fuente);
  return control;
}

QAction* Accion(QMenu* menu, const char* nombre, const char* texto) {
  QAction* accion = menu->addAction(QString::fromUtf8(texto));
  accion->setObjectName(QString::fromLatin1(nombre));
  return accion;
}

void Colorear(QLabel* etiqueta, const QColor& fondo, const QColor& texto) {
  QPalette paleta = etiqueta->palette();
  paleta.setColor(QPalette::Window, fondo);
  paleta.setColor(QPalette::WindowText, texto);
  etiqueta->setPalette(paleta);
  etiqueta->setAutoFillBackground(true);
}

// Labels and check boxes without a fixed size grow with their text, as
// auto-sized controls do; "anchoBase" holds the width they were given.
void AutoAncho(QWidget* control) {
  const int ancho = control->property("anchoBase").toInt();
  if (ancho > 0) control->resize(std::max(ancho, control->sizeHint().width()), control->height());
}

void FijarTexto(QLabel* etiqueta, const std::string& texto) {
  etiqueta->setText(Q(texto));
  AutoAncho(etiqueta);
}

void FijarTexto(QAbstractButton* casilla, const std::string& texto) {
  casilla->setText(Q(texto));
  AutoAncho(casilla);
}

// The core's dialog filter ("name (*.a;*.b)|*.a;*.b|...", as the Win32
// dialog takes it) as Qt's name filters, which separate patterns with
// blanks; "*.*" becomes "*", since Qt would skip files without a dot.
QStringList FiltrosQt(const std::string& filtro) {
  const QStringList partes = Q(filtro).split(QLatin1Char('|'));
  QStringList filtros;
  for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
    QString nombre = partes[i];
    const qsizetype parentesis = nombre.lastIndexOf(QStringLiteral(" ("));
    if (parentesis >= 0) nombre.truncate(parentesis);
    QStringList patrones = partes[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& patron : patrones) {
      if (patron == QStringLiteral("*.*")) patron = QStringLiteral("*");
    }
    filtros.append(nombre + QStringLiteral(" (") + patrones.join(QLatin1Char(' ')) +
                   QLatin1Char(')'));
  }
  return filtros;
}

constexpr int kAnchoForm = 664;
constexpr int kAltoForm = 501;
// lblIdioma ends before cbIdioma (at x = 480) whatever its text's width.
constexpr int kFinIdioma = 476;

}  // namespace

void TfrmPrincipal::CrearControles() {
  setObjectName(QStringLiteral("frmPrincipal"));
  setFont(Fuente(12));
  setWindowTitle(QStringLiteral("OrvanServer - puente SQLite para KardexOrvan"));
  // A form of fixed size: no maximise button, no resizing; minimising stays.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kAnchoForm, kAltoForm);
  if (QScreen* pantalla = screen()) move(pantalla->availableGeometry().center() - rect().center());

  // Group boxes first: the controls inside are placed under their titles.
  gbServidor = Crear<QGroupBox>(this, "gbServidor", Fuente(13, true));
  gbServidor->setTitle(QStringLiteral(" Servidor "));
  gbServidor->setGeometry(16, 32, 632, 110);
  gbMcp = Crear<QGroupBox>(this, "gbMcp", Fuente(13, true));
  gbMcp->setTitle(QStringLiteral(" Servidor MCP "));
  gbMcp->setGeometry(16, 208, 632, 56);
  gbSeguridad = Crear<QGroupBox>(this, "gbSeguridad", Fuente(13, true));
  gbSeguridad->setTitle(QStringLiteral(" Seguridad "));
  gbSeguridad->setGeometry(12, 152, 636, 50);

  CrearServidorYSeguridad();
  CrearMcpYPie();
  CrearBandeja();
}

void TfrmPrincipal::CrearServidorYSeguridad() {
  lblBD = Crear<QLabel>(gbServidor, "lblBD", Fuente(13));
  lblBD->setProperty("anchoBase", 127);
  Colocar(lblBD, 16, 8, 127, 17);
  FijarTexto(lblBD, "Base de datos SQLite:");
  edBD = Crear<QLineEdit>(gbServidor, "edBD", Fuente(13));
  Colocar(edBD, 14, 25, 508, 25);
  btnBuscar = Crear<QPushButton>(gbServidor, "btnBuscar");
  btnBuscar->setText(QStringLiteral("Buscar..."));
  Colocar(btnBuscar, 530, 24, 90, 25);
  lblPuerto = Crear<QLabel>(gbServidor, "lblPuerto", Fuente(13));
  lblPuerto->setProperty("anchoBase", 75);
  Colocar(lblPuerto, 14, 61, 75, 17);
  FijarTexto(lblPuerto, "Puerto HTTP:");
  sePuerto = Crear<QSpinBox>(gbServidor, "sePuerto", Fuente(13));
  sePuerto->setRange(1, 65535);
  sePuerto->setValue(8080);
  Colocar(sePuerto, 100, 58, 84, 25);
  btnIniciar = Crear<QPushButton>(gbServidor, "btnIniciar");
  btnIniciar->setText(QStringLiteral("Iniciar"));
  Colocar(btnIniciar, 208, 56, 96, 27);
  lblEstado = Crear<QLabel>(gbServidor, "lblEstado", Fuente(19));
  lblEstado->setAlignment(Qt::AlignCenter);
  Colorear(lblEstado, Qt::black, Qt::white);
  lblEstado->setText(QStringLiteral("Detenido"));
  Colocar(lblEstado, 320, 58, 295, 25);

  lblPass = Crear<QLabel>(gbSeguridad, "lblPass", Fuente(13));
  lblPass->setProperty("anchoBase", 115);
  Colocar(lblPass, 14, 4, 115, 17);
  FijarTexto(lblPass, "Contraseña remota:");
  edPass = Crear<QLineEdit>(gbSeguridad, "edPass", Fuente(13));
  edPass->setEchoMode(QLineEdit::Password);
  edPass->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  Colocar(edPass, 200, 0, 420, 25);

  lblIdioma = Crear<QLabel>(this, "lblIdioma", Fuente(13, true));
  lblIdioma->setText(QStringLiteral("Idioma:"));
  ColocarIdioma();
  cbIdioma = Crear<QComboBox>(this, "cbIdioma");
  cbIdioma->setEditable(false);
  cbIdioma->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  for (const char* nombre : NombresIdioma) cbIdioma->addItem(QString::fromUtf8(nombre));
  Colocar(cbIdioma, 480, 8, 160, 23);
}

void TfrmPrincipal::CrearMcpYPie() {
  chkMcp = Crear<QCheckBox>(gbMcp, "chkMcp");
  chkMcp->setProperty("anchoBase", 230);
  Colocar(chkMcp, 14, 4, 230, 21);
  FijarTexto(chkMcp, "Servidor MCP (solo lectura) en /mcp");
  edTokenMcp = Crear<QLineEdit>(gbMcp, "edTokenMcp", Fuente(13));
  Colocar(edTokenMcp, 384, 0, 232, 25);
  lblTokenMcp = Crear<QLabel>(gbMcp, "lblTokenMcp", Fuente(13));
  lblTokenMcp->setProperty("anchoBase", 68);
  Colocar(lblTokenMcp, 296, 4, 68, 17);
  FijarTexto(lblTokenMcp, "Token MCP:");

  memoLog = Crear<QPlainTextEdit>(this, "memoLog", FuenteFija(11));
  memoLog->setReadOnly(true);
  memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Colocar(memoLog, 16, 272, 636, 128);
  chkInicio = Crear<QCheckBox>(this, "chkInicio");
  chkInicio->setProperty("anchoBase", 212);
  Colocar(chkInicio, 16, 408, 212, 19);
  FijarTexto(chkInicio, escritorio_->Textos().casillaInicio);
  chkBackups = Crear<QCheckBox>(this, "chkBackups");
  chkBackups->setProperty("anchoBase", 120);
  Colocar(chkBackups, 16, 10, 120, 19);
  FijarTexto(chkBackups, "Crear Backups");
  btnCarpetaDatos = Crear<QPushButton>(this, "btnCarpetaDatos");
  btnCarpetaDatos->setText(QStringLiteral("Ver Carpeta Datos"));
  Colocar(btnCarpetaDatos, 146, 5, 180, 28);
  btnInstalar = Crear<QPushButton>(this, "btnInstalar");
  btnInstalar->setText(QStringLiteral("Instalar servicio"));
  Colocar(btnInstalar, 496, 416, 150, 27);
  btnQuitar = Crear<QPushButton>(this, "btnQuitar");
  btnQuitar->setText(QStringLiteral("Quitar servicio"));
  Colocar(btnQuitar, 320, 416, 150, 27);
  lblUrl = Crear<QLabel>(this, "lblUrl", Fuente(20, true));
  lblUrl->setAlignment(Qt::AlignCenter);
  Colorear(lblUrl, Qt::white, QColor(0, 0, 128));
  lblUrl->setText(QStringLiteral("Servidor detenido"));
  Colocar(lblUrl, 16, 448, 632, 40);

  tmLog = new QTimer(this);
  tmLog->setObjectName(QStringLiteral("tmLog"));
  tmLog->setInterval(500);
  tmLog->start();

  dlgBD = new QFileDialog(this);
  dlgBD->setObjectName(QStringLiteral("dlgBD"));
  dlgBD->setWindowTitle(QString::fromUtf8(TNucleoVentana::kTituloDialogo));
  dlgBD->setFileMode(QFileDialog::ExistingFile);
  dlgBD->setAcceptMode(QFileDialog::AcceptOpen);
  dlgBD->setNameFilters(FiltrosQt(TNucleoVentana::kFiltroDialogo));
}

void TfrmPrincipal::CrearBandeja() {
  pmBandeja = Crear<QMenu>(this, "pmBandeja");
  miAbrir = Accion(pmBandeja, "miAbrir", "Abrir ventana");
  pmBandeja->setDefaultAction(miAbrir);
  QFont negrita = pmBandeja->font();
  negrita.setBold(true);
  miAbrir->setFont(negrita);
  miServidor = Accion(pmBandeja, "miServidor", "Iniciar servidor");
  N1 = pmBandeja->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  miSalir = Accion(pmBandeja, "miSalir", "Salir");
  tiBandeja = new QSystemTrayIcon(this);
  tiBandeja->setObjectName(QStringLiteral("tiBandeja"));
  tiBandeja->setContextMenu(pmBandeja);
  tiBandeja->setToolTip(QStringLiteral("OrvanServer"));
}

void TfrmPrincipal::MostrarTextos(const TTextosVista& t) {
  CargarTraduccionQt(t.idioma);
  setWindowTitle(Q(t.titulo));
  lblIdioma->setText(Q(t.lblIdioma));
  ColocarIdioma();
  gbServidor->setTitle(Q(t.gbServidor));
  FijarTexto(lblBD, t.lblBD);
  btnBuscar->setText(Q(t.btnBuscar));
  FijarTexto(lblPuerto, t.lblPuerto);
  gbSeguridad->setTitle(Q(t.gbSeguridad));
  gbMcp->setTitle(Q(t.gbMcp));
  FijarTexto(lblPass, t.lblPass);
  FijarTexto(chkMcp, t.chkMcp);
  FijarTexto(lblTokenMcp, t.lblTokenMcp);
  FijarTexto(chkInicio, t.chkInicio);
  FijarTexto(chkBackups, t.chkBackups);
  btnCarpetaDatos->setText(Q(t.btnCarpetaDatos));
  btnInstalar->setText(Q(t.btnInstalar));
  btnQuitar->setText(Q(t.btnQuitar));
  miAbrir->setText(Q(t.miAbrir));
  miSalir->setText(Q(t.miSalir));
  cbIdioma->setCurrentIndex(t.idioma);
}

// lblIdioma starts at x = 416 (47 wide) and grows with its text; a text too
// wide to end before the language list grows leftwards instead.
void TfrmPrincipal::ColocarIdioma() {
  const int ancho = std::max(47, lblIdioma->sizeHint().width());
  const int x = std::min(416, kFinIdioma - ancho);
  lblIdioma->setGeometry(x, 12, ancho, 17);
}

QIcon TfrmPrincipal::CrearIconoBandeja() {
  QImage imagen(32, 32, QImage::Format_RGB888);
  imagen.fill(QColor(48, 48, 48));
  QPainter pintor(&imagen);
  pintor.fillRect(QRect(QPoint(2, 2), QPoint(29, 7)), QColor(0, 128, 192));
  pintor.setFont(Fuente(21, true));  // 16 points at 96 dpi
  pintor.setPen(Qt::white);
  pintor.setBrush(Qt::NoBrush);
  pintor.drawText(QRect(8, 8, 64, 64), Qt::AlignLeft | Qt::AlignTop,
                  QStringLiteral("OrvanServer").left(1));
  pintor.end();
  return QIcon(QPixmap::fromImage(imagen));
}

}  // namespace orvan
