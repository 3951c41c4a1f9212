#include "mcp/resultados.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "mcp/escritor.h"
#include "platform/platform.h"
#include "sqlite/db.h"

namespace orvan {

namespace {

// ---- dates ----

void CivilDesdeDias(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = yoe + era * 400 + (m <= 2);
}

// The offset from UTC in force now, in seconds east of Greenwich. Dates of
// other seasons use it too: the client application converts the same way,
// and it keeps LeerFecha and FechaATexto exact inverses.
int64_t DesfaseActual() { return plataforma::DesfaseUtc(std::time(nullptr)); }

// ---- numbers ----

int64_t RedondearPar(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);  // default rounding mode: halves to even
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

std::string Agrupar(const std::string& digitos, const std::string& miles) {
  std::string res;
  const size_t n = digitos.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) res += miles;
    res += digitos[i];
  }
  return res;
}

// ---- limits ----

thread_local TLimitesConsulta* g_limites = nullptr;

// Checking the clock every 1,000 virtual machine steps costs little and
// stops a statement within a millisecond or so of its deadline.
constexpr int kPasosProgreso = 1000;
constexpr auto kCadaConsultaCliente = std::chrono::milliseconds(100);

int Progreso(void* limites) noexcept {
  return static_cast<TLimitesConsulta*>(limites)->Detener() ? 1 : 0;
}

// The bytes the spaced JSON text of the current row takes (close enough:
// numbers are counted at their longest).
size_t LargoFila(TStmt& stmt) {
  const int n = stmt.ColumnCount();
  size_t total = 6;  // "{ ", " }" and the ", " before the next row
  for (int i = 0; i < n; ++i) {
    total += LargoEscapado(stmt.ColumnName(i)) + 7;  // quotes, " : ", ", "
    switch (stmt.ColumnType(i)) {
      case SQLITE_INTEGER_:
        total += 20;
        break;
      case SQLITE_FLOAT_:
        total += 32;
        break;
      case SQLITE_NULL_:
        total += 4;
        break;
      default:
        total += LargoEscapado(stmt.ColumnTextView(i)) + 2;
        break;
    }
  }
  return total;
}

}  // namespace

// ---- Limits ----

EResultadoGrande::EResultadoGrande()
    : std::runtime_error("El resultado es demasiado grande (más de " +
                         std::to_string(kTopeRespuesta >> 20) +
                         " MiB): pida menos filas o columnas, o columnas más cortas.") {}

TLimitesConsulta::TLimitesConsulta(int segundos, std::function<bool()> clienteSeFue,
                                   size_t topeBytes, TCacheConexiones* conexiones)
    : limite_(std::chrono::steady_clock::now() + std::chrono::seconds(segundos)),
      proximaConsulta_(std::chrono::steady_clock::now() + kCadaConsultaCliente),
      segundos_(segundos),
      clienteSeFue_(std::move(clienteSeFue)),
      topeBytes_(topeBytes),
      conexiones_(conexiones),
      anterior_(g_limites) {
  g_limites = this;
}

TLimitesConsulta::~TLimitesConsulta() { g_limites = anterior_; }

TLimitesConsulta* TLimitesConsulta::Actual() { return g_limites; }

bool TLimitesConsulta::Detener() noexcept {
  if (!motivo_.empty()) return true;
  const auto ahora = std::chrono::steady_clock::now();
  try {
    if (ahora >= limite_) {
      motivo_ = "la consulta superó el tiempo límite de " + std::to_string(segundos_) +
                " s ([mcp] LimiteSegundos)";
      return true;
    }
    if (clienteSeFue_ && ahora >= proximaConsulta_) {
      proximaConsulta_ = ahora + kCadaConsultaCliente;
      if (clienteSeFue_()) {
        motivo_ = "la consulta se canceló: el cliente cerró la conexión";
        return true;
      }
    }
  } catch (...) {
    // Out of memory for the message: stop all the same.
    return true;
  }
  return false;
}

