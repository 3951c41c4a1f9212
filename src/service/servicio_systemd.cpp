#include "service/servicio.h"

#include <cstddef>
#include <string>

#ifdef ORVAN_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "bridge/server.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "service/arranque.h"
#include "service/consola.h"
#include "service/parada.h"

namespace orvan {

namespace {

// The Windows error for a program that is not a service process; kept so the
// message reads the same on every system.
constexpr int kNoEsProcesoServicio = 1063;

// Sends one notify message; without a socket (or on any failure) nothing.
void Notificar(const std::string& estado) noexcept {
#ifdef ORVAN_HAVE_SYSTEMD
  sd_notify(0, estado.c_str());
#else
  // The datagram protocol by hand: a path, or "@" for the abstract namespace.
  const std::string destino = plataforma::VariableEntorno("NOTIFY_SOCKET");
  sockaddr_un dir{};
  dir.sun_family = AF_UNIX;
  if (destino.size() < 2 || destino.size() >= sizeof dir.sun_path) return;
  if (destino[0] != '/' && destino[0] != '@') return;
  std::memcpy(dir.sun_path, destino.data(), destino.size());
  if (destino[0] == '@') dir.sun_path[0] = '\0';
  const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  const auto largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + destino.size());
  sendto(s, estado.data(), estado.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&dir), largo);
  close(s);
#endif
}

// The body of the service; false when the server cannot start or its
// listener fails for good.
bool TrabajoServicio(TParada& parada) {
  TArranque arranque;
  const TConfiguracion& config = arranque.Config();
  EscribirLog("Modo servicio. Base de datos: " + config.BaseDatos +
              "  puerto: " + std::to_string(config.Puerto));

  if (!arranque.Iniciar()) {
    const std::string mensaje = "El servicio no pudo iniciar: " + arranque.Servidor().UltimoError();
    EscribirLog(mensaje);
    Notificar("STATUS=" + mensaje);
    return false;
  }
  TKardexServer& servidor = arranque.Servidor();
  Notificar("READY=1\nSTATUS=En ejecucion, puerto " + std::to_string(config.Puerto));

  // A listener that failed for good ends the service with an error, and
  // systemd starts it again.
  if (!parada.Esperar(servidor)) {
    const std::string mensaje =
        "El servicio termina con error para reiniciarse: " + servidor.UltimoError();
    EscribirLog(mensaje);
    Notificar("STATUS=" + mensaje);
    servidor.Detener();
    return false;
  }

  Notificar("STOPPING=1\nSTATUS=Deteniendo");
  servidor.Detener();
  EscribirLog("Servicio detenido");
  Notificar("STATUS=Detenido");
  return true;
}

}  // namespace

bool ArrancarComoServicio() {
  if (plataforma::VariableEntorno("NOTIFY_SOCKET").empty()) {
    Linea("Este parametro solo funciona cuando lo arranca el Administrador de servicios.");
    Linea("Error: " + std::to_string(kNoEsProcesoServicio));
    return false;
  }

  TParada parada;
  Notificar("STATUS=Iniciando");
  try {
    return TrabajoServicio(parada);
  } catch (const std::exception& e) {
    const std::string mensaje = std::string("Error no controlado en el servicio: ") + e.what();
    EscribirLog(mensaje);
    Notificar("STATUS=" + mensaje);
  } catch (...) {
    EscribirLog("Error no controlado en el servicio: error desconocido");
    Notificar("STATUS=Error no controlado en el servicio");
  }
  return false;
}

}  // namespace orvan
