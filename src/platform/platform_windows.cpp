// Windows implementation of the platform layer. Text crosses this boundary as
// UTF-8; every Windows call here is the wide-character (W) form.
#include "platform/platform.h"

// Winsock before windows.h (which would otherwise pull in the old winsock.h).
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "platform/texto_windows.h"

namespace orvan::plataforma {

namespace {

std::string Estrecho(const wchar_t* w, size_t largo) {
  if (largo == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(largo), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(largo), s.data(), n, nullptr, nullptr);
  return s;
}

// Winsock must be started once per process before any socket call.
void IniciarWinsock() {
  static std::once_flag una;
  std::call_once(una, [] {
    WSADATA datos;
    WSAStartup(MAKEWORD(2, 2), &datos);
  });
}

}  // namespace

std::wstring Ancho(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Estrecho(const std::wstring& w) { return Estrecho(w.data(), w.size()); }

std::string MensajeSistema(unsigned long codigo) {
  wchar_t* texto = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring mensaje;
  if (n > 0 && texto) mensaje.assign(texto, n);
  if (texto) LocalFree(texto);
  while (!mensaje.empty() &&
         (mensaje.back() == L'\r' || mensaje.back() == L'\n' || mensaje.back() == L' ')) {
    mensaje.pop_back();
  }
  if (mensaje.empty()) return "Error " + std::to_string(codigo);
  return Estrecho(mensaje);
}

std::string CarpetaPrograma() {
  std::wstring ruta(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
    if (n == 0) return ".";
    if (n < ruta.size()) {
      ruta.resize(n);
      break;
    }
    ruta.resize(ruta.size() * 2);  // truncated: long path
  }
  const size_t corte = ruta.find_last_of(L"\\/");
  if (corte == std::wstring::npos) return ".";
  return Estrecho(ruta.substr(0, corte));
}

std::string VariableEntorno(const char* nombre) {
  const std::wstring clave = Ancho(nombre);
  const DWORD n = GetEnvironmentVariableW(clave.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring valor(n, L'\0');
  const DWORD escrito = GetEnvironmentVariableW(clave.c_str(), valor.data(), n);
  if (escrito == 0 || escrito >= n) return {};
  valor.resize(escrito);
  return Estrecho(valor);
}

std::string ProgramDataPorDefecto() { return "C:\\ProgramData"; }

// Windows keeps the data beside the program when the shared folder cannot be
// created.
std::string CarpetaDatosUsuario() { return CarpetaPrograma(); }

std::string ConSeparador(const std::string& carpeta) {
  if (!carpeta.empty() && (carpeta.back() == '\\' || carpeta.back() == '/')) return carpeta;
  return carpeta + "\\";
}

void* CargarBiblioteca(const std::string& nombre) {
  // Bare names must not be looked up in the current folder (a planted DLL
  // would run inside the service); the program's folder, the system folders
  // and PATH are still searched, in Windows' usual order.
  static std::once_flag una;
  std::call_once(una, [] { SetDllDirectoryW(L""); });
  return reinterpret_cast<void*>(LoadLibraryW(Ancho(nombre).c_str()));
}

void* BuscarSimbolo(void* biblioteca, const char* nombre) {
  if (!biblioteca) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(biblioteca), nombre));
}

void LiberarBiblioteca(void* biblioteca) {
  if (biblioteca) FreeLibrary(static_cast<HMODULE>(biblioteca));
}

std::vector<std::string> CandidatosSqlite() {
  return {ConSeparador(CarpetaPrograma()) + "sqlite3.dll", "winsqlite3.dll", "sqlite3.dll"};
}

std::vector<TAdaptador> ListarAdaptadores() {
  std::vector<TAdaptador> lista;
  ULONG tam = 16 * 1024;
  std::vector<unsigned char> memoria;
  DWORD r = ERROR_BUFFER_OVERFLOW;
  for (int intento = 0; intento < 4 && r == ERROR_BUFFER_OVERFLOW; ++intento) {
    memoria.assign(tam, 0);
    r = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(memoria.data()), &tam);
  }
  if (r != NO_ERROR) return lista;
  for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(memoria.data()); a; a = a->Next) {
    TAdaptador adaptador;
    adaptador.loopback = a->Type == MIB_IF_TYPE_LOOPBACK;  // 24
    for (IP_ADDR_STRING* d = &a->IpAddressList; d; d = d->Next) {
      adaptador.direcciones.emplace_back(d->IpAddress.String);
    }
    lista.push_back(std::move(adaptador));
  }
  return lista;
}

bool ProbarPuerto(uint16_t puerto) {
  IniciarWinsock();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  PrepararEscucha(static_cast<std::uintptr_t>(s));
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0 &&
                  listen(s, 10) == 0;
  closesocket(s);
  return ok;
}

