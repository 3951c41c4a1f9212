#include "foundation/log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>

#include "foundation/cadenas.h"
#include "foundation/json_text.h"
#include "platform/platform.h"

namespace orvan {

namespace fs = std::filesystem;

const TTrad FrasesLog[31] = {
    {"OrvanServer iniciado", "OrvanServer started", "OrvanServer iniciado"},
    {"Servidor escuchando en el puerto", "Server listening on port", "Servidor escutando na porta"},
    {"Error en el hilo del servidor", "Error in the server thread", "Erro na thread do servidor"},
    {"No se pudo iniciar el servidor", "Could not start the server",
     "Não foi possível iniciar o servidor"},
    {"No existe la base de datos", "Database does not exist", "O banco de dados não existe"},
    {"No se encontró la base de datos", "Database not found", "Banco de dados não encontrado"},
    {"No se pudo cargar SQLite", "Could not load SQLite", "Não foi possível carregar o SQLite"},
    {"Servidor detenido", "Server stopped", "Servidor parado"},
    {"Servicio detenido", "Service stopped", "Serviço parado"},
    {"Modo servicio. Base de datos", "Service mode. Database", "Modo serviço. Banco de dados"},
    {"El servicio no pudo iniciar", "The service could not start", "O serviço não pôde iniciar"},
    {"Error no controlado en el servicio", "Unhandled error in the service",
     "Erro não controlado no serviço"},
    {"MCP activado en /mcp (solo lectura)", "MCP enabled at /mcp (read-only)",
     "MCP ativado em /mcp (somente leitura)"},
    {"MCP desactivado", "MCP disabled", "MCP desativado"},
    {"No se pudo guardar la configuración", "Could not save the configuration",
     "Não foi possível salvar a configuração"},
    {"Arranque con Windows activado", "Start with Windows enabled",
     "Inicialização com o Windows ativada"},
    {"Arranque con Windows desactivado", "Start with Windows disabled",
     "Inicialização com o Windows desativada"},
    {"No se pudo cambiar el arranque con Windows", "Could not change Start with Windows",
     "Não foi possível alterar a inicialização com o Windows"},
    {"Instalación del servicio cancelada por el usuario",
     "Service installation cancelled by the user", "Instalação do serviço cancelada pelo usuário"},
    {"No se pudo ejecutar orvanservicio.exe", "Could not run orvanservicio.exe",
     "Não foi possível executar orvanservicio.exe"},
    {"Login correcto desde", "Login OK from", "Login correto de"},
    {"Login rechazado desde", "Login rejected from", "Login recusado de"},
    {"Error de conexión DB", "DB connection error", "Erro de conexão DB"},
    {"Error SQLite Server", "SQLite server error", "Erro SQLite Server"},
    {"Backup creado", "Backup created", "Backup criado"},
    {"No se pudo crear el backup", "Could not create the backup",
     "Não foi possível criar o backup"},
    {"Base de datos restaurada", "Database restored", "Banco de dados restaurado"},
    {"Restauración fallida", "Restore failed", "Restauração falhou"},
    {"Error al escribir el archivo en el servidor", "Error writing the file on the server",
     "Erro ao gravar o arquivo no servidor"},
    {"Respaldos activados: uno al dia, se guardan 10.", "Backups enabled: one per day, 10 kept.",
     "Backups ativados: um por dia, guardam-se 10."},
    {"Respaldos desactivados desde la ventana.", "Backups disabled from the window.",
     "Backups desativados a partir da janela."},
};

namespace {

// Phrases added after FrasesLog, searched after it in the same way: what the
// Linux desktop logs where the historic phrases name Windows, and what a
// failed launch of the service program says is missing.
const TTrad FrasesLogExtra[] = {
    {"El puerto lo atiende el servicio del sistema (OrvanServer).",
     "The port is served by the system service (OrvanServer).",
     "A porta é atendida pelo serviço do sistema (OrvanServer)."},
    {"Arranque al iniciar sesión activado", "Start at login enabled",
     "Inicialização ao entrar na sessão ativada"},
    {"Arranque al iniciar sesión desactivado", "Start at login disabled",
     "Inicialização ao entrar na sessão desativada"},
    {"No se pudo cambiar el arranque al iniciar sesión", "Could not change Start at login",
     "Não foi possível alterar a inicialização ao entrar na sessão"},
    {"Falta orvanservicio en la carpeta del programa.",
     "orvanservicio is missing from the program's folder.",
     "Falta orvanservicio na pasta do programa."},
    {"No se pudo ejecutar orvanservicio (código ", "Could not run orvanservicio (code ",
     "Não foi possível executar orvanservicio (código "},
    {"Servicio del sistema quitado.", "System service removed.", "Serviço do sistema removido."},
    {"falta systemd (systemctl)", "systemd (systemctl) is missing", "falta systemd (systemctl)"},
    {"falta pkexec", "pkexec is missing", "falta pkexec"},
    {"no se pudo arrancar pkexec", "pkexec could not be started",
     "não foi possível iniciar o pkexec"},
    {"pkexec terminó de forma anormal", "pkexec ended abnormally",
     "pkexec terminou de forma anormal"},
    // Folded refusals (TPlegadoLog) and what they name.
    {"Avisos repetidos desde varias direcciones", "Repeated notices from several addresses",
     "Avisos repetidos de vários endereços"},
    {"Avisos repetidos desde", "Repeated notices from", "Avisos repetidos de"},
    {"más en el minuto siguiente al primero", "more in the minute after the first",
     "a mais no minuto seguinte ao primeiro"},
    {"Origen rechazado", "Origin refused", "Origem recusada"},
    {"Login rechazado", "Login rejected", "Login recusado"},
    {"Respuesta sin token, código", "Answer without a token, code", "Resposta sem token, código"},
    // The settings file tightened when read (TConfiguracion::Cargar).
    {"Permisos corregidos: el archivo de configuración era accesible para otros usuarios y ahora "
     "solo lo es para su propietario",
     "Permissions fixed: the settings file was open to other users and is now its owner's only",
     "Permissões corrigidas: o arquivo de configuração era acessível a outros usuários e agora "
     "só o é para o seu proprietário"},
};

constexpr uintmax_t kTopeArchivo = 5242880;  // 5 MiB
constexpr size_t kTopePendiente = 524288;
constexpr size_t kRestoPendiente = 262145;

// Process-wide log state. Allocated once and never freed, so threads still
// logging while the process ends never touch a destroyed lock.
struct EstadoLog {
  std::mutex cerrojoLog;      // innermost lock of the program
  std::string logPendiente;   // guarded by cerrojoLog
  std::mutex cerrojoArchivo;  // serialises file appends and rotation
  std::string archivoLog;     // guarded by cerrojoArchivo
  // archivoLog kept open between lines; guarded by cerrojoArchivo.
  plataforma::TArchivoAnexo abierto;
  std::atomic<int32_t> idioma{0};
  std::mutex cerrojoPlegado;  // never held while writing
  TPlegadoLog plegado;        // guarded by cerrojoPlegado
};

EstadoLog& Estado() {
  static EstadoLog* estado = new EstadoLog;
  return *estado;
}

std::string Ahora() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  plataforma::HoraLocal(t, local);
  char buf[80];  // room for any int values, though real ones need 20
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

// Every occurrence of `buscado`, in any ASCII letter case, replaced by
// `nuevo`; the replacement text is not searched again.
std::string ReemplazarSinMayusculas(const std::string& texto, std::string_view buscado,
                                    std::string_view nuevo) {
  std::string resultado;
  resultado.reserve(texto.size());
  size_t i = 0;
  while (i < texto.size()) {
    if (EmpiezaSinMayusculas(std::string_view(texto).substr(i), buscado)) {
      resultado.append(nuevo);
      i += buscado.size();
    } else {
      resultado.push_back(texto[i++]);
    }
  }
  return resultado;
}

// Caller holds cerrojoArchivo. The open file is closed first: Windows
// renames an open file only when every handle allows it.
void RotarSinCerrojo(EstadoLog& e) {
  e.abierto.Cerrar();
  const std::string& archivo = e.archivoLog;
  if (archivo.empty()) return;
  std::error_code ec;
  const fs::path actual = plataforma::Ruta(archivo);
  if (!fs::exists(actual, ec)) return;
  const auto generacion = [&actual](int n) {
    fs::path p = actual;
    p.replace_extension("." + std::to_string(n) + ".log");
    return p;
  };
  // Each generation moves one place down; the oldest goes. A rename onto an
  // existing name fails on Windows, hence the removal first.
  fs::remove(generacion(kGeneracionesLog), ec);
  for (int n = kGeneracionesLog - 1; n >= 1; --n) {
    if (!fs::exists(generacion(n), ec)) continue;
    fs::remove(generacion(n + 1), ec);
    fs::rename(generacion(n), generacion(n + 1), ec);
  }
  fs::remove(generacion(1), ec);
  fs::rename(actual, generacion(1), ec);
}

// Caller holds cerrojoArchivo. Errors are swallowed: the line then stays only
// in the pending text.
//
// The file stays open between lines. Before each line the name is checked to
// still be that file: the window and the service write the same log, and the
// other one may have rotated it (renamed it away) or someone deleted it.
void AnexarAlArchivo(EstadoLog& e, const std::string& linea) {
  const std::string& archivo = e.archivoLog;
  if (e.abierto.Abierto() && !e.abierto.EsLaRuta(archivo)) e.abierto.Cerrar();
  if (e.abierto.Abierto()) {
    const std::optional<uint64_t> tam = e.abierto.Tamano();
    if (tam && *tam >= kTopeArchivo) RotarSinCerrojo(e);
  } else {
    std::error_code ec;
    const uintmax_t tam = fs::file_size(plataforma::Ruta(archivo), ec);
    if (!ec && tam >= kTopeArchivo) RotarSinCerrojo(e);
  }
  if (!e.abierto.Abierto()) {
    // Log lines carry client addresses and SQL errors: a new file is created
    // for its owner only before anything is written to it.
    std::error_code ec;
    if (!fs::exists(plataforma::Ruta(archivo), ec)) {
      if (std::FILE* f = plataforma::CrearArchivoPrivado(archivo)) std::fclose(f);
      plataforma::SoloPropietario(archivo);  // on Windows, an access list of its own
    }
    if (!e.abierto.Abrir(archivo)) return;
  }
  e.abierto.Anexar(linea);
}

// A line never holds more than this much message (a net under TextoLog for
// any caller that forgot it).
constexpr size_t kTopeMensaje = 4096;

bool EsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The longest prefix of `texto` within `tope` bytes that does not end inside
// a UTF-8 sequence.
size_t CorteUtf8(std::string_view texto, size_t tope) {
  if (texto.size() <= tope) return texto.size();
  size_t corte = tope;
  while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
  return corte;
}

// One event, one line: whatever control character is left becomes '?'.
std::string UnaLinea(const std::string& mensaje) {
  std::string r = mensaje.size() > kTopeMensaje
                      ? mensaje.substr(0, CorteUtf8(mensaje, kTopeMensaje)) + "..."
                      : mensaje;
  for (char& c : r) {
    if (EsControl(static_cast<unsigned char>(c))) c = '?';
  }
  return r;
}

// One line into the pending text and the file.
void Escribir(EstadoLog& e, const std::string& mensaje) {
  const std::string linea = "[" + Ahora() + "] " + TraducirLog(UnaLinea(mensaje)) + "\r\n";
  {
    std::scoped_lock cerrojo(e.cerrojoLog);
    e.logPendiente += linea;
    if (e.logPendiente.size() > kTopePendiente) {
      e.logPendiente.erase(0, e.logPendiente.size() - kRestoPendiente);
    }
  }
  std::scoped_lock cerrojo(e.cerrojoArchivo);
  if (!e.archivoLog.empty()) AnexarAlArchivo(e, linea);
}

void Escribir(EstadoLog& e, const std::vector<std::string>& mensajes) {
  for (const std::string& m : mensajes) Escribir(e, m);
}

// The counts of folds that are over (all of them with `todas`).
std::vector<std::string> Plegadas(EstadoLog& e, bool todas) {
  std::scoped_lock cerrojo(e.cerrojoPlegado);
  if (e.plegado.Vacio()) return {};
  return e.plegado.Vencidas(TPlegadoLog::Reloj::now(), todas);
}

}  // namespace

std::string TextoLog(std::string_view texto, size_t tope) {
  const bool cortado = texto.size() > tope;
  if (cortado) texto = texto.substr(0, CorteUtf8(texto, tope));
  std::string r;
  r.reserve(texto.size() + 3);
  size_t i = 0;
  while (i < texto.size()) {
    const auto c = static_cast<unsigned char>(texto[i]);
    if (c < 0x80) {
      r.push_back(EsControl(c) ? '?' : static_cast<char>(c));
      ++i;
      continue;
    }
    const size_t largo = LargoUtf8(texto, i);
    if (largo == 0) {
      r += "\xEF\xBF\xBD";
      ++i;
    } else {
      r.append(texto.substr(i, largo));
      i += largo;
    }
  }
  if (cortado) r += "...";
  return r;
}

void EstablecerArchivoLog(const std::string& ruta) noexcept {
  try {
    EstadoLog& e = Estado();
    // Counts of the old file's refusals stay in the old file.
    Escribir(e, Plegadas(e, true));
    std::scoped_lock cerrojo(e.cerrojoArchivo);
    e.abierto.Cerrar();
    e.archivoLog = ruta;
    if (ruta.empty()) return;
    std::error_code ec;
    const uintmax_t tam = fs::file_size(plataforma::Ruta(ruta), ec);
    if (!ec && tam > kTopeArchivo) RotarSinCerrojo(e);
  } catch (...) {
  }
}

void EscribirLog(const std::string& mensaje) noexcept {
  try {
    EstadoLog& e = Estado();
    Escribir(e, Plegadas(e, false));
    Escribir(e, mensaje);
  } catch (...) {
  }
}

void EscribirLogRechazo(const std::string& clase, const std::string& direccion,
                        const std::string& linea) noexcept {
  try {
    EstadoLog& e = Estado();
    std::vector<std::string> lineas;
    {
      std::scoped_lock cerrojo(e.cerrojoPlegado);
      lineas = e.plegado.Anotar(clase, direccion, linea, TPlegadoLog::Reloj::now());
    }
    Escribir(e, lineas);
  } catch (...) {
  }
}

std::string ClaseSinToken(int status) {
  return "Respuesta sin token, código " + std::to_string(status);
}

void SoltarAvisosPlegados() noexcept {
  try {
    EstadoLog& e = Estado();
    Escribir(e, Plegadas(e, true));
  } catch (...) {
  }
}

// ---- TPlegadoLog ----

std::vector<std::string> TPlegadoLog::Anotar(const std::string& clase,
                                             const std::string& direccion,
                                             const std::string& linea, Reloj::time_point ahora) {
  std::vector<std::string> lineas = Vencidas(ahora);
  std::string clave = clase + '\n' + direccion;
  auto it = ventanas_.find(clave);
  if (it == ventanas_.end() && porClase_[clase] >= kDireccionesPorClase) {
    // Too many addresses of this kind at once: one window for the rest.
    clave = clase + '\n';
    it = ventanas_.find(clave);
  }
  if (it != ventanas_.end()) {
    ++it->second.omitidas;
    return lineas;
  }
  if (orden_.size() >= kMaxVentanas) Cerrar(lineas);
  TVentana v;
  v.desde = ahora;
  v.clase = clase;
  if (clave.back() != '\n') v.direccion = direccion;
  ventanas_.emplace(clave, std::move(v));
  orden_.push_back(std::move(clave));
  ++porClase_[clase];
  lineas.push_back(linea);
  return lineas;
}

std::vector<std::string> TPlegadoLog::Vencidas(Reloj::time_point ahora, bool todas) {
  std::vector<std::string> lineas;
  while (!orden_.empty() && (todas || ahora - ventanas_.at(orden_.front()).desde >= kVentana)) {
    Cerrar(lineas);
  }
  return lineas;
}

void TPlegadoLog::Cerrar(std::vector<std::string>& lineas) {
  auto it = ventanas_.find(orden_.front());
  orden_.pop_front();
  if (it == ventanas_.end()) return;
  const TVentana& v = it->second;
  if (v.omitidas > 0) {
    lineas.push_back("Avisos repetidos desde " +
                     (v.direccion.empty() ? std::string("varias direcciones") : v.direccion) +
                     " (" + v.clase + "): " + std::to_string(v.omitidas) +
                     " más en el minuto siguiente al primero");
  }
  auto clase = porClase_.find(v.clase);
  if (clase != porClase_.end() && --clase->second == 0) porClase_.erase(clase);
  ventanas_.erase(it);
}

std::string TomarLogPendiente() {
  EstadoLog& e = Estado();
  std::string texto;
  std::scoped_lock cerrojo(e.cerrojoLog);
  texto.swap(e.logPendiente);
  return texto;
}

void RotarLog() noexcept {
  try {
    EstadoLog& e = Estado();
    std::scoped_lock cerrojo(e.cerrojoArchivo);
    RotarSinCerrojo(e);
  } catch (...) {
  }
}

void FijarIdioma(int32_t indice) noexcept { Estado().idioma.store(indice); }

int32_t IdiomaActual() noexcept { return Estado().idioma.load(); }

std::string TraducirLog(const std::string& texto) {
  const int32_t idioma = IdiomaActual();
  if (idioma == 0) return texto;
  std::string resultado = texto;
  for (std::span<const TTrad> tabla :
       {std::span<const TTrad>(FrasesLog), std::span<const TTrad>(FrasesLogExtra)}) {
    for (const TTrad& frase : tabla) {
      if (resultado.find(frase.es) == std::string::npos) continue;
      resultado = ReemplazarSinMayusculas(resultado, frase.es, idioma == 1 ? frase.en : frase.pt);
    }
  }
  return resultado;
}

}  // namespace orvan
