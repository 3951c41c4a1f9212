// Operating-system services the tests need beyond the platform layer:
// environment variables, the process's time zone and C locale, child
// processes and outside tools. entorno_posix.cpp and entorno_windows.cpp
// implement it; the build compiles the one for its system, so tests never
// test the system themselves.
//
// Thread rule: environment, zone and locale changes affect the whole process;
// call them from the test's thread while no other thread reads them.
#pragma once

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::entorno {

// Sets an environment variable of this process, or removes it when `valor`
// is null. Windows cannot hold an empty value: "" removes it there too.
void FijarVariable(const char* nombre, const char* valor);

// Sets an environment variable for one scope and puts back what it held
// (or removes it) afterwards.
class VariableTemporal {
 public:
  VariableTemporal(const char* nombre, const std::string& valor) : nombre_(nombre) {
    if (const char* previo = std::getenv(nombre)) previo_ = previo;
    FijarVariable(nombre, valor.c_str());
  }
  ~VariableTemporal() { FijarVariable(nombre_, previo_ ? previo_->c_str() : nullptr); }
  VariableTemporal(const VariableTemporal&) = delete;
  VariableTemporal& operator=(const VariableTemporal&) = delete;

 private:
  const char* nombre_;
  std::optional<std::string> previo_;
};

// Makes `zona` ("UTC", "Europe/Madrid", "Asia/Kolkata") the zone of local
// time in this process (TZ on Linux). False when this process cannot: on
// Windows local time is the system's zone, so it is true only when that
// already is the zone asked for.
bool UsarZonaHoraria(const char* zona);

// The zone as the process started (TZ and the run-time's view of it).
void RestaurarZonaHoraria();

// Name of the Spanish (Spain) C locale for setlocale ("es_ES.UTF-8";
// "Spanish_Spain.1252" on Windows), whose decimal separator is a comma.
std::string LocaleEspanol();

// True when std::locale has named locales beyond "C" (MinGW's C++ library
// has only "C", so a Spanish global C++ locale cannot be tried there).
bool HayLocalesCpp();

// The Spanish locale for one scope: the C locale and, where the system has
// named C++ locales, the global C++ locale too; both put back afterwards.
class LocaleEspanolTemporal {
 public:
  LocaleEspanolTemporal() : c_(std::setlocale(LC_ALL, nullptr)) {
    activo_ = std::setlocale(LC_ALL, LocaleEspanol().c_str()) != nullptr;
    if (activo_ && HayLocalesCpp()) std::locale::global(std::locale(LocaleEspanol()));
  }
  ~LocaleEspanolTemporal() {
    std::locale::global(cpp_);
    std::setlocale(LC_ALL, c_.c_str());
  }
  LocaleEspanolTemporal(const LocaleEspanolTemporal&) = delete;
  LocaleEspanolTemporal& operator=(const LocaleEspanolTemporal&) = delete;

  // False when the system has no Spanish C locale.
  bool activo() const { return activo_; }

 private:
  const std::string c_;
  const std::locale cpp_;
  bool activo_ = false;
};

// True when the regional number format follows the LANG / LC_* variables
// (Linux); false when it comes from the user's settings (Windows).
bool FormatoRegionalSigueEntorno();

// True when only the file's owner (and, on Windows, the system and the
// administrators) may open `ruta`: mode 0600 on Linux; a protected ACL with
// nobody else in it on Windows.
bool SoloPropietarioPuede(const std::string& ruta);

// True when this system keeps a file's access rights as set and reports them
// back (Wine accepts Windows ACLs but keeps none), so SoloPropietarioPuede
// tells something.
bool PermisosVisibles();

// Runs `tarea` in a child process as an unprivileged user (nobody) and
// returns what it returned; nullopt when this process cannot do that (it is
// not root, or the system has no such switch for a child).
std::optional<std::string> ComoUsuarioSinPrivilegios(const std::function<std::string()>& tarea);

// Sets the last-write time of a file or folder (std::filesystem cannot set
// a folder's on Windows). False when it could not.
bool FijarHoraModificacion(const std::string& ruta, std::chrono::system_clock::time_point hora);

// The line end of this system's text files: "\n", or "\r\n" on Windows.
std::string SaltoDeLinea();

// Full path of the running program.
std::string ProgramaActual();

// A child process started from a program file with its arguments (no shell
// in between) and extra environment variables on top of ours. Its standard
// output is discarded. The destructor waits for it.
class TProceso {
 public:
  TProceso(const std::string& programa, const std::vector<std::string>& argumentos,
           const std::vector<std::pair<std::string, std::string>>& variables = {});
  ~TProceso();
  TProceso(const TProceso&) = delete;
  TProceso& operator=(const TProceso&) = delete;

  // False when it could not be started.
  bool iniciado() const;
  // Waits for it to end; its exit code, or -1 when it did not start or was
  // killed.
  int Esperar();

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

// Python 3 as a command this system's shell runs ("python3"), or "" when
// there is none (as for a Windows program under Wine).
std::string Python();

// One shell word for any text, quoted for this system's shell.
std::string Citar(const std::string& texto);

// Runs `orden` through the system's shell and returns what it wrote to its
// standard output; `codigo` (when given) receives its exit status.
std::string Ejecutar(const std::string& orden, int* codigo = nullptr);

// Shell redirection that throws away a command's output and errors.
std::string SinSalida();

}  // namespace orvan::entorno