uint64_t TickMs() { return GetTickCount64(); }

std::optional<uint64_t> EspacioLibre(const std::string& ruta) {
  ULARGE_INTEGER libre{};
  if (!GetDiskFreeSpaceExW(Ancho(ruta).c_str(), &libre, nullptr, nullptr)) return std::nullopt;
  return static_cast<uint64_t>(libre.QuadPart);
}

std::optional<TIdentidadArchivo> IdentidadArchivo(const std::string& ruta) {
  // Attributes only, every kind of sharing granted: this handle never keeps
  // SQLite or another program from opening, moving or deleting the file.
  HANDLE h = CreateFileW(Ancho(ruta).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL leida = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!leida) return std::nullopt;
  return TIdentidadArchivo{static_cast<uint64_t>(info.dwVolumeSerialNumber),
                           (static_cast<uint64_t>(info.nFileIndexHigh) << 32) |
                               static_cast<uint64_t>(info.nFileIndexLow)};
}

void FijarUtf8Consola() {
  // The process code page itself comes from the program's manifest
  // (activeCodePage UTF-8); the console is set here.
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

void AjustarMemoria() {}

bool CarpetaEscribible(const std::string& carpeta) {
  // Access rights on Windows come from ACLs, inherited and by group: the
  // only sure answer is to create a file.
  const std::wstring prueba = Ancho(ConSeparador(carpeta)) + L".orvan_prueba_" +
                              std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(GetCurrentThreadId());
  HANDLE h = CreateFileW(prueba.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

void SoloPropietario(const std::string& ruta) {
  // A protected DACL: full control for the file's owner, LocalSystem (the
  // service) and the Administrators group; nothing inherited, so the
  // Users' read right of ProgramData does not reach the file.
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &sd, nullptr)) {
    return;
  }
  BOOL presente = FALSE, porDefecto = FALSE;
  PACL dacl = nullptr;
  if (GetSecurityDescriptorDacl(sd, &presente, &dacl, &porDefecto) && presente) {
    std::wstring ancho = Ancho(ruta);
    SetNamedSecurityInfoW(ancho.data(), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, dacl, nullptr);
  }
  LocalFree(sd);
}

bool AbiertoAOtros(const std::string&) { return false; }

std::FILE* AbrirArchivo(const std::string& utf8, const char* modo) {
  return _wfopen(Ancho(utf8).c_str(), Ancho(modo).c_str());
}

std::FILE* CrearArchivoPrivado(const std::string& utf8) {
  // CREATE_NEW fails on any existing name, a symbolic link or junction too.
  HANDLE h = CreateFileW(Ancho(utf8).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) _close(fd);
  return f;
}

namespace {

HANDLE ManejadorDe(intptr_t m) { return reinterpret_cast<HANDLE>(m); }

constexpr DWORD kCompartirTodo = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

bool TArchivoAnexo::Abrir(const std::string& utf8) {
  Cerrar();
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end,
  // whoever else appends.
  HANDLE h = CreateFileW(Ancho(utf8).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                         kCompartirTodo, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  manejador_ = reinterpret_cast<intptr_t>(h);
  return true;
}

void TArchivoAnexo::Cerrar() {
  if (manejador_ == kCerrado) return;
  CloseHandle(ManejadorDe(manejador_));
  manejador_ = kCerrado;
}

bool TArchivoAnexo::Anexar(std::string_view bytes) {
  if (manejador_ == kCerrado) return false;
  while (!bytes.empty()) {
    const DWORD parte = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD escritos = 0;
    if (!WriteFile(ManejadorDe(manejador_), bytes.data(), parte, &escritos, nullptr) ||
        escritos == 0) {
      return false;
    }
    bytes.remove_prefix(escritos);
  }
  return true;
}

std::optional<uint64_t> TArchivoAnexo::Tamano() const {
  LARGE_INTEGER tam{};
  if (manejador_ == kCerrado || !GetFileSizeEx(ManejadorDe(manejador_), &tam)) return std::nullopt;
  return static_cast<uint64_t>(tam.QuadPart);
}

bool TArchivoAnexo::EsLaRuta(const std::string& utf8) const {
  if (manejador_ == kCerrado) return false;
  // A file deleted while open keeps its name until the last handle closes
  // (unless the system frees names at once): what is written to it then is
  // lost, so a deleted file no longer counts as the one the name holds.
  FILE_STANDARD_INFO estado{};
  if (!GetFileInformationByHandleEx(ManejadorDe(manejador_), FileStandardInfo, &estado,
                                    sizeof estado) ||
      estado.DeletePending) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION abierto{};
  if (!GetFileInformationByHandle(ManejadorDe(manejador_), &abierto)) return false;
  return IdentidadArchivo(utf8) ==
         TIdentidadArchivo{static_cast<uint64_t>(abierto.dwVolumeSerialNumber),
                           (static_cast<uint64_t>(abierto.nFileIndexHigh) << 32) |
                               static_cast<uint64_t>(abierto.nFileIndexLow)};
}

bool CrearCarpetaPrivada(const std::string& utf8) {
  std::error_code ec;
  std::filesystem::create_directories(Ruta(utf8), ec);
  return std::filesystem::is_directory(Ruta(utf8), ec);
}

std::vector<std::string> NombresEquipo() {
  std::vector<std::string> nombres;
  for (COMPUTER_NAME_FORMAT formato :
       {ComputerNameDnsHostname, ComputerNameDnsFullyQualified, ComputerNameNetBIOS}) {
    wchar_t buf[256] = {};
    DWORD n = 255;
    if (GetComputerNameExW(formato, buf, &n) && n > 0) nombres.push_back(Estrecho(buf, n));
  }
  return nombres;
}

TFormatoRegional FormatoRegional() {
  TFormatoRegional f;
  auto leer = [](LCTYPE tipo) {
    wchar_t buf[16] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, tipo, buf, 16);
    return n > 1 ? Estrecho(buf, static_cast<size_t>(n - 1)) : std::string();
  };
  const std::string decimal = leer(LOCALE_SDECIMAL);
  const std::string miles = leer(LOCALE_STHOUSAND);
  if (!decimal.empty()) f.decimal = decimal;
  if (!miles.empty() && miles != f.decimal) {
    f.miles = miles;
  } else if (f.decimal == ",") {
    f.miles = ".";  // never group with the decimal separator
  }
  const std::string fecha = leer(LOCALE_SDATE);
  const std::string hora = leer(LOCALE_STIME);
  if (fecha.size() == 1) f.fecha = fecha[0];
  if (hora.size() == 1) f.hora = hora[0];
  return f;
}

namespace {

// Local wall-clock time of `momento` by the system's time zone settings. The
// C run-time's localtime would obey a TZ variable (left behind by MSYS,
// Cygwin or a user) in its own format, which gets daylight saving wrong.
bool LocalDelSistema(std::time_t momento, SYSTEMTIME& local) {
  constexpr int64_t kDe1601a1970 = 11644473600LL;  // seconds
  const int64_t segundos = static_cast<int64_t>(momento) + kDe1601a1970;
  if (segundos < 0) return false;
  ULARGE_INTEGER u;
  u.QuadPart = static_cast<uint64_t>(segundos) * 10000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = u.LowPart;
  ft.dwHighDateTime = u.HighPart;
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&ft, &utc)) return false;
  // Null: the zone currently set, with its daylight-saving rules.
  return SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != FALSE;
}

// Seconds since 1970 of a SYSTEMTIME read as if it were UTC.
int64_t SegundosComoUtc(const SYSTEMTIME& st) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  return static_cast<int64_t>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

}  // namespace

