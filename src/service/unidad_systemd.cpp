#include "service/unidad_systemd.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "foundation/config.h"
#include "platform/platform.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

// Names systemd takes in User=/Group= without any doubt; anything else is
// written as the number.
bool NombreSeguro(const char* nombre) {
  if (!nombre || !*nombre || *nombre == '-') return false;
  bool soloDigitos = true;
  for (const char* p = nombre; *p; ++p) {
    const char c = *p;
    const bool digito = c >= '0' && c <= '9';
    soloDigitos = soloDigitos && digito;
    if (!digito && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '_' && c != '-' &&
        c != '.') {
      return false;
    }
  }
  return !soloDigitos;
}

// A uid from SUDO_UID or PKEXEC_UID: decimal digits only.
bool LeerUid(const char* variable, uid_t& uid) {
  const std::string texto = plataforma::VariableEntorno(variable);
  if (texto.empty() || texto.size() > 10) return false;
  unsigned long long n = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFFFFFEull) return false;
  uid = static_cast<uid_t>(n);
  return true;
}

TCuenta CuentaDe(uid_t uid) {
  TCuenta cuenta;
  cuenta.uid = uid;
  cuenta.usuario = std::to_string(uid);
  cuenta.gid = uid == geteuid() ? getegid() : static_cast<gid_t>(uid);
  cuenta.home = "/";
  if (const passwd* pw = getpwuid(uid)) {
    if (NombreSeguro(pw->pw_name)) cuenta.usuario = pw->pw_name;
    cuenta.gid = pw->pw_gid;
    if (pw->pw_dir && *pw->pw_dir) cuenta.home = pw->pw_dir;
  }
  cuenta.grupo = std::to_string(cuenta.gid);
  if (const group* gr = getgrgid(cuenta.gid)) {
    if (NombreSeguro(gr->gr_name)) cuenta.grupo = gr->gr_name;
  }
  return cuenta;
}

void EscribirTodo(int fd, const std::string& texto) {
  size_t hecho = 0;
  while (hecho < texto.size()) {
    const ssize_t n = write(fd, texto.data() + hecho, texto.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    hecho += static_cast<size_t>(n);
  }
}

// Runs in the forked child: takes on the account and the unit's
// environment, then resolves the log path. Never returns.
[[noreturn]] void ResolverComoCuenta(int fd, const TCuenta& cuenta,
                                     const std::string& programData) {
  if (cuenta.uid != geteuid()) {
    const bool grupos = cuenta.usuario == std::to_string(cuenta.uid)
                            ? setgroups(0, nullptr) == 0
                            : initgroups(cuenta.usuario.c_str(), cuenta.gid) == 0;
    if (!grupos || setgid(cuenta.gid) != 0 || setuid(cuenta.uid) != 0) _exit(1);
  }
  setenv("HOME", cuenta.home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  if (programData.empty()) {
    unsetenv("ProgramData");
  } else {
    setenv("ProgramData", programData.c_str(), 1);
  }
  try {
    EscribirTodo(fd, RutaLog());
  } catch (...) {
    _exit(1);
  }
  _exit(0);
}

}  // namespace

TCuenta CuentaServicio() {
  if (geteuid() != 0) return CuentaDe(geteuid());
  uid_t uid = 0;
  if (LeerUid("SUDO_UID", uid) || LeerUid("PKEXEC_UID", uid)) return CuentaDe(uid);
  return CuentaDe(0);
}

bool RutaAptaParaSystemd(const std::string& ruta) {
  for (const char ch : ruta) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

std::string ComillasSystemd(const std::string& texto) {
  std::string r = "\"";
  for (const char ch : texto) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      r += '\\';
      r += ch;
    } else if (c == '%') {
      r += "%%";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      r += escape;
    } else {
      r += ch;
    }
  }
  return r + "\"";
}

std::string TextoUnidad(const std::string& programa, const TCuenta& cuenta,
                        const std::string& programData) {
  std::string t;
  t += "# Servidor HTTP local que emula proxy.php sobre kardex.db (KardexOrvan).\n";
  t += "[Unit]\n";
  t += "Description=OrvanServer (puente SQLite para KardexOrvan)\n";
  t += "\n";
  t += "[Service]\n";
  t += "Type=notify\n";
  t += "ExecStart=" + ComillasSystemd(programa) + " --service\n";
  // A listener that fails for good ends the process with an error: start it
  // again. The descriptor limit leaves room for the listener's whole
  // connection cap.
  t += "Restart=on-failure\n";
  t += "RestartSec=5\n";
  t += "LimitNOFILE=16384\n";
  t += "User=" + cuenta.usuario + "\n";
  t += "Group=" + cuenta.grupo + "\n";
  t += "Environment=" + ComillasSystemd("HOME=" + cuenta.home) + "\n";
  if (!programData.empty()) {
    t += "Environment=" + ComillasSystemd("ProgramData=" + programData) + "\n";
  }
  t += "\n";
  t += "[Install]\n";
  t += "WantedBy=multi-user.target\n";
  return t;
}

int EscribirUnidad(const std::string& ruta, const std::string& texto) {
  const fs::path destino(ruta);
  std::string plantilla =
      (destino.parent_path() / ("." + destino.filename().string() + ".XXXXXX")).string();
  std::vector<char> nombre(plantilla.begin(), plantilla.end());
  nombre.push_back('\0');
  const int fd = mkostemp(nombre.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  size_t hecho = 0;
  while (error == 0 && hecho < texto.size()) {
    const ssize_t n = write(fd, texto.data() + hecho, texto.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n > 0) hecho += static_cast<size_t>(n);
  }
  if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(nombre.data(), ruta.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(nombre.data());
    return error;
  }
  // The rename itself must survive a power cut too.
  const int carpeta = open(destino.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (carpeta >= 0) {
    fsync(carpeta);
    close(carpeta);
  }
  return 0;
}

std::string RutaLogServicio(const TCuenta& cuenta, const std::string& programData) {
  const std::string porDefecto =
      plataforma::ConSeparador(cuenta.home) + ".local/share/OrvanServer/orvanserver.log";
  int tubo[2];
  if (pipe2(tubo, O_CLOEXEC) != 0) return porDefecto;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(tubo[0]);
    close(tubo[1]);
    return porDefecto;
  }
  if (pid == 0) {
    close(tubo[0]);
    ResolverComoCuenta(tubo[1], cuenta, programData);
  }
  close(tubo[1]);
  std::string ruta;
  char buf[512];
  for (;;) {
    const ssize_t n = read(tubo[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ruta.append(buf, static_cast<size_t>(n));
  }
  close(tubo[0]);
  int estado = 0;
  while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0 || ruta.empty()) return porDefecto;
  return ruta;
}

}  // namespace orvan
