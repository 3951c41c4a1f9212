// The stop of a foreground run in a Windows console: Ctrl+C, Ctrl+Break
// and closing the console window. The system runs the handler on a thread
// of its own; the handler only signals events and, for a closing console,
// waits.
#include "service/parada.h"

#include <windows.h>

#include <atomic>

#include "bridge/server.h"

namespace orvan {

namespace {

// Windows ends a process whose console is closing some 5 s after the
// event, handled or not; the stop work gets most of that.
constexpr DWORD kEsperaCierre = 4000;

// Manual-reset, created not signalled. They live as long as the process:
// a handler may still wait on them while the main thread ends it.
std::atomic<HANDLE> EventoPedida{nullptr};  // a stop was asked
std::atomic<HANDLE> EventoHecha{nullptr};   // the stop work is done

BOOL WINAPI ControlConsola(DWORD tipo) {
  switch (tipo) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      SetEvent(EventoPedida.load());
      return TRUE;
    case CTRL_CLOSE_EVENT:
      SetEvent(EventoPedida.load());
      WaitForSingleObject(EventoHecha.load(), kEsperaCierre);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

TParada::TParada() noexcept {
  const HANDLE pedida = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE hecha = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Without both events the console keeps its default: the process ends at once.
  if (!pedida || !hecha) {
    if (pedida) CloseHandle(pedida);
    if (hecha) CloseHandle(hecha);
    return;
  }
  EventoPedida.store(pedida);
  EventoHecha.store(hecha);
  SetConsoleCtrlHandler(ControlConsola, TRUE);
}

TParada::~TParada() {
  if (const HANDLE hecha = EventoHecha.load()) SetEvent(hecha);
}

bool TParada::Esperar(const TKardexServer& servidor) noexcept {
  const HANDLE pedida = EventoPedida.load();
  while (servidor.Activo()) {
    if (!pedida) {
      Sleep(500);
      continue;
    }
    const DWORD r = WaitForSingleObject(pedida, 500);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_FAILED) Sleep(500);
  }
  return false;
}

}  // namespace orvan
