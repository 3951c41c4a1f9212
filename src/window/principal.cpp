// TfrmPrincipal: building the controls, start-up, status display and texts.
// The handlers are in principal_manejadores.cpp, the service control in
// principal_servicio.cpp.
#include "window/principal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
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
#include <filesystem>
#include <system_error>

#include "bridge/server.h"
#include "foundation/direccion.h"
#include "foundation/log.h"
#include "foundation/textos.h"
#include "platform/platform.h"
#include "window/escritorio.h"
#include "window/servicio_sistema.h"

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }
QString T(const char* texto) { return Q(Traducir(texto)); }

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

void ColorTexto(QLabel* etiqueta, const QColor& color) {
  QPalette paleta = etiqueta->palette();
  paleta.setColor(QPalette::WindowText, color);
  etiqueta->setPalette(paleta);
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

std::string MinusculasAscii(std::string texto) {
  for (char& c : texto) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return texto;
}

const QColor kVerde(0, 128, 0);
const QColor kGris(128, 128, 128);

}  // namespace

TEntornoVentana EntornoReal() {
  TEntornoVentana entorno;
  entorno.BandejaDisponible = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  entorno.Reloj = [] { return plataforma::TickMs(); };
  entorno.AbrirCarpeta = [](const std::string& carpeta) { return AbrirCarpeta(carpeta); };
  entorno.CarpetaPrograma = plataforma::CarpetaPrograma();
  entorno.RutaPrograma = QCoreApplication::applicationFilePath().toStdString();
  entorno.RutaServicio = RutaServicio();
  return entorno;
}

TfrmPrincipal::TfrmPrincipal(const std::string& primerArgumento, TEntornoVentana entorno,
                             QWidget* parent)
    : QWidget(parent), entorno_(std::move(entorno)) {
  CrearControles();
  Conectar();
  FormCreate(primerArgumento);
}

TfrmPrincipal::~TfrmPrincipal() {
  try {
    DetenerServidor();
    tiBandeja->hide();
  } catch (...) {
  }
}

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

bool TfrmPrincipal::ArchivoExiste(const std::string& ruta) const {
  std::error_code ec;
  return !ruta.empty() && std::filesystem::is_regular_file(ruta, ec);
}

// Start-up, in the order the window has always done it.
void TfrmPrincipal::FormCreate(const std::string& primerArgumento) {
  Cargando_ = true;
  EstablecerArchivoLog(RutaLog());
  const bool iniExistia = ArchivoExiste(RutaIni());
  Config_ = std::make_unique<TConfiguracion>(RutaIni());
  try {
    Config_->Cargar();
  } catch (const std::exception& e) {
    EscribirLog(e.what());
  }
  if (Recortar(Config_->BaseDatos).empty()) {
    Config_->BaseDatos = plataforma::ConSeparador(entorno_.CarpetaPrograma) + "kardex.db";
  }
  CargarControles();
  ActualizarEstado();

  for (const char* nombre : NombresIdioma) cbIdioma->addItem(QString::fromUtf8(nombre));
  FijarIdioma(IdiomaDesdeCodigo(Config_->Idioma));
  cbIdioma->setCurrentIndex(IdiomaActual());
  AplicarIdioma();

  EscribirLog("OrvanServer iniciado");

  IconoBandeja_ = std::make_unique<QIcon>(CrearIconoBandeja());
  tiBandeja->setIcon(*IconoBandeja_);
  tiBandeja->setToolTip(QStringLiteral("OrvanServer"));
  tiBandeja->show();

  chkInicio->setChecked(EstaEnInicio());

  const std::string iniPortable =
      MinusculasAscii(plataforma::ConSeparador(entorno_.CarpetaPrograma) + "orvanserver.ini");
  ServicioAplica_ = MinusculasAscii(Config_->ArchivoIni) != iniPortable && ServicioInstalado();

  if (ServicioAplica_ && EstaEnInicio()) {
    try {
      FijarInicio(false, entorno_.RutaPrograma);
    } catch (const std::exception& e) {
      EscribirLog(std::string("No se pudo cambiar el arranque con Windows: ") + e.what());
    }
    chkInicio->setChecked(false);
    EscribirLog(Traducir("El arranque automático lo hace el servicio de Windows."));
  }
  Cargando_ = false;

  if (ServicioAplica_ && ServicioEnMarcha()) {
    EscribirLog("El puerto lo atiende el servicio de Windows (OrvanServer).");
    ActualizarEstado();
  } else {
    if (ServicioAplica_) {
      EscribirLog(
          Traducir("Servicio instalado pero detenido: pulse Instalar servicio para arrancarlo."));
    }
    if (Config_->AutoIniciar && ArchivoExiste(Config_->BaseDatos)) IniciarServidor();
    ActualizarEstado();
  }

  const std::string argumento = MinusculasAscii(primerArgumento);
  IniciarOculto_ = iniExistia || argumento == "--tray";
  if (argumento == "--ventana") IniciarOculto_ = false;
  // Without a tray a hidden window could never be reached again.
  if (!entorno_.BandejaDisponible()) IniciarOculto_ = false;
}

