// Windows half of the tests' OS services. Text crosses it as UTF-8; the
// Windows calls are the wide-character forms.
#include "support/entorno.h"

#include "platform/platform.h"
#include "platform/texto_windows.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace orvan::entorno {

namespace {

using plataforma::Ancho;
using plataforma::Estrecho;

const std::optional<std::string> kZonaInicial = [] {
  const char* tz = std::getenv("TZ");
  return tz ? std::optional<std::string>(tz) : std::nullopt;
}();

// Offset from UTC, in seconds, that local time must show for `zona` at a few
// instants around Madrid's 2025 changes (which United States rules would get
// wrong); empty for a zone not listed.
std::vector<int64_t> DesfasesEsperados(const std::string& zona) {
  if (zona == "UTC") return {0, 0, 0, 0, 0};
  if (zona == "Asia/Kolkata") return {19800, 19800, 19800, 19800, 19800};
  if (zona == "Europe/Madrid") return {3600, 3600, 7200, 7200, 3600};
  return {};
}

constexpr std::time_t kInstantes[5] = {
    1736942400,  // 2025-01-15 12:00 UTC
    1743249600,  // 2025-03-29 12:00 UTC, still winter time in Madrid
    1743422400,  // 2025-03-31 12:00 UTC, summer time
    1752580800,  // 2025-07-15 12:00 UTC
    1761566400,  // 2025-10-27 12:00 UTC, winter time again
};

// A command-line argument as the C run-time's parser reads it back.
std::wstring ArgumentoCitado(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring r = L"\"";
  size_t barras = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++barras;
    } else if (c == L'"') {
      r.append(barras * 2 + 1, L'\\');
      barras = 0;
    } else {
      r.append(barras, L'\\');
      barras = 0;
    }
    if (c != L'\\') r += c;
  }
  r.append(barras * 2, L'\\');
  return r + L"\"";
}

}  // namespace

void FijarVariable(const char* nombre, const char* valor) {
  _putenv_s(nombre, valor ? valor : "");
}

bool UsarZonaHoraria(const char* zona) {
  // Local time here is the system's zone (the platform layer reads it, not
  // TZ), which a process cannot change for itself: only say whether it is
  // already the one asked for. TZ is cleared so the C run-time agrees.
  _putenv_s("TZ", "");
  _tzset();
  const std::vector<int64_t> esperados = DesfasesEsperados(zona);
  if (esperados.empty()) return false;
  for (size_t i = 0; i < esperados.size(); ++i) {
    if (plataforma::DesfaseUtc(kInstantes[i]) != esperados[i]) return false;
  }
  return true;
}

void RestaurarZonaHoraria() {
  _putenv_s("TZ", kZonaInicial ? kZonaInicial->c_str() : "");
  _tzset();
}

std::string LocaleEspanol() { return "Spanish_Spain.1252"; }

bool HayLocalesCpp() { return false; }

bool FormatoRegionalSigueEntorno() { return false; }

bool SoloPropietarioPuede(const std::string& ruta) {
  PSID dueno = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring ancho = Ancho(ruta);
  if (GetNamedSecurityInfoW(ancho.data(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &dueno,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // Nothing inherited from the folder, and a list that names someone.
  bool solo = dacl != nullptr && GetSecurityDescriptorControl(sd, &control, &revision) &&
              (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; solo && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) {
      solo = false;
      break;
    }
    if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    solo = EqualSid(sid, dueno) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
  }
  LocalFree(sd);
  return solo;
}

bool PermisosVisibles() {
  static const bool visibles = [] {
    // A file in the temporary folder given an owner-only ACL, read back.
    wchar_t carpeta[MAX_PATH + 1];
    wchar_t archivo[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, carpeta) == 0 ||
        GetTempFileNameW(carpeta, L"acl", 0, archivo) == 0) {
      return false;
    }
    PSECURITY_DESCRIPTOR sd = nullptr;
    bool kept = false;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;SY)",
                                                             SDDL_REVISION_1, &sd, nullptr)) {
      BOOL presente = FALSE, porDefecto = FALSE;
      PACL dacl = nullptr;
      if (GetSecurityDescriptorDacl(sd, &presente, &dacl, &porDefecto) && presente &&
          SetNamedSecurityInfoW(archivo, SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS) {
        kept = SoloPropietarioPuede(Estrecho(archivo));
      }
      LocalFree(sd);
    }
    DeleteFileW(archivo);
    return kept;
  }();
  return visibles;
}

