// TfrmPrincipal: building the controls of the form, their texts in the
// current language, and the tray icon's image.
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
#include "window/principal.h"

namespace {

QString T(const char* texto) { return QString::fromStdString(Traducir(texto)); }

// The form's fonts. Every attribute is set, so a bold group box does not
// make the labels inside it bold.
QFont Fuente(int pixeles, bool negrita = false, const char* familia = "Segoe UI") {
  QFont fuente;
  // Stand-ins where the named family is missing: Liberation Sans is close in
  // width, so the texts fit their places.
  fuente.setFamilies({QString::fromUtf8(familia), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
  fuente.setPixelSize(pixeles);
  fuente.setWeight(negrita ? QFont::Bold : QFont::Normal);
  fuente.setItalic(false);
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

template <typename W>
W* Crear(QWidget* padre, const char* nombre) {
  W* control = new W(padre);
  control->setObjectName(QString::fromLatin1(nombre));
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

void FijarTexto(QLabel* etiqueta, const QString& texto) {
  etiqueta->setText(texto);
  AutoAncho(etiqueta);
}

void FijarTexto(QAbstractButton* casilla, const QString& texto) {
  casilla->setText(texto);
  AutoAncho(casilla);
}

}  // namespace

void TfrmPrincipal::CrearControles() {
  setObjectName(QStringLiteral("frmPrincipal"));
  setFont(Fuente(12));
  setWindowTitle(QStringLiteral("OrvanServer - puente SQLite para KardexOrvan"));
  resize(664, 501);
  if (QScreen* pantalla = screen()) move(pantalla->availableGeometry().center() - rect().center());

  // Group boxes first: the controls inside are placed under their titles.
  gbServidor = Crear<QGroupBox>(this, "gbServidor");
  gbServidor->setFont(Fuente(13, true));
  gbServidor->setTitle(QStringLiteral(" Servidor "));
  gbServidor->setGeometry(16, 32, 632, 110);
  gbMcp = Crear<QGroupBox>(this, "gbMcp");
  gbMcp->setFont(Fuente(13, true));
  gbMcp->setTitle(QStringLiteral(" Servidor MCP "));
  gbMcp->setGeometry(16, 208, 632, 56);
  gbSeguridad = Crear<QGroupBox>(this, "gbSeguridad");
  gbSeguridad->setFont(Fuente(13, true));
  gbSeguridad->setTitle(QStringLiteral(" Seguridad "));
  gbSeguridad->setGeometry(12, 152, 636, 50);

  CrearServidorYSeguridad();
  CrearMcpYPie();
  CrearBandeja();
}

void TfrmPrincipal::CrearServidorYSeguridad() {
  lblBD = Crear<QLabel>(gbServidor, "lblBD");
  lblBD->setFont(Fuente(13));
  lblBD->setProperty("anchoBase", 127);
  Colocar(lblBD, 16, 8, 127, 17);
  FijarTexto(lblBD, QStringLiteral("Base de datos SQLite:"));
  edBD = Crear<QLineEdit>(gbServidor, "edBD");
  edBD->setFont(Fuente(13));
  Colocar(edBD, 14, 25, 508, 25);
  btnBuscar = Crear<QPushButton>(gbServidor, "btnBuscar");
  btnBuscar->setText(QStringLiteral("Buscar..."));
  Colocar(btnBuscar, 530, 24, 90, 25);
  lblPuerto = Crear<QLabel>(gbServidor, "lblPuerto");
  lblPuerto->setFont(Fuente(13));
  lblPuerto->setProperty("anchoBase", 75);
  Colocar(lblPuerto, 14, 61, 75, 17);
  FijarTexto(lblPuerto, QStringLiteral("Puerto HTTP:"));
  sePuerto = Crear<QSpinBox>(gbServidor, "sePuerto");
  sePuerto->setFont(Fuente(13));
  sePuerto->setRange(1, 65535);
  sePuerto->setValue(8080);
  Colocar(sePuerto, 100, 58, 84, 25);
  btnIniciar = Crear<QPushButton>(gbServidor, "btnIniciar");
  btnIniciar->setText(QStringLiteral("Iniciar"));
  Colocar(btnIniciar, 208, 56, 96, 27);
  lblEstado = Crear<QLabel>(gbServidor, "lblEstado");
  lblEstado->setFont(Fuente(19));
  lblEstado->setAlignment(Qt::AlignCenter);
  Colorear(lblEstado, Qt::black, Qt::white);
  lblEstado->setText(QStringLiteral("Detenido"));
  Colocar(lblEstado, 320, 58, 295, 25);

  lblPass = Crear<QLabel>(gbSeguridad, "lblPass");
  lblPass->setFont(Fuente(13));
  lblPass->setProperty("anchoBase", 115);
  Colocar(lblPass, 14, 4, 115, 17);
  FijarTexto(lblPass, QStringLiteral("Contraseña remota:"));
  edPass = Crear<QLineEdit>(gbSeguridad, "edPass");
  edPass->setFont(Fuente(13));
  edPass->setEchoMode(QLineEdit::Password);
  edPass->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  Colocar(edPass, 200, 0, 420, 25);

  lblIdioma = Crear<QLabel>(this, "lblIdioma");
  lblIdioma->setFont(Fuente(13, true));
  lblIdioma->setProperty("anchoBase", 47);
  Colocar(lblIdioma, 416, 12, 47, 17);
  FijarTexto(lblIdioma, QStringLiteral("Idioma:"));
  cbIdioma = Crear<QComboBox>(this, "cbIdioma");
  cbIdioma->setEditable(false);
  cbIdioma->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  Colocar(cbIdioma, 480, 8, 160, 23);
}

void TfrmPrincipal::CrearMcpYPie() {
  chkMcp = Crear<QCheckBox>(gbMcp, "chkMcp");
  chkMcp->setProperty("anchoBase", 230);
  Colocar(chkMcp, 14, 4, 230, 21);
  FijarTexto(chkMcp, QStringLiteral("Servidor MCP (solo lectura) en /mcp"));
  edTokenMcp = Crear<QLineEdit>(gbMcp, "edTokenMcp");
  edTokenMcp->setFont(Fuente(13));
  Colocar(edTokenMcp, 384, 0, 232, 25);
  lblTokenMcp = Crear<QLabel>(gbMcp, "lblTokenMcp");
  lblTokenMcp->setFont(Fuente(13));
  lblTokenMcp->setProperty("anchoBase", 68);
  Colocar(lblTokenMcp, 296, 4, 68, 17);
  FijarTexto(lblTokenMcp, QStringLiteral("Token MCP:"));

  memoLog = Crear<QPlainTextEdit>(this, "memoLog");
  memoLog->setReadOnly(true);
  memoLog->setFont(Fuente(11, false, "Consolas"));
  memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Keeps the last 100 lines: older ones are dropped from the top.
  memoLog->setMaximumBlockCount(100);
  Colocar(memoLog, 16, 272, 636, 128);
  chkInicio = Crear<QCheckBox>(this, "chkInicio");
  chkInicio->setProperty("anchoBase", 212);
  Colocar(chkInicio, 16, 408, 212, 19);
  FijarTexto(chkInicio, QStringLiteral("Arrancar con Windows (minimizado)"));
  chkBackups = Crear<QCheckBox>(this, "chkBackups");
  chkBackups->setProperty("anchoBase", 120);
  Colocar(chkBackups, 16, 10, 120, 19);
  FijarTexto(chkBackups, QStringLiteral("Crear Backups"));
  btnCarpetaDatos = Crear<QPushButton>(this, "btnCarpetaDatos");
  btnCarpetaDatos->setText(QStringLiteral("Ver Carpeta Datos"));
  Colocar(btnCarpetaDatos, 146, 5, 180, 28);
  btnInstalar = Crear<QPushButton>(this, "btnInstalar");
  btnInstalar->setText(QStringLiteral("Instalar servicio"));
  Colocar(btnInstalar, 496, 416, 150, 27);
  btnQuitar = Crear<QPushButton>(this, "btnQuitar");
  btnQuitar->setText(QStringLiteral("Quitar servicio"));
  Colocar(btnQuitar, 320, 416, 150, 27);
  lblUrl = Crear<QLabel>(this, "lblUrl");
  lblUrl->setFont(Fuente(20, true));
  lblUrl->setAlignment(Qt::AlignCenter);
  Colorear(lblUrl, Qt::white, QColor(0, 0, 128));
  lblUrl->setText(QStringLiteral("Servidor detenido"));
  Colocar(lblUrl, 16, 448, 632, 40);

  tmLog = new QTimer(this);
  tmLog->setObjectName(QStringLiteral("tmLog"));
  tmLog->setInterval(500);
  tmLog->start();
  tmServicio_ = new QTimer(this);

  dlgBD = new QFileDialog(this);
  dlgBD->setObjectName(QStringLiteral("dlgBD"));
  dlgBD->setWindowTitle(QStringLiteral("Seleccione el archivo kardex.db"));
  dlgBD->setFileMode(QFileDialog::ExistingFile);
  dlgBD->setAcceptMode(QFileDialog::AcceptOpen);
  // Qt separates patterns with blanks; "*" is "every file" here, where
  // "*.*" would skip files without a dot.
  dlgBD->setNameFilters({QStringLiteral("Bases SQLite (*.db *.sqlite *.sqlite3)"),
                         QStringLiteral("Todos los archivos (*)")});
}

void TfrmPrincipal::CrearBandeja() {
  pmBandeja = Crear<QMenu>(this, "pmBandeja");
  miAbrir = Accion(pmBandeja, "miAbrir", "Abrir ventana");
  pmBandeja->setDefaultAction(miAbrir);
  QFont negrita = miAbrir->font();
  negrita.setBold(true);
  miAbrir->setFont(negrita);
  miServidor = Accion(pmBandeja, "miServidor", "Iniciar servidor");
  N1 = pmBandeja->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  miSalir = Accion(pmBandeja, "miSalir", "Salir");
  tiBandeja = new QSystemTrayIcon(this);
  tiBandeja->setObjectName(QStringLiteral("tiBandeja"));
  tiBandeja->setContextMenu(pmBandeja);
}

void TfrmPrincipal::AplicarIdioma() {
  setWindowTitle(T("OrvanServer - puente SQLite para KardexOrvan"));
  FijarTexto(lblIdioma, T("Idioma:"));
  gbServidor->setTitle(" " + T("Servidor") + " ");
  FijarTexto(lblBD, T("Base de datos SQLite:"));
  btnBuscar->setText(T("Buscar..."));
  FijarTexto(lblPuerto, T("Puerto HTTP:"));
  gbSeguridad->setTitle(" " + T("Seguridad") + " ");
  gbMcp->setTitle(" " + T("Servidor MCP") + " ");
  FijarTexto(lblPass, T("Contraseña remota:"));
  FijarTexto(chkMcp, T("Servidor MCP (solo lectura) en /mcp"));
  FijarTexto(lblTokenMcp, T("Token MCP:"));
  FijarTexto(chkInicio, T("Arrancar con Windows (minimizado)"));
  FijarTexto(chkBackups, T("Crear Backups"));
  btnCarpetaDatos->setText(T("Ver Carpeta Datos"));
  btnInstalar->setText(T("Instalar servicio"));
  btnQuitar->setText(T("Quitar servicio"));
  miAbrir->setText(T("Abrir ventana"));
  miSalir->setText(T("Salir"));
  ActualizarEstado();
}

QIcon TfrmPrincipal::CrearIconoBandeja() {
  QImage imagen(32, 32, QImage::Format_RGB888);
  imagen.fill(QColor(48, 48, 48));
  QPainter pintor(&imagen);
  pintor.fillRect(QRect(QPoint(2, 2), QPoint(29, 7)), QColor(0, 128, 192));
  QFont fuente = Fuente(21, true);  // 16 points at 96 dpi
  pintor.setFont(fuente);
  pintor.setPen(Qt::white);
  pintor.setBrush(Qt::NoBrush);
  pintor.drawText(QRect(8, 8, 64, 64), Qt::AlignLeft | Qt::AlignTop,
                  QStringLiteral("OrvanServer").left(1));
  pintor.end();
  return QIcon(QPixmap::fromImage(imagen));
}
