// TNucleoVentana: start-up, settings, the in-process server, the status
// display, the service hand-over and the handlers, for both views; and the
// program's start-up switches.
#include "window/nucleo.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "bridge/server.h"
#include "foundation/cadenas.h"
#include "foundation/direccion.h"
#include "foundation/log.h"
#include "foundation/textos.h"
#include "platform/platform.h"

namespace orvan {

namespace {

constexpr int kPausaInstalarMs = 500;
constexpr int kPausasInstalar = 20;
constexpr int kPausaQuitarMs = 3000;
constexpr uint64_t kVentanaQuitarMs = 6000;

const TColor kVerde{0, 128, 0};
const TColor kGris{128, 128, 128};

// Asked before the title-bar close stops a running server where there is no
// tray to hide into.
const char* const kPreguntaCerrar =
    "El servidor está en marcha y atiende a los clientes. ¿Detenerlo y salir?";

bool EsArchivo(const std::string& ruta) {
  std::error_code ec;
  return !ruta.empty() && std::filesystem::is_regular_file(plataforma::Ruta(ruta), ec);
}

}  // namespace

const char* const TNucleoVentana::kTituloDialogo = "Seleccione el archivo kardex.db";
const char* const TNucleoVentana::kFiltroDialogo =
    "Bases SQLite (*.db;*.sqlite;*.sqlite3)|*.db;*.sqlite;*.sqlite3|"
    "Todos los archivos (*.*)|*.*";

TNucleoVentana::TNucleoVentana(TVista& vista, TEscritorio& escritorio)
    : vista_(vista), escritorio_(escritorio) {}

// The view is being torn down: stop the server without touching it.
TNucleoVentana::~TNucleoVentana() {
  try {
    Servidor_.reset();
  } catch (...) {
  }
}

bool TNucleoVentana::ArchivoExiste(const std::string& ruta) const { return EsArchivo(ruta); }

void TNucleoVentana::FormCreate(const std::string& primerArgumento) {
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
    Config_->BaseDatos = plataforma::ConSeparador(escritorio_.CarpetaPrograma()) + "kardex.db";
  }
  CargarControles();
  ActualizarEstado();

  FijarIdioma(IdiomaDesdeCodigo(Config_->Idioma));
  AplicarIdioma();

  EscribirLog("OrvanServer iniciado");
  vista_.MostrarBandeja(true);

  const TTextosSistema& textos = escritorio_.Textos();
  vista_.MarcarInicio(escritorio_.EstaEnInicio());

  // A window that keeps its settings beside the program (portable) ignores
  // the service.
  const std::string iniPortable =
      MinusculasAscii(plataforma::ConSeparador(escritorio_.CarpetaPrograma()) + "orvanserver.ini");
  ServicioAplica_ =
      MinusculasAscii(Config_->ArchivoIni) != iniPortable && escritorio_.ServicioInstalado();

  if (ServicioAplica_ && escritorio_.EstaEnInicio()) {
    try {
      escritorio_.FijarInicio(false);
    } catch (const std::exception& e) {
      EscribirLog(textos.inicioFallo + ": " + e.what());
    }
    vista_.MarcarInicio(false);
    EscribirLog(Traducir(textos.inicioPorServicio));
  }
  Cargando_ = false;