void TLimitesConsulta::Contar(size_t bytes) {
  bytes_ += bytes;
  if (bytes_ > topeBytes_) throw EResultadoGrande();
}

void AplicarLimites(TDB& db) {
  db.LimitarLargo(static_cast<int>(kTopeRespuesta));
  db.LimitarPatron(kTopePatron);
  // One call of instr(), replace(), like() ... then also stops at the
  // deadline. A library without the entry points keeps SQLite's own.
  db.AcotarFunciones();
  TLimitesConsulta* limites = TLimitesConsulta::Actual();
  // Set or cleared every time: a cached connection may carry another
  // call's handler.
  db.VigilarProgreso(kPasosProgreso, limites != nullptr ? &Progreso : nullptr, limites);
}

// ---- Results ----

json ResultadoTexto(const std::string& texto, bool esError) {
  json parte = json::object();
  parte["type"] = "text";
  parte["text"] = texto;
  json resultado = json::object();
  resultado["content"] = json::array();
  resultado["content"].push_back(std::move(parte));
  resultado["isError"] = esError;
  return resultado;
}

json ResultadoFilas(const std::string& titulo, const std::string& error, const json& filas) {
  if (!error.empty()) return ResultadoTexto("Error de base de datos: " + error, true);
  if (filas.is_array() && !filas.empty()) {
    return ResultadoTexto(titulo + "\n\n" + TextoJsonMcp(filas), false);
  }
  return ResultadoTexto(titulo + "\n\nSin resultados.", false);
}

// ---- Queries ----

void HacerSoloLectura(TDB& db) {
  db.Exec("PRAGMA query_only=ON");
  AplicarLimites(db);
}

TConexionPrestada ConexionLectura(const std::string& ruta) {
  const TLimitesConsulta* limites = TLimitesConsulta::Actual();
  if (limites == nullptr || limites->Conexiones() == nullptr) {
    TConexionPrestada propia(std::make_unique<TDB>(ruta));
    HacerSoloLectura(*propia);
    return propia;
  }
  // The cache makes it read-only when it opens it; limits are per call.
  TConexionPrestada db = limites->Conexiones()->Tomar(ruta, EModoConexion::Consulta);
  AplicarLimites(*db);
  return db;
}

json FilaAJson(TStmt& stmt) {
  if (TLimitesConsulta* limites = TLimitesConsulta::Actual()) limites->Contar(LargoFila(stmt));
  json fila = json::object();
  const int n = stmt.ColumnCount();
  for (int i = 0; i < n; ++i) {
    std::string nombre = stmt.ColumnName(i);
    if (fila.contains(nombre)) {
      throw std::runtime_error("Duplicate object member: \"" + nombre + "\"");
    }
    json valor;
    switch (stmt.ColumnType(i)) {
      case SQLITE_INTEGER_: {
        const int64_t v = stmt.ColumnInt64(i);
        if (nombre == "fecha" || nombre == "fecha2") {
          valor = FechaATexto(v);
        } else {
          valor = v;
        }
        break;
      }
      case SQLITE_FLOAT_: {
        const double v = stmt.ColumnDouble(i);
        if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
          valor = static_cast<int64_t>(v);
        } else {
          valor = TJSONNumeroPlano(v).AsValue();
        }
        break;
      }
      case SQLITE_NULL_:
        valor = nullptr;
        break;
      default:
        valor = stmt.ColumnText(i);
        break;
    }
    fila[nombre] = std::move(valor);
  }
  return fila;
}

bool ConsultarFilas(const std::string& ruta, const std::string& sql, const json* parametros,
                    json& filas, std::string& error) {
  return ConsultarFilas(ruta, sql, parametros, filas, error, nullptr);
}

