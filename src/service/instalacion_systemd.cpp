#include "service/instalacion.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config.h"
#include "platform/platform.h"
#include "platform/servicio_identidad.h"
#include "service/unidad_systemd.h"
#include "service/consola.h"

extern char** environ;

namespace orvan {

namespace {

constexpr int kPausaInstalar = 2500;
constexpr int kPausaDesinstalar = 1500;
constexpr int kIntervaloSondeo = 250;

bool EsDetenido(const std::string& estado) { return estado == "inactive" || estado == "failed"; }

// The service manager as this program sees it: the unit folder and the
// systemctl program. Abrir plays the part of opening the manager with full
// rights: both must be usable.
class TAdministrador {
 public:
  // 0 when the unit folder is a writable folder and systemctl is on PATH;
  // else the errno (EACCES without rights to the folder, ENOENT when there
  // is no systemctl).
  int Abrir() {
    std::string carpeta = Recortar(plataforma::VariableEntorno("ORVAN_SYSTEMD_DIR"));
    if (carpeta.empty()) carpeta = "/etc/systemd/system";
    struct stat st {};
    if (stat(carpeta.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (faccessat(AT_FDCWD, carpeta.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    unidad_ = plataforma::ConSeparador(carpeta) + plataforma::NombreUnidad();
    systemctl_ = BuscarEnPath("systemctl");
    return systemctl_.empty() ? ENOENT : 0;
  }

  const std::string& Unidad() const { return unidad_; }

  // Runs systemctl with `argumentos`; its exit status (errno when it could
  // not be started, 128 + signal when killed). With `salida`, collects what
  // it prints on standard output.
  int Systemctl(const std::vector<std::string>& argumentos, std::string* salida = nullptr) const {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(systemctl_.c_str()));
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int tubo[2] = {-1, -1};
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    if (salida) {
      if (pipe2(tubo, O_CLOEXEC) != 0) {
        posix_spawn_file_actions_destroy(&acciones);
        return errno;
      }
      posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    }
    std::cout << std::flush;
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, systemctl_.c_str(), &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    if (salida) {
      close(tubo[1]);
      if (error == 0) LeerHastaFin(tubo[0], *salida);
      close(tubo[0]);
    }
    if (error != 0) return error;
    int estado = 0;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(estado)) return WEXITSTATUS(estado);
    return WIFSIGNALED(estado) ? 128 + WTERMSIG(estado) : 1;
  }

  // The unit's active state ("active", "inactive", "failed",
  // "deactivating"...); nullopt when it cannot be read.
  std::optional<std::string> Estado() const {
    std::string salida;
    Systemctl({"is-active", plataforma::NombreUnidad()}, &salida);
    const auto fin = salida.find_first_of("\r\n");
    salida = Recortar(salida.substr(0, fin));
    if (salida.empty()) return std::nullopt;
    return salida;
  }

 private:
  static std::string BuscarEnPath(const std::string& programa) {
    std::string ruta = plataforma::VariableEntorno("PATH");
    if (ruta.empty()) ruta = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    size_t inicio = 0;
    while (inicio <= ruta.size()) {
      size_t fin = ruta.find(':', inicio);
      if (fin == std::string::npos) fin = ruta.size();
      const std::string carpeta = ruta.substr(inicio, fin - inicio);
      inicio = fin + 1;
      if (carpeta.empty()) continue;
      const std::string candidato = plataforma::ConSeparador(carpeta) + programa;
      struct stat st {};
      if (stat(candidato.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidato.c_str(), X_OK) == 0) {
        return candidato;
      }
    }
    return "";
  }

  static void LeerHastaFin(int fd, std::string& destino) {
    char buf[512];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      destino.append(buf, static_cast<size_t>(n));
    }
  }

  std::string unidad_;
  std::string systemctl_;
};

// Polls every 250 ms, at most `veces` times, until the service is stopped;
// with `hastaIlegible` an unreadable state also ends the wait.
void EsperarDetenido(const TAdministrador& adm, int veces, bool hastaIlegible) {
  for (int i = 0; i < veces; ++i) {
    const auto estado = adm.Estado();
    if (estado ? EsDetenido(*estado) : hastaIlegible) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kIntervaloSondeo));
  }
}

void LineaSinAdministrador(int error) {
  Linea("No se pudo abrir el Administrador de servicios (error " + std::to_string(error) +
        "). Ejecute como administrador.");
}

// Writes the unit, reloads systemd and enables the unit; 0 or the error
// (EINVAL for a program path systemd would refuse).
int RegistrarUnidad(const TAdministrador& adm, const std::string& programa,
                    const std::string& texto) {
  if (!RutaAptaParaSystemd(programa)) return EINVAL;
  if (const int e = EscribirUnidad(adm.Unidad(), texto); e != 0) return e;
  if (const int c = adm.Systemctl({"daemon-reload"}); c != 0) return c;
  return adm.Systemctl({"--quiet", "enable", plataforma::NombreUnidad()});
}

// The path update of an installed unit; a running service is stopped so
// the new path takes effect at its next start.
void ActualizarUnidad(const TAdministrador& adm, const std::string& programa,
                      const std::string& texto, const std::string& comando) {
  if (const int e = RegistrarUnidad(adm, programa, texto); e != 0) {
    Linea("El servicio ya estaba instalado, pero no se pudo actualizar la ruta (error " +
          std::to_string(e) + ").");
    return;
  }
  Linea("El servicio ya estaba instalado; ruta actualizada a " + comando);
  const auto estado = adm.Estado();
  if (!estado || EsDetenido(*estado)) return;
  adm.Systemctl({"--no-block", "stop", plataforma::NombreUnidad()});
  EsperarDetenido(adm, 40, true);
  Linea("Se detuvo el servicio para aplicar la nueva ruta.");
}

void Arrancar(const TAdministrador& adm) {
  const auto estado = adm.Estado();
  if (estado && (*estado == "active" || *estado == "reloading")) {
    Linea("El servicio ya estaba en ejecucion.");
    return;
  }
  const int c = adm.Systemctl({"start", plataforma::NombreUnidad()});
  if (c == 0) {
    Linea("Servicio instalado y en ejecucion.");
  } else {
    Linea("Servicio instalado, pero no arranco (error " + std::to_string(c) + "). Revise el log.");
  }
}

}  // namespace