void TfrmPrincipal::CargarControles() {
  edBD->setText(Q(Config_->BaseDatos));
  sePuerto->setValue(Config_->Puerto);
  edPass->setText(Q(Config_->Pass));
  chkMcp->setChecked(Config_->McpActivo);
  edTokenMcp->setText(Q(Config_->McpToken));
  chkBackups->setChecked(Config_->BackupsActivo);
  edTokenMcp->setEnabled(chkMcp->isChecked());
  lblTokenMcp->setEnabled(chkMcp->isChecked());
}

void TfrmPrincipal::GuardarConfiguracion() {
  try {
    Config_->BaseDatos = Recortar(edBD->text().toStdString());
    Config_->Puerto = sePuerto->value();
    Config_->Pass = edPass->text().toStdString();
    Config_->BackupsActivo = chkBackups->isChecked();
    Config_->McpActivo = chkMcp->isChecked();
    Config_->McpToken = Recortar(edTokenMcp->text().toStdString());
    Config_->Idioma = CodigoIdioma(IdiomaActual());
    Config_->Guardar();
  } catch (const std::exception& e) {
    EscribirLog(std::string("No se pudo guardar la configuración: ") + e.what());
  }
}

void TfrmPrincipal::IniciarServidor() {
  GuardarConfiguracion();
  const std::string ruta = Config_->BaseDatos;
  if (Recortar(ruta).empty()) {
    EscribirLog("Seleccione el archivo de base de datos antes de iniciar.");
    ActualizarEstado();
    return;
  }
  if (!ArchivoExiste(ruta)) {
    EscribirLog("No se encontró la base de datos: " + ruta);
    ActualizarEstado();
    return;
  }
  try {
    if (!Servidor_) Servidor_ = std::make_unique<TKardexServer>(*Config_);
    // A failed start has logged its reason.
    if (!Servidor_->Iniciar()) Servidor_.reset();
  } catch (const std::exception& e) {
    Servidor_.reset();
    EscribirLog(std::string("No se pudo iniciar el servidor: ") + e.what());
  }
  ActualizarEstado();
}

void TfrmPrincipal::DetenerServidor() {
  Servidor_.reset();  // the destructor stops it
  ActualizarEstado();
}

bool TfrmPrincipal::EnModoServicio() { return ServicioAplica_ && ServicioEnMarcha(); }

void TfrmPrincipal::ActualizarEstado() {
  const std::string puerto = std::to_string(Config_->Puerto);
  const std::string pistaActiva =
      "OrvanServer - http://" + DireccionLocal() + ":" + puerto + "/proxy";
  const std::string pistaDetenida = "OrvanServer - " + Traducir("Detenido");
  if (EnModoServicio()) {
    btnIniciar->setEnabled(false);
    if (ServicioEnMarcha()) {
      lblEstado->setText(Q(Traducir("Servicio activo") + " - " + puerto));
      ColorTexto(lblEstado, kVerde);
      lblUrl->setText(Q(TextoUrlClientes()));
      miServidor->setText(T("Detener servicio"));
      tiBandeja->setToolTip(Q(pistaActiva));
    } else {
      lblEstado->setText(T("Servicio detenido"));
      ColorTexto(lblEstado, kGris);
      lblUrl->setText(T("Servidor detenido"));
      miServidor->setText(T("Iniciar servicio"));
      tiBandeja->setToolTip(Q(pistaDetenida));
    }
    return;
  }
  btnIniciar->setEnabled(true);
  if (Servidor_ && Servidor_->Activo()) {
    lblEstado->setText(Q(Traducir("Activo") + " - " + puerto));
    ColorTexto(lblEstado, kVerde);
    btnIniciar->setText(T("Detener"));
    lblUrl->setText(Q(TextoUrlClientes()));
    miServidor->setText(T("Detener servidor"));
    tiBandeja->setToolTip(Q(pistaActiva));
  } else {
    lblEstado->setText(T("Detenido"));
    ColorTexto(lblEstado, kGris);
    btnIniciar->setText(T("Iniciar"));
    lblUrl->setText(T("Servidor detenido"));
    miServidor->setText(T("Iniciar servidor"));
    tiBandeja->setToolTip(Q(pistaDetenida));
  }
}

std::string TfrmPrincipal::TextoUrlClientes() { return TextoUrlClientes(Config_->Puerto); }

std::string TfrmPrincipal::TextoUrlClientes(int32_t puerto) {
  const std::string ip = DireccionLocal();
  const std::string textoPuerto = std::to_string(puerto);
  if (ip != "127.0.0.1") {
    return Traducir("En los clientes:") + "  http://" + ip + ":" + textoPuerto + "/proxy";
  }
  return Traducir("Sin red detectada:") + "  http://IP-de-este-PC:" + textoPuerto + "/proxy";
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

void TfrmPrincipal::MostrarVentana() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}