bool ConsultarFilas(const std::string& ruta, const std::string& sql, const json* parametros,
                    json& filas, std::string& error, const std::function<void(TDB&)>& ajustar) {
  filas = json::array();
  error.clear();
  try {
    TConexionPrestada db = ConexionLectura(ruta);
    if (ajustar) ajustar(*db);
    TStmt stmt = db->Prepare(sql, parametros);
    while (stmt.Step() == SQLITE_ROW_) filas.push_back(FilaAJson(stmt));
    return true;
  } catch (const EResultadoGrande&) {
    filas = json::array();  // the memory goes now, not with the caller
    throw;
  } catch (const std::exception& e) {
    // A statement the limits stopped fails with their reason, not with
    // SQLite's bare "interrupted".
    const TLimitesConsulta* limites = TLimitesConsulta::Actual();
    error = limites != nullptr && !limites->Motivo().empty() ? limites->Motivo() : e.what();
    return false;
  }
}

bool ContarFilas(const std::string& ruta, const std::string& sqlInterna, const std::string& extras,
                 const json* parametros, json& fila) {
  fila = nullptr;
  std::string sql = "SELECT COUNT(*) AS n";
  if (!extras.empty()) sql += ", " + extras;
  sql += " FROM (" + sqlInterna + ")";
  json filas;
  std::string error;
  if (!ConsultarFilas(ruta, sql, parametros, filas, error) || filas.empty()) return false;
  fila = filas[0];
  return true;
}

// ---- Dates ----

bool LeerFecha(std::string_view texto, int64_t& segundos) {
  using namespace std::chrono;
  const std::string_view t = RecortarVista(texto);
  if (t.size() < 10) return false;
  const std::optional<year_month_day> dia = LeerDiaAAAAMMDD(t);
  if (!dia || dia->year() < year{1900} || dia->year() > year{2200}) return false;
  const int64_t dias = sys_days{*dia}.time_since_epoch().count();
  segundos = dias * 86400 - DesfaseActual();
  return true;
}

std::optional<json> FiltrarFechas(const std::string& desde, const std::string& hasta,
                                  std::string_view columna, EstiloErrorFecha estilo,
                                  std::string& sql, json& params) {
  const auto error = [estilo](const char* nombre, const std::string& valor) {
    std::string texto = std::string("Fecha \"") + nombre + "\" invalida";
    if (estilo == EstiloErrorFecha::ConValor) texto += ": \"" + valor + "\"";
    return ResultadoTexto(texto + ". Use AAAA-MM-DD.", true);
  };
  int64_t segundos = 0;
  if (!desde.empty()) {
    if (!LeerFecha(desde, segundos)) return error("desde", desde);
    sql += " AND ";
    sql += columna;
    sql += " >= @desde";
    params["desde"] = segundos;
  }
  if (!hasta.empty()) {
    if (!LeerFecha(hasta, segundos)) return error("hasta", hasta);
    sql += " AND ";
    sql += columna;
    sql += " <= @hasta";
    params["hasta"] = segundos + 86399;  // the whole "hasta" day
  }
  return std::nullopt;
}

std::string FechaATexto(int64_t segundos) {
  if (segundos <= 0) return std::string();
  const int64_t local = segundos + DesfaseActual();
  int64_t dias = local / 86400;
  if (local % 86400 < 0) dias--;
  int64_t y, m, d;
  CivilDesdeDias(dias, y, m, d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return buf;
}

// ---- Number formats ----

TSeparadores SeparadoresRegionales() {
  const plataforma::TFormatoRegional f = plataforma::FormatoRegional();
  TSeparadores sep;
  sep.miles = f.miles;
  sep.decimal = f.decimal;
  return sep;
}

std::string FormatoMiles(double valor) { return FormatoMiles(valor, SeparadoresRegionales()); }

std::string FormatoMiles(double valor, const TSeparadores& sep) {
  if (!std::isfinite(valor)) return "0";
  const double r = std::round(valor);  // halves away from zero
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(r), std::chars_format::fixed, 0);
  const std::string digitos(buf, res.ptr);
  const bool negativo = r < 0;
  return (negativo ? "-" : "") + Agrupar(digitos, sep.miles);
}

