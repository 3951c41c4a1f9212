#include "bridge/server.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bridge/router.h"
#include "foundation/cadenas.h"
#include "foundation/log.h"
#include "foundation/origen.h"
#include "http/listener.h"
#include "platform/platform.h"
#include "sqlite/sqlite_api.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<const TAjustes> AjustesDe(const TConfiguracion& c, const std::string& rutaBase,
                                          bool backups, uint16_t puerto) {
  auto a = std::make_shared<TAjustes>();
  a->Puerto = puerto;
  a->RutaBase = rutaBase;
  a->Pass = c.Pass;
  a->McpActivo = c.McpActivo;
  a->McpToken = c.McpToken;
  a->BackupsActivo = backups;
  // Backups are written to the effective folder without blanks at its ends
  // (the window shows the folder as configured).
  a->CarpetaBackups = Recortar(c.CarpetaBackupsEfectiva());
  a->HostsPermitidos = LeerHostsPermitidos(c.HostsPermitidos);
  a->McpLimiteSegundos = c.McpLimiteSegundos;
  return a;
}

// Anyone on the network can log in with a password every copy ships with.
void AvisarSiClaveDebil(const std::string& pass) {
  if (!ClaveDebil(pass)) return;
  EscribirLog(pass.empty()
                  ? "AVISO: la clave remota ([seguridad] Pass) está vacía: cualquiera en la red "
                    "puede usar la base de datos. Cámbiela en orvanserver.ini o en la ventana."
                  : "AVISO: la clave remota ([seguridad] Pass) sigue siendo la de fábrica: "
                    "cámbiela en orvanserver.ini o en la ventana antes de usar la red.");
}

bool LeerArchivo(const std::string& ruta, std::string& texto) {
  std::ifstream f(plataforma::Ruta(ruta), std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return false;
  texto = ss.str();
  return true;
}

}  // namespace

bool PuertoLibre(uint16_t puerto) { return plataforma::ProbarPuerto(puerto); }

TKardexServer::TKardexServer(TConfiguracion& config, TReloj reloj)
    : config_(config),
      archivoIni_(config.ArchivoIni),
      inicio_(std::time(nullptr)),
      reloj_(reloj ? std::move(reloj) : TReloj(plataforma::TickMs)),
      freno_([this] {
        return TFrenoIntentos::Reloj::time_point(
            std::chrono::milliseconds(static_cast<int64_t>(reloj_())));
      }),
      ajustes_(AjustesDe(config, config.BaseDatos, true, 0)) {}

TKardexServer::~TKardexServer() { Detener(); }

std::shared_ptr<const TAjustes> TKardexServer::Ajustes() const {
  std::scoped_lock lk(cerrojoConfig_);
  return ajustes_;
}

std::string TKardexServer::UltimoError() const {
  std::scoped_lock lk(cerrojoError_);
  return ultimoError_;
}

void TKardexServer::FijarError(const std::string& mensaje) {
  std::scoped_lock lk(cerrojoError_);
  ultimoError_ = mensaje;
}

uint16_t TKardexServer::PuertoEscucha() const { return Ajustes()->Puerto; }

void TKardexServer::PublicarPuerto(uint16_t puerto) {
  std::scoped_lock lk(cerrojoConfig_);
  auto a = std::make_shared<TAjustes>(*ajustes_);
  a->Puerto = puerto;
  ajustes_ = std::move(a);
}

