// What differs by operating system, behind one interface.
//
// platform_posix.cpp implements it for Linux and platform_windows.cpp for
// Windows; the build compiles one of them. The system service's name and
// state are in servicio_identidad.h, built the same way. Outside this layer
// OS headers such as <windows.h>, <signal.h> or <sys/types.h> appear only in
// files the build chooses per system: the per-OS halves of the service host
// (src/service/*_systemd.{h,cpp}, *_posix.cpp, *_windows.cpp) and of the
// window (its Win32 view in win32/, the Windows half of the desktop among
// it). No file tests _WIN32.
//
// Thread rule: every function may be called from any thread. None throws,
// except where noted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::plataforma {

// Folder of the running program file, without a trailing separator.
std::string CarpetaPrograma();

// Value of an environment variable; empty when unset.
std::string VariableEntorno(const char* nombre);

// Base folder used when the ProgramData variable is unset or blank
// ("/var/lib" on Linux, "C:\ProgramData" on Windows).
std::string ProgramDataPorDefecto();

// Per-user folder for our data when the shared one cannot be created and the
// program's own folder is not writable (installed programs on Linux).
std::string CarpetaDatosUsuario();

// Appends the OS path separator when missing.
std::string ConSeparador(const std::string& carpeta);

// Dynamic libraries. Handles are opaque; null means failure.
void* CargarBiblioteca(const std::string& nombre);
void* BuscarSimbolo(void* biblioteca, const char* nombre);
void LiberarBiblioteca(void* biblioteca);

// The SQLite library candidates in the order they are tried: the one beside
// the program first, then the system's own copies. The first candidate is a
// full path that is only tried when the file exists; the rest are bare names
// handed to the system loader. Their file names, in this order, also make
// the message when none loads ("No se encontró sqlite3.dll ni
// winsqlite3.dll" on Windows).
std::vector<std::string> CandidatosSqlite();

// One network adapter as the system lists it.
struct TAdaptador {
  bool loopback = false;
  std::vector<std::string> direcciones;  // IPv4, dotted decimal
};
// Adapters in the order the system lists them. Empty on any failure.
std::vector<TAdaptador> ListarAdaptadores();

// True when a TCP listener can be bound to 0.0.0.0:puerto, with
// SO_REUSEADDR as the real listener sets it (the probe's own backlog, 10,
// matters to nobody: it is closed at once).
bool ProbarPuerto(uint16_t puerto);

// Milliseconds of a monotonic clock.
uint64_t TickMs();

// Free bytes available to this user on the volume holding `ruta`;
// nullopt when it cannot be read.
std::optional<uint64_t> EspacioLibre(const std::string& ruta);

// Local calendar time of `momento` (thread-safe); false when it cannot be
// converted.
bool HoraLocal(std::time_t momento, std::tm& local);

// Offset of local time from UTC at `momento`, in seconds east of Greenwich.
int64_t DesfaseUtc(std::time_t momento);

// What names one file on its volume, whatever path leads to it: device and
// inode on Linux; volume serial number and file index on Windows. Two paths
// with the same identity name the same file; a file renamed over a path
// gives that path a new identity.
struct TIdentidadArchivo {
  uint64_t volumen = 0;
  uint64_t archivo = 0;
  bool operator==(const TIdentidadArchivo&) const = default;
};
// The identity of the file `ruta` names now (links followed); nullopt when
// there is none or it cannot be read. Asking never stands in the way of
// another program that opens, moves or replaces the file.
std::optional<TIdentidadArchivo> IdentidadArchivo(const std::string& ruta);

// Replaces `destino` with `origen` in one step, the data written through to
// disk (rename on Linux; MoveFileExW with replace and write-through on
// Windows). 0 on success, else the system's error code.
int ReemplazarArchivo(const std::string& origen, const std::string& destino);

// Socket options for a listening socket before bind: SO_REUSEADDR on Linux
// (restarts while old connections linger in TIME_WAIT); on Windows, where
// SO_REUSEADDR would let another program take over a port in use,
// SO_EXCLUSIVEADDRUSE instead. `socket` is the native handle.
void PrepararEscucha(std::uintptr_t socket);