std::string FormatoUmbral(double valor) { return FormatoUmbral(valor, SeparadoresRegionales()); }

std::string FormatoUmbral(double valor, const TSeparadores& sep) {
  if (!std::isfinite(valor)) return "0";
  if (valor == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::general, 15);
  std::string t(buf, res.ptr);
  std::string salida;
  size_t e = t.find('e');
  std::string mantisa = t.substr(0, e);
  for (char c : mantisa) {
    if (c == '.') {
      salida += sep.decimal;
    } else {
      salida += c;
    }
  }
  if (e != std::string::npos) {
    // "1e+20" -> "1E20", "1e-05" -> "1E-5"
    const char signo = t[e + 1];
    const int exponente = std::atoi(t.c_str() + e + 2);
    salida += "E";
    if (signo == '-') salida += "-";
    salida += std::to_string(exponente);
  }
  return salida;
}

// ---- Arguments ----

std::string LeerTexto(const json& args, const char* nombre) {
  if (!args.is_object()) return std::string();
  auto it = args.find(nombre);
  if (it == args.end() || !it->is_string()) return std::string();
  return it->get<std::string>();
}

std::string LeerTextoRecortado(const json& args, const char* nombre) {
  return Recortar(LeerTexto(args, nombre));
}

std::optional<double> LeerNumero(const json& args, const char* nombre) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(nombre);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

int64_t LeerEntero(const json& args, const char* nombre, int64_t defecto) {
  if (!args.is_object()) return defecto;
  auto it = args.find(nombre);
  if (it == args.end() || !it->is_number()) return defecto;
  return EnteroDe(args, nombre);
}

bool LeerBooleano(const json& args, const char* nombre, bool defecto) {
  if (!args.is_object()) return defecto;
  auto it = args.find(nombre);
  if (it == args.end() || !it->is_boolean()) return defecto;
  return it->get<bool>();
}

int64_t EnteroDe(const json& fila, const char* nombre) {
  if (!fila.is_object()) return 0;
  auto it = fila.find(nombre);
  if (it == fila.end()) return 0;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    const uint64_t u = it->get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(u);
  }
  if (it->is_number_float()) return RedondearPar(it->get<double>());
  return 0;
}

double NumeroDe(const json& fila, const char* nombre) {
  if (!fila.is_object()) return 0;
  auto it = fila.find(nombre);
  if (it == fila.end() || !it->is_number()) return 0;
  return it->get<double>();
}

// ---- Paging ----

TPaginado LeerPaginado(const json& args, int64_t defecto) {
  TPaginado p;
  p.pedido = LeerEntero(args, "limite", defecto);
  p.limite = p.pedido < 1 ? defecto : p.pedido;
  if (p.limite > kTopeLimite) p.limite = kTopeLimite;
  p.offset = LeerEntero(args, "offset", 0);
  if (p.offset < 0) p.offset = 0;
  return p;
}

std::string ClausulaLimite(const TPaginado& p) {
  std::string s = " LIMIT " + std::to_string(p.limite);
  if (p.offset > 0) s += " OFFSET " + std::to_string(p.offset);
  return s;
}

std::string NotasPagina(const TPaginado& p, int64_t total, int64_t mostradas, EstiloNotas estilo) {
  std::string notas;
  const bool largo = estilo == EstiloNotas::Largo;
  if (p.offset + mostradas < total) {
    const std::string siguiente = std::to_string(p.offset + mostradas);
    notas += largo ? "\nHay mas resultados: pida la siguiente pagina con offset=" + siguiente + "."
                   : "\nHay mas: offset=" + siguiente + ".";
  }
  if (p.limite != p.pedido) {
    notas += "\nNota: limite ajustado a " + std::to_string(p.limite);
    notas += largo ? " (se pidio " + std::to_string(p.pedido) + ")." : std::string(".");
  }
  return notas;
}

}  // namespace orvan
