// Linux implementation of the platform layer.
#include "platform/platform.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace orvan::plataforma {

namespace fs = std::filesystem;

std::string CarpetaPrograma() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

std::string VariableEntorno(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v ? std::string(v) : std::string();
}

std::string ProgramDataPorDefecto() { return "/var/lib"; }

std::string CarpetaDatosUsuario() {
  std::string base = VariableEntorno("XDG_DATA_HOME");
  if (base.empty()) {
    std::string home = VariableEntorno("HOME");
    if (home.empty()) return CarpetaPrograma();
    base = home + "/.local/share";
  }
  return ConSeparador(base) + "OrvanServer";
}

std::string ConSeparador(const std::string& carpeta) {
  if (!carpeta.empty() && carpeta.back() == '/') return carpeta;
  return carpeta + "/";
}

void* CargarBiblioteca(const std::string& nombre) {
  return dlopen(nombre.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* BuscarSimbolo(void* biblioteca, const char* nombre) {
  return biblioteca ? dlsym(biblioteca, nombre) : nullptr;
}

void LiberarBiblioteca(void* biblioteca) {
  if (biblioteca) dlclose(biblioteca);
}

std::vector<std::string> CandidatosSqlite() {
  return {CarpetaPrograma() + "/libsqlite3.so", "libsqlite3.so.0", "libsqlite3.so"};
}

std::vector<TAdaptador> ListarAdaptadores() {
  std::vector<TAdaptador> lista;
  ifaddrs* todas = nullptr;
  if (getifaddrs(&todas) != 0) return lista;
  // getifaddrs lists one entry per address; group them by interface name,
  // keeping the order in which the interfaces first appear.
  std::vector<std::string> nombres;
  for (ifaddrs* p = todas; p; p = p->ifa_next) {
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
    std::string nombre = p->ifa_name ? p->ifa_name : "";
    size_t i = 0;
    while (i < nombres.size() && nombres[i] != nombre) ++i;
    if (i == nombres.size()) {
      nombres.push_back(nombre);
      lista.push_back(TAdaptador{(p->ifa_flags & IFF_LOOPBACK) != 0, {}});
    }
    char texto[INET_ADDRSTRLEN] = {};
    auto* in = reinterpret_cast<sockaddr_in*>(p->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, texto, sizeof texto)) {
      lista[i].direcciones.emplace_back(texto);
    }
  }
  freeifaddrs(todas);
  return lista;
}

bool ProbarPuerto(uint16_t puerto) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  int uno = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_ANY);
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0 && listen(s, 10) == 0;
  close(s);
  return ok;
}

