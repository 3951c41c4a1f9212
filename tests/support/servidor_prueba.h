// A real bridge server for integration tests: a temporary folder with an
// ini file, a demo database and the log, and a TKardexServer listening on
// an ephemeral loopback port.
//
// Thread rule: created and destroyed on the test's thread; requests may come
// from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/server.h"
#include "cliente_http.h"
#include "foundation/config.h"
#include "temp_dir.h"

namespace orvan {

class TServidorPrueba {
 public:
  // Builds the folder and the database (demo schema, with data when asked)
  // and starts the server; fails the test when it does not start.
  explicit TServidorPrueba(bool conDatos = true);
  ~TServidorPrueba();

  uint16_t puerto() const { return puerto_; }
  const std::string& base() const { return base_; }
  const std::string& ini() const { return config_->ArchivoIni; }
  const std::string& log() const { return log_; }
  TempDir& dir() { return dir_; }
  TKardexServer& servidor() { return *servidor_; }
  TConfiguracion& config() { return *config_; }

  // The log file's text so far.
  std::string TextoLog() const;
  // Logs in with the configured password and returns the token.
  std::string Token();
  // POSTs a bridge body to /proxy.
  TRespuestaHttp Proxy(const std::string& cuerpo);
  // Moves the server's clock past the settings re-read throttle, so the next
  // request reads an ini file changed since the last one.
  void SaltarEsperaRelectura() { adelanto_ += 1000; }
  // Moves the server's clock forward (the password back-off's turns too).
  void Adelantar(std::chrono::milliseconds ms) {
    adelanto_ += static_cast<uint64_t>(ms.count());
  }

 private:
  TempDir dir_;
  std::string base_;
  std::string log_;
  uint16_t puerto_ = 0;
  std::atomic<uint64_t> adelanto_{0};  // added to the server's steady clock
  std::unique_ptr<TConfiguracion> config_;
  std::unique_ptr<TKardexServer> servidor_;
};

}  // namespace orvan
