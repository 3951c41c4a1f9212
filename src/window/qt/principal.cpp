// TfrmPrincipal: start-up, settings, the in-process server and the status
// display. The controls are built in principal_controles.cpp, the handlers
// are in principal_manejadores.cpp, the service control in
// principal_servicio.cpp.
#include "window/principal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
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

void ColorTexto(QLabel* etiqueta, const QColor& color) {
  QPalette paleta = etiqueta->palette();
  paleta.setColor(QPalette::WindowText, color);
  etiqueta->setPalette(paleta);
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

void TfrmPrincipal::MostrarVentana() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}