bool InstalarServicio(bool arrancar) {
  const std::string ruta =
      plataforma::ConSeparador(plataforma::CarpetaPrograma()) + "orvanservicio";
  struct stat st {};
  if (stat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Linea("No se encontro " + ruta);
    return false;
  }
  const std::string comando = "\"" + ruta + "\" --service";

  TAdministrador adm;
  if (const int e = adm.Abrir(); e != 0) {
    LineaSinAdministrador(e);
    return false;
  }

  const TCuenta cuenta = CuentaServicio();
  const std::string programData = Recortar(plataforma::VariableEntorno("ProgramData"));
  const std::string texto = TextoUnidad(ruta, cuenta, programData);

  if (lstat(adm.Unidad().c_str(), &st) != 0) {
    if (const int e = errno; e != ENOENT) {
      Linea("No se pudo crear el servicio (error " + std::to_string(e) + ").");
      return false;
    }
    if (const int e = RegistrarUnidad(adm, ruta, texto); e != 0) {
      unlink(adm.Unidad().c_str());  // leave nothing half registered
      Linea("No se pudo crear el servicio (error " + std::to_string(e) + ").");
      return false;
    }
  } else if (S_ISDIR(st.st_mode)) {
    Linea("El servicio ya existe pero no se pudo abrir (error " + std::to_string(EISDIR) + ").");
    return false;
  } else {
    ActualizarUnidad(adm, ruta, texto, comando);
  }

  if (arrancar) {
    Arrancar(adm);
  } else {
    Linea("Servicio registrado con arranque automatico (sin iniciarlo).");
  }
  Linea("Registro: " + RutaLogServicio(cuenta, programData));
  PausaConsola(kPausaInstalar);
  return true;
}

bool DesinstalarServicio() {
  TAdministrador adm;
  if (const int e = adm.Abrir(); e != 0) {
    LineaSinAdministrador(e);
    return false;
  }
  struct stat st {};
  if (lstat(adm.Unidad().c_str(), &st) != 0) {
    const int e = errno;
    if (e == ENOENT) {
      Linea("El servicio no esta instalado.");
      return true;
    }
    Linea("No se pudo abrir el servicio (error " + std::to_string(e) + ").");
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    Linea("No se pudo abrir el servicio (error " + std::to_string(EISDIR) + ").");
    return false;
  }

  if (adm.Systemctl({"--no-block", "stop", plataforma::NombreUnidad()}) == 0) {
    EsperarDetenido(adm, 20, false);
  }
  int error = adm.Systemctl({"--quiet", "disable", plataforma::NombreUnidad()});
  if (error == 0 && unlink(adm.Unidad().c_str()) != 0) error = errno;
  if (error == 0) error = adm.Systemctl({"daemon-reload"});
  const bool resultado = error == 0;
  if (resultado) {
    Linea("Servicio detenido y eliminado.");
  } else {
    Linea("No se pudo eliminar el servicio (error " + std::to_string(error) + ").");
  }
  PausaConsola(kPausaDesinstalar);
  return resultado;
}

}  // namespace orvan
