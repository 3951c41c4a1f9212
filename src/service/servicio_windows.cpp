// The service runtime on Windows: `orvanservicio --service` as the service
// OrvanServer, started by the Service Control Manager.
//
// Three kinds of thread meet here: the main thread, blocked in
// StartServiceCtrlDispatcherW, which also runs ControlServicio; the thread
// the SCM creates for ServicioPrincipal, which starts the server, waits for
// EventoParada and does the stop work; and the server's own threads. The
// handler only reports a state and signals the event.
#include "service/servicio.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "bridge/server.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "platform/servicio_identidad_windows.h"
#include "service/arranque.h"
#include "service/consola.h"

namespace orvan {

namespace {

constexpr DWORD kEsperaIndicada = 3000;

// Set by ServicioPrincipal right after the handler is registered (the
// handler may already run then); null when the registration failed.
std::atomic<SERVICE_STATUS_HANDLE> ManejadorEstado{nullptr};
// Manual-reset, created not signalled; signalled by the handler on a stop.
// Atomic because the handler reads it on the dispatcher thread.
std::atomic<HANDLE> EventoParada{nullptr};
// The handler and the service thread both report; one report at a time.
std::mutex cerrojoEstado;
// Set by the service thread when the listener failed while running; read
// by the main thread once the dispatcher has returned.
std::atomic<bool> ServicioFallido{false};

void InformarEstado(DWORD estado, DWORD controlesAceptados, DWORD codigoSalida) noexcept {
  const SERVICE_STATUS_HANDLE manejador = ManejadorEstado.load();
  if (!manejador) return;
  SERVICE_STATUS informe{};
  informe.dwServiceType = SERVICE_WIN32_OWN_PROCESS;  // 16
  informe.dwCurrentState = estado;
  informe.dwControlsAccepted = controlesAceptados;
  informe.dwWin32ExitCode = codigoSalida;
  informe.dwServiceSpecificExitCode = 0;
  informe.dwCheckPoint = 0;
  informe.dwWaitHint = kEsperaIndicada;
  std::scoped_lock lock(cerrojoEstado);
  SetServiceStatus(manejador, &informe);
}

DWORD WINAPI ControlServicio(DWORD control, DWORD /*eventType*/, LPVOID /*eventData*/,
                             LPVOID /*context*/) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    InformarEstado(SERVICE_STOP_PENDING, 0, 0);
    if (const HANDLE evento = EventoParada.load()) SetEvent(evento);
  }
  return NO_ERROR;
}

// The body of the service. The run's objects are handed to the caller,
// which releases them (server first) whatever happens here.
void TrabajoServicio(std::unique_ptr<TArranque>& arranque) {
  arranque = std::make_unique<TArranque>();
  const TConfiguracion& config = arranque->Config();
  EscribirLog("Modo servicio. Base de datos: " + config.BaseDatos +
              "  puerto: " + std::to_string(config.Puerto));

  // Without the event a stop could never reach this thread; better to end
  // now with an error than to run a service that cannot be stopped.
  const HANDLE evento = EventoParada.load();
  if (!evento) {
    throw std::runtime_error("no se pudo crear el evento de parada (error " +
                             std::to_string(GetLastError()) + ")");
  }

  if (!arranque->Iniciar()) {
    EscribirLog("El servicio no pudo iniciar: " + arranque->Servidor().UltimoError());
    InformarEstado(SERVICE_STOPPED, 0, 1);
    return;
  }
  TKardexServer& servidor = arranque->Servidor();

  InformarEstado(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, 0);
  // Twice a second the wait looks at the listener: one that failed for good
  // stops the service with an error, which the registration's failure
  // actions answer with a restart.
  while (WaitForSingleObject(evento, 500) == WAIT_TIMEOUT) {
    if (servidor.Activo()) continue;
    EscribirLog("El servicio termina con error para reiniciarse: " + servidor.UltimoError());
    servidor.Detener();
    ServicioFallido = true;
    InformarEstado(SERVICE_STOPPED, 0, 1);
    return;
  }

  InformarEstado(SERVICE_STOP_PENDING, 0, 0);
  servidor.Detener();
  EscribirLog("Servicio detenido");
  InformarEstado(SERVICE_STOPPED, 0, 0);
}

void WINAPI ServicioPrincipal(DWORD /*argc*/, LPWSTR* /*argv*/) {
  ManejadorEstado.store(
      RegisterServiceCtrlHandlerExW(plataforma::NombreServicioAncho(), ControlServicio, nullptr));
  if (!ManejadorEstado.load()) return;

  EventoParada.store(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  InformarEstado(SERVICE_START_PENDING, 0, 0);

  std::unique_ptr<TArranque> arranque;
  try {
    TrabajoServicio(arranque);
  } catch (const std::exception& e) {
    EscribirLog(std::string("Error no controlado en el servicio: ") + e.what());
    InformarEstado(SERVICE_STOPPED, 0, 1);
  } catch (...) {
    EscribirLog("Error no controlado en el servicio: error desconocido");
    InformarEstado(SERVICE_STOPPED, 0, 1);
  }

  arranque.reset();
  if (const HANDLE evento = EventoParada.exchange(nullptr)) CloseHandle(evento);
}

}  // namespace

bool ArrancarComoServicio() {
  SERVICE_TABLE_ENTRYW tabla[] = {
      {const_cast<LPWSTR>(plataforma::NombreServicioAncho()), ServicioPrincipal},
      {nullptr, nullptr},
  };
  if (!StartServiceCtrlDispatcherW(tabla)) {
    const DWORD error = GetLastError();
    Linea("Este parametro solo funciona cuando lo arranca el Administrador de servicios.");
    Linea("Error: " + std::to_string(error));
    return false;
  }
  return !ServicioFallido.load();
}

}  // namespace orvan