// Raises the soft limit on open descriptors to the hard limit (Linux; later
// calls change nothing) and returns the soft limit then in force. 0 where
// sockets count against no such limit (Windows) or it cannot be read.
uint64_t ElevarLimiteDescriptores();

// Makes UTF-8 the process code page and the console output encoding
// (a no-op where UTF-8 is already the norm).
void FijarUtf8Consola();

// Process-wide allocator settings for a server that builds large answers on
// many threads: big buffers come straight from the OS and go back to it when
// freed, instead of piling up in per-thread heaps, while the heap keeps a few
// MiB of free space rather than shrinking and regrowing around each request.
// Call once at start.
void AjustarMemoria();

// True when this process may create files in `carpeta`.
bool CarpetaEscribible(const std::string& carpeta);

// Restricts a file to its owner (read and write). Best effort.
void SoloPropietario(const std::string& ruta);
// True when `ruta` is a regular file whose mode lets its group or others in
// (any of read, write or execute) on Linux; always false on Windows, where
// files carry access lists instead.
bool AbiertoAOtros(const std::string& ruta);

// Creates a new file and opens it for writing ("wb"); the caller closes it.
// Null (errno set) when anything already has that name, a symbolic link
// included: the file is never one someone else prepared, and nothing is
// written through a link. On Linux it is readable and writable by its owner
// only from the start (mode 0600); on Windows it takes the folder's rights.
std::FILE* CrearArchivoPrivado(const std::string& utf8);

// A file kept open for appending, such as the log. Other processes may
// append to the same file, rename it away or delete it while it is open: on
// Windows the handle shares reading, writing and deletion, so none of that
// fails because of it. Opening never follows a symbolic link (Linux) and
// creates a missing file for its owner only (mode 0600 on Linux).
//
// Thread rule: one owner, which serialises its calls.
class TArchivoAnexo {
 public:
  TArchivoAnexo() = default;
  ~TArchivoAnexo() { Cerrar(); }
  TArchivoAnexo(const TArchivoAnexo&) = delete;
  TArchivoAnexo& operator=(const TArchivoAnexo&) = delete;

  bool Abrir(const std::string& utf8);
  void Cerrar();
  bool Abierto() const { return manejador_ != kCerrado; }
  // Appends all of `bytes` at the end of the file, whoever else appends.
  bool Anexar(std::string_view bytes);
  // Size of the open file now.
  std::optional<uint64_t> Tamano() const;
  // True when `utf8` still names the open file (it was not renamed away,
  // deleted or replaced since it was opened).
  bool EsLaRuta(const std::string& utf8) const;

 private:
  static constexpr intptr_t kCerrado = -1;
  intptr_t manejador_ = kCerrado;  // a descriptor on Linux, a HANDLE on Windows
};

// Creates a folder with its missing parents. On Linux every folder created
// here is for its owner only (0700); existing folders keep their modes, and
// Windows folders their inherited rights. True when the folder exists
// afterwards.
bool CrearCarpetaPrivada(const std::string& utf8);

// This machine's names as the system reports them (the host name; on
// Windows also the DNS host name). Empty when none can be read.
std::vector<std::string> NombresEquipo();

// Paths travel through the program as UTF-8 text. These convert between that
// text and std::filesystem::path without going through the narrow code page
// (which on Windows is not UTF-8), so names with accents survive.
inline std::filesystem::path Ruta(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string TextoRuta(const std::filesystem::path& ruta) {
  const std::u8string u8 = ruta.u8string();
  return std::string(u8.begin(), u8.end());
}

// std::fopen for a UTF-8 path (wide-character open on Windows).
std::FILE* AbrirArchivo(const std::string& utf8, const char* modo);

// Separators of the user's regional settings, read without changing the
// process locale (Linux: the locale the environment names; Windows: the
// user's default locale). With nothing to read: "," grouping, "." decimals,
// "/" between date parts and ":" between time parts. Never the same text for
// grouping and decimals.
struct TFormatoRegional {
  std::string miles = ",";
  std::string decimal = ".";
  char fecha = '/';
  char hora = ':';
};
TFormatoRegional FormatoRegional();

}  // namespace orvan::plataforma
