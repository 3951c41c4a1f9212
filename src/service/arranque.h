// The start every host without a window shares: the headless run
// (opciones.cpp), the systemd service (servicio_systemd.cpp) and the Windows
// service (servicio_windows.cpp). The log goes to RutaLog(), the settings
// come from RutaIni(), and the server is created from them and started.
// What each host says about it (console lines, log lines, service states)
// stays with the host.
//
// A TArranque owns the run's configuration and server; the server refers to
// the configuration and is released first.
//
// Thread rule: one per run, used by the thread that created it (the main
// thread, or the SCM's service thread on Windows).
#pragma once

#include <memory>

namespace orvan {

class TConfiguracion;
class TKardexServer;

class TArranque {
 public:
  // Sets the log file and loads the settings. Throws std::runtime_error,
  // as TConfiguracion::Cargar does, when the ini exists but cannot be read
  // (the log file is set by then, so the host can log why).
  TArranque();
  ~TArranque();
  TArranque(const TArranque&) = delete;
  TArranque& operator=(const TArranque&) = delete;

  const TConfiguracion& Config() const { return *config_; }

  // True when the configured database file exists. The server checks it
  // again when it starts; a host that wants its own message asks first.
  bool BaseExiste() const;

  // Creates the server and starts it. False when it cannot start: the
  // server has logged the reason and Servidor().UltimoError() holds it.
  bool Iniciar();

  // The server; only after Iniciar.
  TKardexServer& Servidor() { return *servidor_; }

 private:
  // Declared first, so it outlives the server that refers to it.
  std::unique_ptr<TConfiguracion> config_;
  std::unique_ptr<TKardexServer> servidor_;
};

}  // namespace orvan
