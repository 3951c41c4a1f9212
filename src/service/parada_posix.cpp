// The stop of a foreground run on Linux: SIGTERM (systemd's stop, kill) and
// SIGINT (Ctrl+C in a terminal), taken synchronously with sigtimedwait, so
// no code runs inside a signal handler.
#include "service/parada.h"

#include <signal.h>
#include <time.h>

#include "bridge/server.h"

namespace orvan {

namespace {

sigset_t SenalesParada() noexcept {
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  return senales;
}

}  // namespace

TParada::TParada() noexcept {
  const sigset_t senales = SenalesParada();
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);
}

TParada::~TParada() = default;

bool TParada::Esperar(const TKardexServer& servidor) noexcept {
  const sigset_t senales = SenalesParada();
  const timespec medioSegundo{0, 500000000};
  // A timeout or another signal's interruption: look at the listener.
  while (sigtimedwait(&senales, nullptr, &medioSegundo) < 0) {
    if (!servidor.Activo()) return false;
  }
  return true;
}

}  // namespace orvan
