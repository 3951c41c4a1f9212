// Running orvanservicio as a child process for the service tests: a chosen
// environment, standard output and error kept apart, the exit code.
//
// Thread rule: the test's thread. Every wait is bounded; a child that
// overstays is killed and reported with code -1.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace orvan::prueba {

struct TEjecucion {
  std::string salida;   // standard output
  std::string errores;  // standard error
  int codigo = -1;      // exit code; -1 when killed or timed out
};

// The current environment without `quitar`, with `poner` set on top.
class TEntorno {
 public:
  TEntorno() {
    for (char** e = environ; *e; ++e) {
      const std::string par = *e;
      const auto igual = par.find('=');
      if (igual != std::string::npos) valores_[par.substr(0, igual)] = par.substr(igual + 1);
    }
    // Variables that would change what the program does, whoever runs the tests.
    for (const char* v : {"NOTIFY_SOCKET", "SUDO_UID", "PKEXEC_UID", "ProgramData",
                          "ORVAN_SYSTEMD_DIR", "ORVAN_PAUSA_MS", "XDG_DATA_HOME"}) {
      valores_.erase(v);
    }
  }
  TEntorno& Poner(const std::string& nombre, const std::string& valor) {
    valores_[nombre] = valor;
    return *this;
  }
  TEntorno& Quitar(const std::string& nombre) {
    valores_.erase(nombre);
    return *this;
  }
  std::string Valor(const std::string& nombre) const {
    auto it = valores_.find(nombre);
    return it == valores_.end() ? "" : it->second;
  }
  std::vector<std::string> Lista() const {
    std::vector<std::string> lista;
    for (const auto& [k, v] : valores_) lista.push_back(k + "=" + v);
    return lista;
  }

 private:
  std::map<std::string, std::string> valores_;
};

// A started child whose output goes to two files in `carpeta`; with
// `descriptores` > 0 the child runs with that soft and hard limit on open
// descriptors.
class TProceso {
 public:
  TProceso(const std::vector<std::string>& argv, const TEntorno& entorno,
           const std::string& carpeta, rlim_t descriptores = 0)
      : rutaSalida_(carpeta + "/stdout.txt"), rutaErrores_(carpeta + "/stderr.txt") {
    std::vector<std::string> env = entorno.Lista();
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    const int out = open(rutaSalida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(rutaErrores_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      const int nulo = open("/dev/null", O_RDONLY);
      dup2(nulo, STDIN_FILENO);
      sigset_t vacio;
      sigemptyset(&vacio);
      sigprocmask(SIG_SETMASK, &vacio, nullptr);
      if (descriptores > 0) {
        const rlimit limite{descriptores, descriptores};
        if (setrlimit(RLIMIT_NOFILE, &limite) != 0) _exit(126);
      }
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
    close(out);
    close(err);
  }
  ~TProceso() {
    if (pid_ > 0 && !terminado_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  void Senal(int senal) {
    if (pid_ > 0 && !terminado_) kill(pid_, senal);
  }

  // Waits at most `segundos` for the end; then kills the child.
  TEjecucion Esperar(int segundos = 30) {
    TEjecucion r;
    int estado = 0;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    while (pid_ > 0 && !terminado_) {
      const pid_t p = waitpid(pid_, &estado, WNOHANG);
      if (p == pid_ || (p < 0 && errno != EINTR)) {
        terminado_ = true;
        if (p == pid_ && WIFEXITED(estado)) r.codigo = WEXITSTATUS(estado);
        break;
      }
      if (std::chrono::steady_clock::now() > limite) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        terminado_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.salida = LeerArchivo(rutaSalida_);
    r.errores = LeerArchivo(rutaErrores_);
    return r;
  }

 private:
  std::string rutaSalida_;
  std::string rutaErrores_;
  pid_t pid_ = -1;
  bool terminado_ = false;
};

// Runs to the end (at most `segundos`).
inline TEjecucion Ejecutar(const std::vector<std::string>& argv, const TEntorno& entorno,
                           const std::string& carpeta, int segundos = 60) {
  TProceso p(argv, entorno, carpeta);
  return p.Esperar(segundos);
}

// Breaks the listening socket that process `pid` holds on `puerto`, as a
// failing network stack would: a copy of its descriptor, taken with
// pidfd_getfd, is shut down, and every later accept on it fails. False when
// this system does not let one process take another's descriptors.
inline bool RomperEscucha(pid_t pid, uint16_t puerto) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  bool hecho = false;
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string nombre = e.path().filename().string();
    if (nombre.empty() || nombre.find_first_not_of("0123456789") != std::string::npos) continue;
    const int fd = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, std::stoi(nombre), 0));
    if (fd < 0) continue;
    sockaddr_in dir{};
    socklen_t largo = sizeof dir;
    int escucha = 0;
    socklen_t largoEscucha = sizeof escucha;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&dir), &largo) == 0 &&
        dir.sin_family == AF_INET && ntohs(dir.sin_port) == puerto &&
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &escucha, &largoEscucha) == 0 && escucha) {
      hecho = shutdown(fd, SHUT_RDWR) == 0;
    }
    close(fd);
    if (hecho) break;
  }
  close(pidfd);
  return hecho;
#else
  (void)pid;
  (void)puerto;
  return false;
#endif
}

// The built program, with symbolic links resolved, as it sees itself.
inline std::string Programa() { return std::filesystem::canonical(ORVAN_SERVICIO_EXE).string(); }

}  // namespace orvan::prueba