uint64_t TickMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::optional<uint64_t> EspacioLibre(const std::string& ruta) {
  struct statvfs st {};
  if (statvfs(ruta.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

std::optional<TIdentidadArchivo> IdentidadArchivo(const std::string& ruta) {
  struct stat st {};
  if (stat(ruta.c_str(), &st) != 0) return std::nullopt;
  return TIdentidadArchivo{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void FijarUtf8Consola() {}

void AjustarMemoria() {
  // A fixed threshold also stops glibc from raising it after the first large
  // free, which would move every later large answer into a heap arena.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Fixing the threshold also pins the trim threshold at glibc's 128 KiB, so
  // the heap top would be handed back and regrown around every answer; keep
  // a few MiB of it instead.
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
}

bool CarpetaEscribible(const std::string& carpeta) {
  return access(carpeta.c_str(), W_OK | X_OK) == 0;
}

void SoloPropietario(const std::string& ruta) { chmod(ruta.c_str(), S_IRUSR | S_IWUSR); }

bool AbiertoAOtros(const std::string& ruta) {
  struct stat st {};
  return stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}


std::FILE* AbrirArchivo(const std::string& utf8, const char* modo) {
  return std::fopen(utf8.c_str(), modo);
}

std::FILE* CrearArchivoPrivado(const std::string& utf8) {
  // O_EXCL fails on any existing name, a dangling link too; O_NOFOLLOW
  // says so twice.
  const int fd =
      open(utf8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

bool TArchivoAnexo::Abrir(const std::string& utf8) {
  Cerrar();
  const int fd = open(utf8.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  manejador_ = fd;
  return true;
}

void TArchivoAnexo::Cerrar() {
  if (manejador_ == kCerrado) return;
  close(static_cast<int>(manejador_));
  manejador_ = kCerrado;
}

bool TArchivoAnexo::Anexar(std::string_view bytes) {
  if (manejador_ == kCerrado) return false;
  while (!bytes.empty()) {
    const ssize_t n = write(static_cast<int>(manejador_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<uint64_t> TArchivoAnexo::Tamano() const {
  struct stat st {};
  if (manejador_ == kCerrado || fstat(static_cast<int>(manejador_), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool TArchivoAnexo::EsLaRuta(const std::string& utf8) const {
  struct stat abierto {};
  if (manejador_ == kCerrado || fstat(static_cast<int>(manejador_), &abierto) != 0) return false;
  return IdentidadArchivo(utf8) == TIdentidadArchivo{static_cast<uint64_t>(abierto.st_dev),
                                                     static_cast<uint64_t>(abierto.st_ino)};
}

bool CrearCarpetaPrivada(const std::string& utf8) {
  std::error_code ec;
  const fs::path destino = Ruta(utf8).lexically_normal();
  fs::path actual;
  for (const fs::path& parte : destino) {
    actual /= parte;
    if (parte.empty() || fs::is_directory(actual, ec)) continue;
    // A folder another process made meanwhile is as good as ours.
    if (mkdir(actual.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
  }
  return fs::is_directory(destino, ec);
}

std::vector<std::string> NombresEquipo() {
  char nombre[256] = {};
  if (gethostname(nombre, sizeof nombre - 1) != 0 || nombre[0] == '\0') return {};
  return {nombre};
}

namespace {

std::string NombreLocale(std::initializer_list<const char*> variables) {
  for (const char* var : variables) {
    std::string v = VariableEntorno(var);
    if (!v.empty()) return v;
  }
  return "C";
}

// The first separator character of a strftime pattern such as "%d/%m/%y".
char SeparadorDe(const char* patron, char porDefecto) {
  if (!patron) return porDefecto;
  for (const char* p = patron; *p; ++p) {
    if (*p == '%') {
      if (p[1] == 'T' || p[1] == 'R') return ':';
      if (p[1]) ++p;
      continue;
    }
    if (*p != ' ') return *p;
  }
  return porDefecto;
}

TFormatoRegional LeerFormato(const std::string& numerico, const std::string& horario) {
  TFormatoRegional f;
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, numerico.c_str(), static_cast<locale_t>(0))) {
    std::string decimal = nl_langinfo_l(RADIXCHAR, loc);
    std::string miles = nl_langinfo_l(THOUSEP, loc);
    freelocale(loc);
    if (!decimal.empty()) f.decimal = decimal;
    if (!miles.empty() && miles != f.decimal) {
      f.miles = miles;
    } else if (f.decimal == ",") {
      f.miles = ".";  // never group with the decimal separator
    }
  }
  if (locale_t loc = newlocale(LC_TIME_MASK, horario.c_str(), static_cast<locale_t>(0))) {
    f.fecha = SeparadorDe(nl_langinfo_l(D_FMT, loc), '/');
    f.hora = SeparadorDe(nl_langinfo_l(T_FMT, loc), ':');
    freelocale(loc);
  }
  return f;
}

}  // namespace

TFormatoRegional FormatoRegional() {
  // newlocale reads locale files: keep the answer while the names stay.
  static std::mutex cerrojo;
  static std::string clave;
  static TFormatoRegional cache;
  static bool hay = false;
  const std::string numerico = NombreLocale({"LC_ALL", "LC_NUMERIC", "LANG"});
  const std::string horario = NombreLocale({"LC_ALL", "LC_TIME", "LANG"});
  const std::string nueva = numerico + '\n' + horario;
  std::scoped_lock lock(cerrojo);
  if (!hay || nueva != clave) {
    cache = LeerFormato(numerico, horario);
    clave = nueva;
    hay = true;
  }
  return cache;
}


bool HoraLocal(std::time_t momento, std::tm& local) {
  return localtime_r(&momento, &local) != nullptr;
}

int64_t DesfaseUtc(std::time_t momento) {
  std::tm local{};
  if (localtime_r(&momento, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

int ReemplazarArchivo(const std::string& origen, const std::string& destino) {
  return std::rename(origen.c_str(), destino.c_str()) == 0 ? 0 : errno;
}

void PrepararEscucha(std::uintptr_t socket) {
  int uno = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
}

uint64_t ElevarLimiteDescriptores() {
  rlimit limite{};
  if (getrlimit(RLIMIT_NOFILE, &limite) != 0) return 0;
  if (limite.rlim_cur != limite.rlim_max) {
    rlimit nuevo = limite;
    // An unlimited hard limit still cannot be the soft one: the kernel caps
    // descriptors at nr_open, 2^20 by default.
    nuevo.rlim_cur = limite.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limite.rlim_max;
    if (nuevo.rlim_cur > limite.rlim_cur && setrlimit(RLIMIT_NOFILE, &nuevo) == 0) limite = nuevo;
  }
  return limite.rlim_cur == RLIM_INFINITY ? 0 : static_cast<uint64_t>(limite.rlim_cur);
}

}  // namespace orvan::plataforma