bool TKardexServer::Iniciar() {
  FijarError("");
  if (activo_) return true;
  // A listener that failed while running is still held: let it go first.
  if (http_) {
    http_->Desactivar();
    if (hiloAcepta_.joinable()) hiloAcepta_.join();
    http_.reset();
  }

  auto fallo = [this](const std::string& mensaje) {
    FijarError(mensaje);
    EscribirLog(mensaje);
    return false;
  };
  const std::string rutaBase = Ajustes()->RutaBase;
  std::error_code ec;
  if (rutaBase.empty() || !fs::exists(plataforma::Ruta(rutaBase), ec))
    return fallo("No existe la base de datos: " + rutaBase);
  std::string mensaje;
  if (!LoadSqlite(mensaje)) return fallo("No se pudo cargar SQLite (" + mensaje + ")");
  const auto puerto = static_cast<uint16_t>(config_.Puerto);
  if (!PuertoLibre(puerto)) {
    char texto[96];
    std::snprintf(texto, sizeof texto, "El puerto %d está ocupado por otro programa",
                  config_.Puerto);
    return fallo(texto);
  }

  // Published before the first request can come (the listening port itself
  // replaces it below: they differ only when the configured port is 0).
  PublicarPuerto(puerto);
  try {
    TLimitesEscucha limites;
    limites.maxConexiones = config_.MaxConexiones;
    http_ = std::make_unique<TServidorHTTP>(
        puerto, [this](const TPeticion& p, TRespuesta& r) { AtenderPeticion(p, r); }, limites);
    hiloAcepta_ = std::thread([this] {
      try {
        http_->Activar();
      } catch (const std::exception& e) {
        ErrorEnHilo(e.what());
      } catch (...) {
        ErrorEnHilo("error desconocido");
      }
    });
    const uint64_t desde = plataforma::TickMs();
    while (UltimoError().empty() && !http_->Activo()) {
      if (plataforma::TickMs() - desde >= 3000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (UltimoError().empty() && http_->Activo()) {
      PublicarPuerto(http_->Puerto());
      activo_ = true;
      char texto[160];
      std::snprintf(texto, sizeof texto, "Servidor escuchando en el puerto %d  (SQLite %s)",
                    static_cast<int>(PuertoEscucha()), SqliteVersion().c_str());
      EscribirLog(texto);
      AvisarSiClaveDebil(Ajustes()->Pass);
      return true;
    }
    if (UltimoError().empty()) FijarError("El servidor no pudo abrir el puerto");
    http_->Desactivar();
    if (hiloAcepta_.joinable()) hiloAcepta_.join();
    http_.reset();
    activo_ = false;
    PublicarPuerto(0);
    EscribirLog(UltimoError());
    return false;
  } catch (const std::exception& e) {
    FijarError(e.what());
    if (http_) http_->Desactivar();
    if (hiloAcepta_.joinable()) hiloAcepta_.join();
    http_.reset();
    activo_ = false;
    PublicarPuerto(0);
    EscribirLog(std::string("No se pudo iniciar el servidor: ") + e.what());
    return false;
  }
}

void TKardexServer::ErrorEnHilo(const std::string& mensaje) {
  FijarError(mensaje);
  activo_ = false;
  EscribirLog("Error en el hilo del servidor: " + mensaje);
}

void TKardexServer::Detener() {
  if (http_) {
    http_->Desactivar();
    if (hiloAcepta_.joinable()) hiloAcepta_.join();
    http_.reset();
    // No fold of refused lines may lose its count.
    SoltarAvisosPlegados();
    if (activo_) EscribirLog("Servidor detenido");
    PublicarPuerto(0);
  }
  // A stopped server holds the file open no longer.
  conexiones_.Vaciar();
  activo_ = false;
}

void TKardexServer::AtenderPeticion(const TPeticion& req, TRespuesta& resp) {
  const int32_t numero = ++peticiones_;
  try {
    ReleerConfiguracion();
  } catch (const std::exception& e) {  // only an allocation failure
    return ResponderJson(resp, 500, ErrorJson(e.what()));
  }
  Enrutar(req, resp,
          TContextoRuta{Ajustes(), freno_, cerrojoBase_, turno_, numero, inicio_, conexiones_});
}

void TKardexServer::ReleerConfiguracion() {
  const uint64_t ahora = reloj_();
  uint64_t ultima = ultimaRevisionIni_.load();
  if (ultima != 0 && ahora - ultima < 500) return;
  // Only the thread that moves the mark does the check.
  if (!ultimaRevisionIni_.compare_exchange_strong(ultima, ahora == 0 ? 1 : ahora)) return;

  std::string texto;
  std::error_code ec;
  if (fs::exists(plataforma::Ruta(archivoIni_), ec)) {
    if (!LeerArchivo(archivoIni_, texto)) return;  // unreadable: nothing changes
  }

  std::unique_lock lk(cerrojoConfig_);
  if (texto == huellaIni_) return;
  TConfiguracion leida(archivoIni_);
  leida.Cargar();
  const std::string rutaBase = leida.BaseDatos.empty() ? ajustes_->RutaBase : leida.BaseDatos;
  const bool otraBase = rutaBase != ajustes_->RutaBase;
  const uint16_t escucha = ajustes_->Puerto;
  const bool otraClave = leida.Pass != ajustes_->Pass;
  ajustes_ = AjustesDe(leida, rutaBase, leida.BackupsActivo, escucha);
  huellaIni_ = std::move(texto);
  EscribirLog("Configuracion releida: base de datos " +
              plataforma::TextoRuta(plataforma::Ruta(rutaBase).filename()));
  if (otraClave) AvisarSiClaveDebil(leida.Pass);
  if (escucha != 0 && leida.Puerto >= 1 && leida.Puerto <= 65535 && leida.Puerto != escucha) {
    EscribirLog("El puerto cambio a " + std::to_string(leida.Puerto) +
                " en la configuracion: reinicie el servicio para aplicarlo.");
  }
  lk.unlock();  // never the config lock and the connections together
  // Connections to the old file must not linger until they are idle.
  if (otraBase) conexiones_.Vaciar();
}

}  // namespace orvan