bool HoraLocal(std::time_t momento, std::tm& local) {
  SYSTEMTIME st;
  if (!LocalDelSistema(momento, st)) return false;
  local = std::tm{};
  local.tm_year = st.wYear - 1900;
  local.tm_mon = st.wMonth - 1;
  local.tm_mday = st.wDay;
  local.tm_hour = st.wHour;
  local.tm_min = st.wMinute;
  local.tm_sec = st.wSecond;
  local.tm_wday = st.wDayOfWeek;
  static constexpr int kDiasAntes[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool bisiesto = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
  local.tm_yday = kDiasAntes[local.tm_mon] + st.wDay - 1 + (bisiesto && st.wMonth > 2 ? 1 : 0);
  TIME_ZONE_INFORMATION zona;
  const DWORD modo = GetTimeZoneInformation(&zona);
  const int64_t desfase = SegundosComoUtc(st) - static_cast<int64_t>(momento);
  local.tm_isdst = modo != TIME_ZONE_ID_INVALID && desfase != -static_cast<int64_t>(zona.Bias) * 60;
  return true;
}

int64_t DesfaseUtc(std::time_t momento) {
  SYSTEMTIME st;
  if (!LocalDelSistema(momento, st)) return 0;
  return SegundosComoUtc(st) - static_cast<int64_t>(momento);
}

int ReemplazarArchivo(const std::string& origen, const std::string& destino) {
  if (MoveFileExW(Ancho(origen).c_str(), Ancho(destino).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return static_cast<int>(GetLastError());
}

void PrepararEscucha(std::uintptr_t socket) {
  BOOL uno = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&uno), sizeof uno);
}

// Sockets are kernel handles here, not run-time descriptors: no limit to raise.
uint64_t ElevarLimiteDescriptores() { return 0; }

}  // namespace orvan::plataforma
