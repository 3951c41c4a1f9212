// The service on Linux: the systemd unit, asked about with `systemctl show`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "platform/servicio_identidad.h"

extern char** environ;

namespace orvan::plataforma {

namespace {

constexpr uint64_t kEsperaSystemctlMs = 5000;
constexpr int kPasoEsperaMs = 5;

std::string Valor(const std::string& linea, const std::string& clave) {
  if (linea.compare(0, clave.size(), clave) != 0) return {};
  std::string valor = linea.substr(clave.size());
  while (!valor.empty() && (valor.back() == '\r' || valor.back() == ' ')) valor.pop_back();
  return valor;
}

// Waits for `pid` until `limite` (TickMs); false when it is still running
// then.
bool EsperarFin(pid_t pid, uint64_t limite, int& estado) {
  for (;;) {
    const pid_t r = waitpid(pid, &estado, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) {  // reaped elsewhere: nothing left to wait for
      estado = 0;
      return true;
    }
    if (TickMs() >= limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPasoEsperaMs));
  }
}

}  // namespace

// `systemctl show` about the unit's two states, with /dev/null for its input
// and error output. A systemctl not on PATH, failing, or still running when
// the wait is over (it is then killed) gives no answer.
TEstadoServicio EstadoServicio() {
  const std::string unidad = NombreUnidad();
  const char* const argv[] = {
      "systemctl",  "show", unidad.c_str(), "--property=LoadState", "--property=ActiveState",
      "--no-pager", nullptr};
  int tubo[2] = {-1, -1};
  if (pipe2(tubo, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error =
      posix_spawnp(&pid, "systemctl", &acciones, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&acciones);
  close(tubo[1]);
  if (error != 0) {
    close(tubo[0]);
    return {};
  }

  const uint64_t limite = TickMs() + kEsperaSystemctlMs;
  std::string salida;
  for (;;) {
    const uint64_t ahora = TickMs();
    if (ahora >= limite) break;
    pollfd sondeo{tubo[0], POLLIN, 0};
    const int listo = poll(&sondeo, 1, static_cast<int>(limite - ahora));
    if (listo < 0 && errno == EINTR) continue;
    if (listo <= 0) break;
    char bloque[512];
    const ssize_t n = read(tubo[0], bloque, sizeof bloque);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of its output (or an error)
    salida.append(bloque, static_cast<size_t>(n));
  }
  close(tubo[0]);

  int estado = 0;
  if (!EsperarFin(pid, limite, estado)) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    return {};
  }
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return {};
  return LeerEstadoServicio(salida);
}

TEstadoServicio LeerEstadoServicio(const std::string& salida) {
  std::string carga;
  std::string actividad;
  std::istringstream lineas(salida);
  std::string linea;
  while (std::getline(lineas, linea)) {
    if (carga.empty()) carga = Valor(linea, "LoadState=");
    if (actividad.empty()) actividad = Valor(linea, "ActiveState=");
  }
  TEstadoServicio estado;
  estado.instalado = !carga.empty() && carga != "not-found";
  estado.enMarcha = estado.instalado && (actividad == "active" || actividad == "reloading");
  return estado;
}

}  // namespace orvan::plataforma