std::optional<std::string> ComoUsuarioSinPrivilegios(const std::function<std::string()>&) {
  return std::nullopt;  // a child of a Windows program cannot run a function of ours
}

bool FijarHoraModificacion(const std::string& ruta, std::chrono::system_clock::time_point hora) {
  // Folders open only with backup semantics.
  HANDLE h = CreateFileW(Ancho(ruta).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // 100-nanosecond steps since 1601-01-01.
  const int64_t pasos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(hora.time_since_epoch()).count() / 100 +
      116444736000000000LL;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(pasos);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(pasos) >> 32);
  const bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
  CloseHandle(h);
  return ok;
}

std::string SaltoDeLinea() { return "\r\n"; }

std::string ProgramaActual() {
  std::wstring ruta(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
    if (n < ruta.size()) {
      ruta.resize(n);
      return Estrecho(ruta);
    }
    ruta.resize(ruta.size() * 2);
  }
}

struct TProceso::Estado {
  HANDLE proceso = nullptr;
};

TProceso::TProceso(const std::string& programa, const std::vector<std::string>& argumentos,
                   const std::vector<std::pair<std::string, std::string>>& variables)
    : estado_(std::make_unique<Estado>()) {
  std::wstring linea = ArgumentoCitado(Ancho(programa));
  for (const std::string& a : argumentos) linea += L" " + ArgumentoCitado(Ancho(a));

  // Our environment block with the extra variables appended (a later entry
  // of the same name is not looked at, so the old ones are left out).
  std::wstring bloque;
  wchar_t* propio = GetEnvironmentStringsW();
  for (const wchar_t* v = propio; *v; v += wcslen(v) + 1) {
    const std::wstring entrada = v;
    bool tapada = false;
    for (const auto& [nombre, valor] : variables) {
      const std::wstring prefijo = Ancho(nombre) + L"=";
      if (_wcsnicmp(entrada.c_str(), prefijo.c_str(), prefijo.size()) == 0) tapada = true;
    }
    if (!tapada) bloque += entrada + L'\0';
  }
  FreeEnvironmentStringsW(propio);
  for (const auto& [nombre, valor] : variables) bloque += Ancho(nombre + "=" + valor) + L'\0';
  bloque += L'\0';

  SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nulo = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &heredable, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  inicio.dwFlags = STARTF_USESTDHANDLES;
  inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  inicio.hStdOutput = nulo;
  inicio.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (CreateProcessW(nullptr, linea.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     bloque.data(), nullptr, &inicio, &info)) {
    CloseHandle(info.hThread);
    estado_->proceso = info.hProcess;
  }
  if (nulo != INVALID_HANDLE_VALUE) CloseHandle(nulo);
}

TProceso::~TProceso() { Esperar(); }

bool TProceso::iniciado() const { return estado_->proceso != nullptr; }

int TProceso::Esperar() {
  if (estado_->proceso == nullptr) return -1;
  HANDLE proceso = estado_->proceso;
  estado_->proceso = nullptr;
  DWORD codigo = 0;
  const bool ok = WaitForSingleObject(proceso, INFINITE) == WAIT_OBJECT_0 &&
                  GetExitCodeProcess(proceso, &codigo);
  CloseHandle(proceso);
  return ok ? static_cast<int>(codigo) : -1;
}

std::string Python() {
  static const std::string python = [] {
    for (const char* candidato : {"python3", "python"}) {
      int codigo = -1;
      const std::string version =
          Ejecutar(std::string(candidato) + " --version 2>&1", &codigo);
      if (codigo == 0 && version.rfind("Python 3", 0) == 0) return std::string(candidato);
    }
    return std::string();
  }();
  return python;
}

std::string Citar(const std::string& texto) { return Estrecho(ArgumentoCitado(Ancho(texto))); }

std::string Ejecutar(const std::string& orden, int* codigo) {
  std::string salida;
  std::FILE* p = _popen(orden.c_str(), "r");
  if (p == nullptr) {
    if (codigo) *codigo = -1;
    return salida;
  }
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) salida += buf;
  const int estado = _pclose(p);
  if (codigo) *codigo = estado;
  return salida;
}

std::string SinSalida() { return " >NUL 2>&1"; }

}  // namespace orvan::entorno
