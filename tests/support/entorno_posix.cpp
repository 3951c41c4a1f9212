// Linux half of the tests' OS services.
#include "support/entorno.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

extern char** environ;

namespace orvan::entorno {

namespace {

// TZ as the process started, read before any test changes it.
const std::optional<std::string> kZonaInicial = [] {
  const char* tz = std::getenv("TZ");
  return tz ? std::optional<std::string>(tz) : std::nullopt;
}();

}  // namespace

void FijarVariable(const char* nombre, const char* valor) {
  if (valor) {
    setenv(nombre, valor, 1);
  } else {
    unsetenv(nombre);
  }
}

bool UsarZonaHoraria(const char* zona) {
  setenv("TZ", zona, 1);
  tzset();
  return true;
}

void RestaurarZonaHoraria() {
  FijarVariable("TZ", kZonaInicial ? kZonaInicial->c_str() : nullptr);
  tzset();
}

std::string LocaleEspanol() { return "es_ES.UTF-8"; }

bool HayLocalesCpp() { return true; }

bool FormatoRegionalSigueEntorno() { return true; }

bool SoloPropietarioPuede(const std::string& ruta) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::perms permisos = fs::status(ruta, ec).permissions() & fs::perms::mask;
  return !ec && permisos == (fs::perms::owner_read | fs::perms::owner_write);
}

bool PermisosVisibles() { return true; }

std::optional<std::string> ComoUsuarioSinPrivilegios(const std::function<std::string()>& tarea) {
  if (geteuid() != 0) return std::nullopt;  // only root may switch users
  int tubo[2];
  if (pipe(tubo) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(tubo[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const std::string r = tarea();
    if (write(tubo[1], r.data(), r.size()) < 0) _exit(3);
    _exit(0);
  }
  close(tubo[1]);
  std::string leido;
  char buf[512];
  ssize_t n;
  while ((n = read(tubo[0], buf, sizeof buf)) > 0) leido.append(buf, static_cast<size_t>(n));
  close(tubo[0]);
  int estado = 0;
  waitpid(pid, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return "(child failed)";
  return leido;
}

bool FijarHoraModificacion(const std::string& ruta, std::chrono::system_clock::time_point hora) {
  std::error_code ec;
  std::filesystem::last_write_time(ruta, std::chrono::file_clock::from_sys(hora), ec);
  return !ec;
}

std::string SaltoDeLinea() { return "\n"; }

std::string ProgramaActual() { return std::filesystem::canonical("/proc/self/exe").string(); }

struct TProceso::Estado {
  pid_t pid = -1;
};

TProceso::TProceso(const std::string& programa, const std::vector<std::string>& argumentos,
                   const std::vector<std::pair<std::string, std::string>>& variables)
    : estado_(std::make_unique<Estado>()) {
  std::vector<std::string> entorno;
  for (char** v = environ; *v; ++v) entorno.emplace_back(*v);
  for (const auto& [nombre, valor] : variables) entorno.push_back(nombre + "=" + valor);
  std::vector<char*> envp;
  for (std::string& v : entorno) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{programa};
  args.insert(args.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&estado_->pid, programa.c_str(), &acciones, nullptr, argv.data(),
                  envp.data()) != 0) {
    estado_->pid = -1;
  }
  posix_spawn_file_actions_destroy(&acciones);
}

TProceso::~TProceso() { Esperar(); }

bool TProceso::iniciado() const { return estado_->pid > 0; }

int TProceso::Esperar() {
  if (estado_->pid <= 0) return -1;
  int estado = 0;
  const pid_t pid = estado_->pid;
  estado_->pid = -1;
  if (waitpid(pid, &estado, 0) != pid || !WIFEXITED(estado)) return -1;
  return WEXITSTATUS(estado);
}

std::string Python() {
  static const std::string python = [] {
    int codigo = -1;
    Ejecutar("python3 --version" + SinSalida(), &codigo);
    return codigo == 0 ? std::string("python3") : std::string();
  }();
  return python;
}

std::string Citar(const std::string& texto) {
  std::string s = "'";
  for (char c : texto) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

std::string Ejecutar(const std::string& orden, int* codigo) {
  std::string salida;
  std::FILE* p = popen(orden.c_str(), "r");
  if (p == nullptr) {
    if (codigo) *codigo = -1;
    return salida;
  }
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) salida += buf;
  const int estado = pclose(p);
  if (codigo) *codigo = (estado != -1 && WIFEXITED(estado)) ? WEXITSTATUS(estado) : -1;
  return salida;
}

std::string SinSalida() { return " >/dev/null 2>&1"; }

}  // namespace orvan::entorno