  if (ServicioAplica_ && escritorio_.ServicioEnMarcha()) {
    EscribirLog(textos.puertoPorServicio);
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
  if (!vista_.BandejaDisponible()) IniciarOculto_ = false;
}

void TNucleoVentana::CargarControles() {
  TValoresForm valores;
  valores.baseDatos = Config_->BaseDatos;
  valores.puerto = Config_->Puerto;
  valores.pass = Config_->Pass;
  valores.mcp = Config_->McpActivo;
  valores.tokenMcp = Config_->McpToken;
  valores.backups = Config_->BackupsActivo;
  const bool cargando = Cargando_;
  Cargando_ = true;  // the check boxes' handlers neither save nor log
  vista_.EscribirForm(valores);
  vista_.HabilitarToken(valores.mcp);
  Cargando_ = cargando;
}

void TNucleoVentana::GuardarConfiguracion() {
  try {
    const TValoresForm valores = vista_.LeerForm();
    Config_->BaseDatos = Recortar(valores.baseDatos);
    Config_->Puerto = valores.puerto;
    Config_->Pass = valores.pass;  // as typed: blanks are part of a password
    Config_->BackupsActivo = valores.backups;
    Config_->McpActivo = valores.mcp;
    Config_->McpToken = Recortar(valores.tokenMcp);
    Config_->Idioma = CodigoIdioma(IdiomaActual());
    Config_->Guardar();
  } catch (const std::exception& e) {
    EscribirLog(std::string("No se pudo guardar la configuración: ") + e.what());
  }
}

void TNucleoVentana::IniciarServidor() {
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

void TNucleoVentana::DetenerServidor() {
  Servidor_.reset();  // the destructor stops it
  ActualizarEstado();
}

bool TNucleoVentana::EnModoServicio() { return ServicioAplica_ && escritorio_.ServicioEnMarcha(); }

void TNucleoVentana::ActualizarEstado() {
  const std::string puerto = std::to_string(Config_->Puerto);
  const std::string pistaActiva =
      "OrvanServer - http://" + DireccionLocal() + ":" + puerto + "/proxy";
  const std::string pistaDetenida = "OrvanServer - " + Traducir("Detenido");
  TEstadoVista estado;
  estado.esperando = Esperando();
  if (EnModoServicio()) {
    estado.iniciarHabilitado = false;
    // The second query: the service may have stopped in between.
    if (escritorio_.ServicioEnMarcha()) {
      estado.estado = Traducir("Servicio activo") + " - " + puerto;
      estado.colorEstado = kVerde;
      estado.url = TextoUrlClientes();
      estado.itemServidor = Traducir("Detener servicio");
      estado.pistaBandeja = pistaActiva;
    } else {
      estado.estado = Traducir("Servicio detenido");
      estado.colorEstado = kGris;
      estado.url = Traducir("Servidor detenido");
      estado.itemServidor = Traducir("Iniciar servicio");
      estado.pistaBandeja = pistaDetenida;
    }
  } else if (Servidor_ && Servidor_->Activo()) {
    estado.estado = Traducir("Activo") + " - " + puerto;
    estado.colorEstado = kVerde;
    estado.textoIniciar = Traducir("Detener");
    estado.url = TextoUrlClientes();
    estado.itemServidor = Traducir("Detener servidor");
    estado.pistaBandeja = pistaActiva;
  } else {
    estado.estado = Traducir("Detenido");
    estado.colorEstado = kGris;
    estado.textoIniciar = Traducir("Iniciar");
    estado.url = Traducir("Servidor detenido");
    estado.itemServidor = Traducir("Iniciar servidor");
    estado.pistaBandeja = pistaDetenida;
  }
  vista_.MostrarEstado(estado);
}

std::string TNucleoVentana::TextoUrlClientes() { return TextoUrlClientes(Config_->Puerto); }

std::string TNucleoVentana::TextoUrlClientes(int32_t puerto) {
  const std::string ip = DireccionLocal();
  const std::string textoPuerto = std::to_string(puerto);
  if (ip != "127.0.0.1") {
    return Traducir("En los clientes:") + "  http://" + ip + ":" + textoPuerto + "/proxy";
  }
  return Traducir("Sin red detectada:") + "  http://IP-de-este-PC:" + textoPuerto + "/proxy";
}

void TNucleoVentana::AplicarIdioma() {
  TTextosVista t;
  t.titulo = Traducir("OrvanServer - puente SQLite para KardexOrvan");
  t.lblIdioma = Traducir("Idioma:");
  t.gbServidor = " " + Traducir("Servidor") + " ";
  t.lblBD = Traducir("Base de datos SQLite:");
  t.btnBuscar = Traducir("Buscar...");
  t.lblPuerto = Traducir("Puerto HTTP:");
  t.gbSeguridad = " " + Traducir("Seguridad") + " ";
  t.gbMcp = " " + Traducir("Servidor MCP") + " ";
  t.lblPass = Traducir("Contraseña remota:");
  t.chkMcp = Traducir("Servidor MCP (solo lectura) en /mcp");
  t.lblTokenMcp = Traducir("Token MCP:");
  t.chkInicio = Traducir(escritorio_.Textos().casillaInicio);
  t.chkBackups = Traducir("Crear Backups");
  t.btnCarpetaDatos = Traducir("Ver Carpeta Datos");
  t.btnInstalar = Traducir("Instalar servicio");
  t.btnQuitar = Traducir("Quitar servicio");
  t.miAbrir = Traducir("Abrir ventana");
  t.miSalir = Traducir("Salir");
  t.idioma = IdiomaActual();
  vista_.MostrarTextos(t);
  ActualizarEstado();
}

// --- handlers -------------------------------------------------------------

void TNucleoVentana::btnIniciarClick() {
  if (Esperando()) return;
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

void TNucleoVentana::btnBuscarElegido(const std::string& archivo) {
  TValoresForm valores = vista_.LeerForm();
  valores.baseDatos = archivo;
  const bool cargando = Cargando_;
  Cargando_ = true;
  vista_.EscribirForm(valores);
  Cargando_ = cargando;
  GuardarConfiguracion();
  if (!Servidor_ && !ServicioAplica_) IniciarServidor();
}

void TNucleoVentana::sePuertoChange(int32_t valor) {
  if (!Servidor_ && valor > 0) vista_.MostrarUrl(TextoUrlClientes(valor));
}

void TNucleoVentana::chkMcpChange(bool marcado) {
  vista_.HabilitarToken(marcado);
  if (Cargando_) return;
  GuardarConfiguracion();
  EscribirLog(marcado ? "MCP activado en /mcp (solo lectura)" : "MCP desactivado");
}

void TNucleoVentana::chkBackupsChange(bool marcado) {
  if (Cargando_) return;
  Config_->BackupsActivo = marcado;
  GuardarConfiguracion();
  EscribirLog(marcado ? "Respaldos activados: uno al dia, se guardan 10."
                      : "Respaldos desactivados desde la ventana.");
}

void TNucleoVentana::chkInicioChange(bool marcado) {
  if (Cargando_) return;
  const TTextosSistema& textos = escritorio_.Textos();
  try {
    escritorio_.FijarInicio(marcado);
    EscribirLog(marcado ? textos.inicioActivado : textos.inicioDesactivado);
  } catch (const std::exception& e) {
    EscribirLog(textos.inicioFallo + ": " + e.what());
  }
}

void TNucleoVentana::cbIdiomaChange(int indice) {
  if (indice < 0 || indice > 2) return;
  FijarIdioma(indice);
  AplicarIdioma();
  GuardarConfiguracion();
  EscribirLog(std::string("Idioma: ") + NombresIdioma[indice]);
}

void TNucleoVentana::btnCarpetaDatosClick() {
  const std::string carpeta = CarpetaDatos();
  std::error_code ec;
  std::filesystem::create_directories(plataforma::Ruta(carpeta), ec);
  if (!escritorio_.AbrirCarpeta(carpeta)) EscribirLog("No se pudo abrir la carpeta: " + carpeta);
  EscribirLog("Carpeta de datos: " + carpeta);
  EscribirLog("Respaldos en: " + Config_->CarpetaBackupsEfectiva());
}

void TNucleoVentana::tmLogTimer() {
  const std::string texto = TomarLogPendiente();
  if (texto.empty()) return;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    size_t fin = texto.find("\r\n", inicio);
    if (fin == std::string::npos) fin = texto.size();
    if (fin > inicio) lineasLog_.push_back(texto.substr(inicio, fin - inicio));
    inicio = fin + 2;
  }
  while (lineasLog_.size() > static_cast<size_t>(kLineasLog)) lineasLog_.pop_front();
  vista_.MostrarLog(lineasLog_);
}

void TNucleoVentana::miAbrirClick() { vista_.MostrarVentana(); }

void TNucleoVentana::tiBandejaDblClick() { vista_.MostrarVentana(); }

void TNucleoVentana::miServidorClick() { btnIniciarClick(); }

void TNucleoVentana::miSalirClick() {
  if (Esperando()) return;
  Salir();
}

// "Salir": save, drop the tray icon, stop the server and end the program.
void TNucleoVentana::Salir() {
  Saliendo_ = true;
  GuardarConfiguracion();
  vista_.MostrarBandeja(false);
  DetenerServidor();
  vista_.Terminar();
}

TCierre TNucleoVentana::FormCloseQuery(bool aplicacionTerminando) {
  GuardarConfiguracion();
  if (Saliendo_ || aplicacionTerminando) return TCierre::Cerrar;
  if (vista_.BandejaDisponible()) return TCierre::Ocultar;
  // No tray: hiding would lose the window, so closing means leaving, which
  // stops the bridge for every client. Ask first when it is serving.
  if (Esperando()) return TCierre::Ignorar;
  if (Servidor_ && Servidor_->Activo() && !vista_.Confirmar(Traducir(kPreguntaCerrar))) {
    return TCierre::Ignorar;
  }
  Salir();
  return TCierre::Ignorar;
}

void TNucleoVentana::FormMinimizada() {
  if (vista_.BandejaDisponible()) vista_.OcultarVentana();
}

// --- the system service ---------------------------------------------------

// The wait that judges the outcome starts once the launch is settled: the
// consent or password prompt may take the operator longer than the wait
// itself. The window is already in its waiting state meanwhile.
void TNucleoVentana::Lanzar(const std::string& argumentos, int pausaMs) {
  const std::string prefijoFallo = escritorio_.Textos().noSeEjecuto;
  std::weak_ptr<bool> vivo = vivo_;
  escritorio_.EjecutarServicio(
      argumentos, [this, vivo, prefijoFallo, pausaMs](const TLanzamiento& lanzamiento) {
        switch (lanzamiento.resultado) {
          case TLanzamiento::Resultado::Lanzado:
            break;
          case TLanzamiento::Resultado::Cancelado:
            EscribirLog("Instalación del servicio cancelada por el usuario");
            break;
          case TLanzamiento::Resultado::Fallo:
            EscribirLog(prefijoFallo + std::to_string(lanzamiento.codigo) + ")" +
                        (lanzamiento.detalle.empty() ? "" : ": " + lanzamiento.detalle));
            break;
        }
        if (vivo.expired()) return;  // the window has gone meanwhile
        vista_.Programar(pausaMs);
      });
}

void TNucleoVentana::btnInstalarClick() {
  if (Esperando()) return;
  GuardarConfiguracion();
  if (!ArchivoExiste(escritorio_.RutaServicio())) {
    EscribirLog(escritorio_.Textos().faltaServicio);
    return;
  }
  if (Servidor_ && Servidor_->Activo()) DetenerServidor();
  espera_ = TEsperaServicio::Instalar;
  esperasInstalar_ = 0;
  ActualizarEstado();
  Lanzar("--install", kPausaInstalarMs);
}

void TNucleoVentana::btnQuitarClick() {
  if (Esperando()) return;
  if (!ArchivoExiste(escritorio_.RutaServicio())) {
    EscribirLog(escritorio_.Textos().faltaServicio);
    return;
  }
  const uint64_t ahora = escritorio_.Reloj();
  // 0 means "not armed", whatever the clock reads.
  if (UltimoQuitar_ == 0 || ahora - UltimoQuitar_ > kVentanaQuitarMs) {
    UltimoQuitar_ = ahora;
    EscribirLog(
        "Para quitar el servicio, pulse otra vez \"Quitar servicio\" dentro de 6 segundos.");
    return;
  }
  UltimoQuitar_ = 0;
  instaladoAntesDeQuitar_ = escritorio_.ServicioInstalado();
  espera_ = TEsperaServicio::Quitar;
  ActualizarEstado();
  Lanzar("--uninstall", kPausaQuitarMs);
}

void TNucleoVentana::Espera() {
  try {
    if (espera_ == TEsperaServicio::Instalar) {
      ++esperasInstalar_;
      if (esperasInstalar_ < kPausasInstalar && !escritorio_.ServicioEnMarcha()) {
        vista_.Programar(kPausaInstalarMs);
        return;
      }
      espera_ = TEsperaServicio::Ninguna;
      TerminarInstalacion();
    } else if (espera_ == TEsperaServicio::Quitar) {
      espera_ = TEsperaServicio::Ninguna;
      TerminarQuitado();
    }
  } catch (const std::exception& e) {
    espera_ = TEsperaServicio::Ninguna;
    EscribirLog(e.what());
    ActualizarEstado();
  }
}

void TNucleoVentana::TerminarInstalacion() {
  ServicioAplica_ = escritorio_.ServicioInstalado();
  if (ServicioAplica_ && escritorio_.ServicioEnMarcha()) {
    EscribirLog("Servicio instalado y en ejecucion (puerto " + std::to_string(Config_->Puerto) +
                ").");
  } else {
    EscribirLog("El servicio no arranco. El servidor queda atendido por esta ventana.");
    if (ArchivoExiste(Config_->BaseDatos)) IniciarServidor();
  }
  ActualizarEstado();
}

void TNucleoVentana::TerminarQuitado() {
  ServicioAplica_ = escritorio_.ServicioInstalado();
  // Only a removal that happened is reported.
  if (instaladoAntesDeQuitar_ && !ServicioAplica_) {
    EscribirLog(escritorio_.Textos().servicioQuitado);
  }
  ActualizarEstado();
}

int AbrirCarpetaDatos(TEscritorio& escritorio) {
  EstablecerArchivoLog(RutaLog());
  const std::string carpeta = CarpetaDatos();
  std::error_code ec;
  const std::filesystem::path ruta = plataforma::Ruta(carpeta);
  if (!std::filesystem::is_directory(ruta, ec)) std::filesystem::create_directories(ruta, ec);
  if (escritorio.AbrirCarpeta(carpeta)) {
    EscribirLog("--carpeta: abierta " + carpeta);
  } else {
    EscribirLog("--carpeta: FALLO al abrir " + carpeta);
  }
  return 0;
}

int ArrancarPrograma(const std::string& primerArgumento, TPrograma& programa) {
  const std::string opcion = MinusculasAscii(primerArgumento);
  const bool primera = programa.PrimeraCopia();
  if (opcion == "--salir") {
    if (primera) return 0;  // none runs
    return programa.SalirOtraCopia(kEsperaSalirMs) ? 0 : 1;
  }
  if (!primera) {
    programa.MostrarOtraCopia();
    return 0;
  }
  if (opcion == "--carpeta") return AbrirCarpetaDatos(*programa.Escritorio());
  try {
    programa.EjecutarVentana(primerArgumento);
  } catch (const std::exception& e) {
    EscribirLog(std::string("Error no controlado en la ventana: ") + e.what());
  } catch (...) {
    EscribirLog("Error no controlado en la ventana");
  }
  return 0;
}

}  // namespace orvan
