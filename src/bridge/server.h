// TKardexServer: the bridge server object.
//
// Created by a host (window, service, headless run) from a loaded
// TConfiguracion, which the host owns and which must outlive the server.
// Iniciar binds SQLite, probes the port and runs the HTTP listener's accept
// loop on its own thread; every accepted connection is served on a thread
// of its own, which calls AtenderPeticion: it counts the request, lets the
// settings be re-read and hands the request to the router (bridge/router.h)
// with the snapshot and the server's shared pieces (the password back-off,
// the restore's lock, the writers' turn). Detener stops accepting,
// shuts down requests in flight and waits for them.
//
// Settings a request reads (database path, password, MCP switch and token,
// backup switch, the port listened on) form one immutable snapshot
// (bridge/ajustes.h), re-read from the ini file at most once every 500 ms of
// the server's clock and swapped whole under cerrojoConfig_. Request threads
// read nothing else of the configuration: the window edits it on its own
// thread while the server runs.
//
// When the listener fails for good while running (its socket broke), the
// accept thread reports it through ErrorEnHilo: Activo() turns false and
// UltimoError() says why; hosts without a window then end the process with
// an error so that the service manager starts it again.
//
// Thread rule: Iniciar, Detener, Config and the destructor on the creator's
// thread; Ajustes, ReleerConfiguracion, AtenderPeticion and the other
// accessors on any thread. Nothing here throws to the creator: Iniciar
// reports failure through its result and UltimoError().
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/ajustes.h"
#include "bridge/freno.h"
#include "foundation/config.h"
#include "http/http.h"
#include "sqlite/turno_escritura.h"
#include "sqlite/cache_conexiones.h"

namespace orvan {

class TServidorHTTP;

class TKardexServer {
 public:
  // Milliseconds of a steady clock; the default is plataforma::TickMs. Tests
  // move it forward to skip the re-read throttle, or the password back-off's
  // turns, instead of sleeping.
  using TReloj = std::function<uint64_t()>;

  explicit TKardexServer(TConfiguracion& config, TReloj reloj = {});
  ~TKardexServer();
  TKardexServer(const TKardexServer&) = delete;
  TKardexServer& operator=(const TKardexServer&) = delete;

  bool Iniciar();
  void Detener();
  void ReleerConfiguracion();
  void ErrorEnHilo(const std::string& mensaje);

  // The request handler the listener calls: counts the request, re-reads
  // the settings when due and routes it. Never throws: an escaped exception
  // becomes 500 with ErrorJson.
  void AtenderPeticion(const TPeticion& req, TRespuesta& resp);

  std::shared_ptr<const TAjustes> Ajustes() const;
  // The host's configuration: the creator's thread only.
  TConfiguracion& Config() const { return config_; }
  bool Activo() const { return activo_.load(); }
  std::string UltimoError() const;
  int32_t Peticiones() const { return peticiones_.load(); }
  std::time_t Inicio() const { return inicio_; }
  // Port actually listened on; 0 before a successful Iniciar.
  uint16_t PuertoEscucha() const;
  // Held by the restore while it replaces the database content.
  std::mutex& CerrojoBase() { return cerrojoBase_; }
  // The password back-off of login and validepass.
  TFrenoIntentos& Freno() { return freno_; }
  // The queue of this process's writers, handed to every request.
  TTurnoEscritura& TurnoEscritura() { return turno_; }
  // The open connections requests borrow (emptied when the database path
  // changes and when the server stops).
  TCacheConexiones& Conexiones() { return conexiones_; }

 private:
  void FijarError(const std::string& mensaje);
  // Swaps in a snapshot that differs only in the port listened on.
  void PublicarPuerto(uint16_t puerto);

  // Constant after construction.
  TConfiguracion& config_;  // creator's thread only
  const std::string archivoIni_;
  const std::time_t inicio_;
  const TReloj reloj_;

  // Before http_: requests in flight give their connections back to it.
  TCacheConexiones conexiones_;
  std::unique_ptr<TServidorHTTP> http_;  // creator's thread only
  std::thread hiloAcepta_;               // creator's thread only
  std::atomic<bool> activo_{false};
  mutable std::mutex cerrojoError_;
  std::string ultimoError_;  // guarded by cerrojoError_

  std::mutex cerrojoBase_;
  TFrenoIntentos freno_;
  TTurnoEscritura turno_;
  mutable std::mutex cerrojoConfig_;
  std::shared_ptr<const TAjustes> ajustes_;  // guarded by cerrojoConfig_
  std::string huellaIni_;                    // guarded by cerrojoConfig_
  std::atomic<uint64_t> ultimaRevisionIni_{0};
  std::atomic<int32_t> peticiones_{0};
};

// True when a listening socket can be opened on that port.
bool PuertoLibre(uint16_t puerto);

}  // namespace orvan
