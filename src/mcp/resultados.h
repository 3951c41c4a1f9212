// The machinery every MCP tool shares: read-only queries on private
// connections, rows as JSON, counts, result objects, dates, number formats,
// argument readers and the paging pattern.
//
// A tool handler typically reads its arguments with the Leer* helpers,
// builds a base query and a parameters object, counts with ContarFilas,
// fetches one page with ConsultarFilas and answers ResultadoFilas:
//
//   TPaginado p = LeerPaginado(args, 100);
//   json params = json::object();
//   params["codigo"] = codigo;
//   json cuenta;
//   if (!ContarFilas(ruta, base, "", &params, cuenta))
//     return ResultadoTexto("No se pudo ...", true);
//   json filas;
//   std::string error;
//   if (!ConsultarFilas(ruta, base + " ORDER BY x" + ClausulaLimite(p), &params, filas, error))
//     return ResultadoFilas("", error, filas);
//   int64_t total = EnteroDe(cuenta, "n");
//   std::string cab = "... " + std::to_string(total) + " ..." +
//                     NotasPagina(p, total, filas.size(), EstiloNotas::Largo);
//   return ResultadoFilas(cab, "", filas);
//
// Every query takes a read-only connection ("PRAGMA query_only=ON") of its
// own for as long as it runs (ConexionLectura): from the connection cache of
// the tool call when there is one, else opened for it and closed after.
//
// One tool call may not take the database for ever nor build an answer of
// any size: a TLimitesConsulta on the calling thread (LlamarHerramienta makes
// one) gives every read-only connection a deadline and a check that the
// client is still there (SQLite's progress handler, and inside one call of
// the functions TDB::AcotarFunciones bounds), SQLITE_LIMIT_LENGTH, a short
// LIKE pattern limit, and counts the bytes of the rows read against a cap.
//
// Thread rule: any thread; nothing here keeps state between calls except a
// cache of the regional separators and the limits of the call running on
// the thread. FilaAJson throws std::runtime_error for a duplicate column
// name and EResultadoGrande past the answer cap; query failures come back as
// false plus a message (EResultadoGrande passes through).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/cadenas.h"
#include "mcp/escritor.h"
#include "sqlite/cache_conexiones.h"

namespace orvan {

// ---- Limits of one tool call -----------------------------------------------

inline constexpr int kLimiteSegundosPorDefecto = 30;
// The largest answer one tool call builds, and the largest single value
// SQLite may make on a read-only connection.
inline constexpr size_t kTopeRespuesta = size_t{16} << 20;
// The longest LIKE or GLOB pattern on a read-only connection, in bytes
// (SQLite's default: 50,000). Search texts are a few dozen bytes (the tools
// wrap theirs in "%...%"); the matcher recurses once per "%" or "*", so a
// short pattern also keeps it shallow.
inline constexpr int kTopePatron = 500;

// The rows of one tool call passed the answer cap.
class EResultadoGrande : public std::runtime_error {
 public:
  EResultadoGrande();
};

// The limits of the tool call running on this thread, from construction to
// destruction (nested objects hide the outer one meanwhile):
//  - a deadline `segundos` from now and, when given, `clienteSeFue`, polled
//    a few times a second: past the one or once the other says so, SQLite's
//    progress handler stops the running statement, and the query fails with
//    Motivo() as its message;
//  - `topeBytes` for the JSON text of all rows read (FilaAJson counts them);
//  - `conexiones`, when given, lends the call's read-only connections
//    (ConexionLectura); it must outlive the object.
//
//   TLimitesConsulta limites(30, [&req] { return req.clienteSeFue(); });
//   json r = LlamarHerramienta(nombre, args, ruta);
//
// Thread rule: used only on the thread that made it.
class TLimitesConsulta {
 public:
  explicit TLimitesConsulta(int segundos = kLimiteSegundosPorDefecto,
                            std::function<bool()> clienteSeFue = {},
                            size_t topeBytes = kTopeRespuesta,
                            TCacheConexiones* conexiones = nullptr);
  ~TLimitesConsulta();
  TLimitesConsulta(const TLimitesConsulta&) = delete;
  TLimitesConsulta& operator=(const TLimitesConsulta&) = delete;

  // The limits in force on this thread, or null.
  static TLimitesConsulta* Actual();

  // For the progress handler: true when the statement must stop now (and
  // Motivo() then says why). Never throws.
  bool Detener() noexcept;
  // Adds the bytes of one row; throws EResultadoGrande past the cap.
  void Contar(size_t bytes);
  // Why a statement was stopped; empty while none was.
  const std::string& Motivo() const { return motivo_; }
  // The cache the call's connections come from, or null.
  TCacheConexiones* Conexiones() const { return conexiones_; }

 private:
  std::chrono::steady_clock::time_point limite_;
  std::chrono::steady_clock::time_point proximaConsulta_;
  int segundos_;
  std::function<bool()> clienteSeFue_;
  size_t topeBytes_;
  size_t bytes_ = 0;
  std::string motivo_;
  TCacheConexiones* conexiones_;
  TLimitesConsulta* anterior_;
};

// Puts the limits on a read-only connection the caller opened: the length
// and pattern limits and the bounded functions (TDB::AcotarFunciones)
// always, the progress handler when a TLimitesConsulta is in force (none
// otherwise). HacerSoloLectura and ConexionLectura call it. Throws
// ESqliteError when SQLite refuses a function.
void AplicarLimites(TDB& db);

// ---- Results ---------------------------------------------------------------

// The tool result object: { "content" : [{ "type" : "text", "text" : texto }],
// "isError" : esError }.
json ResultadoTexto(const std::string& texto, bool esError);

// error not empty: ResultadoTexto("Error de base de datos: " + error, true);
// otherwise titulo + "\n\n" + the rows' JSON text, or titulo + "\n\n" +
// "Sin resultados." when there are no rows.
json ResultadoFilas(const std::string& titulo, const std::string& error, const json& filas);

// ---- Queries ---------------------------------------------------------------

// Runs the first statement of `sql` on a new read-only connection, binding
// `parametros` by name (member n binds @n) when not null, and appends one
// FilaAJson object per row to `filas` (reset to an empty array first).
// Returns false with the exception's message in `error` on any failure
// (library, open, prepare, bind, step, duplicate column); rows read before
// the failure stay in `filas`.
bool ConsultarFilas(const std::string& ruta, const std::string& sql, const json* parametros,
                    json& filas, std::string& error);

// The same, with `ajustar` run on the connection after it is made read-only
// and before the statement is prepared (for instance to install an
// authorizer). An exception from `ajustar` is a failure like any other.
bool ConsultarFilas(const std::string& ruta, const std::string& sql, const json* parametros,
                    json& filas, std::string& error, const std::function<void(TDB&)>& ajustar);

// Runs "SELECT COUNT(*) AS n[, extras] FROM (" + sqlInterna + ")" with the
// same parameters. True with the first row (members "n" and the extras) in
// `fila`; false, and `fila` null, when the query fails or yields no row.
bool ContarFilas(const std::string& ruta, const std::string& sqlInterna, const std::string& extras,
                 const json* parametros, json& fila);

// The current row as an object, one member per column in column order:
// integers (columns named exactly "fecha"/"fecha2" become FechaATexto text),
// integral floats below 1e15 in magnitude as integers, other floats as
// TJSONNumeroPlano values, null, text and blobs as strings. Throws
// std::runtime_error `Duplicate object member: "name"` when two columns share
// a name, and EResultadoGrande when the row takes the call's answer past its
// cap (checked before the row's text is copied).
json FilaAJson(TStmt& stmt);

// Runs "PRAGMA query_only=ON" on a connection the caller opened, and
// applies the limits (AplicarLimites). Throws ESqliteError like TDB::Exec.
void HacerSoloLectura(TDB& db);

// A read-only connection to `ruta` with the limits applied, as every query
// of a tool runs on (tools that step statements directly use it too): lent
// by the cache of the TLimitesConsulta in force when it has one, else
// opened here (HacerSoloLectura) and closed when the handle goes. A lent
// connection can change nothing in the file, so the SQL functions
// changes(), total_changes() and last_insert_rowid() answer 0 on it, as on
// a new one. Throws what opening a TDB throws.
TConexionPrestada ConexionLectura(const std::string& ruta);

// ---- Dates -----------------------------------------------------------------

// "AAAA-MM-DD", trimmed, read by LeerDiaAAAAMMDD (foundation/cadenas.h) to
// the seconds of that day's local midnight, using the current offset from
// UTC. Tools take a narrower range than that reader: false when the trimmed
// text is shorter than 10 characters, the year is outside 1900..2200, or the
// reader refuses it.
bool LeerFecha(std::string_view texto, int64_t& segundos);

// How a tool words a refused "desde"/"hasta" date: `Fecha "desde" invalida.
// Use AAAA-MM-DD.` (Breve) or `Fecha "desde" invalida: "<value>". Use
// AAAA-MM-DD.` (ConValor).
enum class EstiloErrorFecha { Breve, ConValor };

// The "desde"/"hasta" filter of a tool on `columna` (as the query names it,
// e.g. "k.fecha"): an empty text adds nothing; otherwise
// " AND <columna> >= @desde" with @desde = LeerFecha(desde), and
// " AND <columna> <= @hasta" with @hasta = LeerFecha(hasta) + 86399, so the
// whole "hasta" day is in. Appends to `sql` and binds in `params`. Returns
// the tool error for a date LeerFecha refuses ("desde" checked first), or
// nullopt.
std::optional<json> FiltrarFechas(const std::string& desde, const std::string& hasta,
                                  std::string_view columna, EstiloErrorFecha estilo,
                                  std::string& sql, json& params);

// Seconds since 1970 (UTC) as the local calendar day "yyyy-mm-dd", using the
// current offset from UTC; the empty text for 0 or less.
std::string FechaATexto(int64_t segundos);

// ---- Number formats of result texts ----------------------------------------

// The thousands and decimal separators of the locale the environment names
// (LC_ALL, then LC_NUMERIC, then LANG), read without touching the process
// locale. The C locale, an unknown locale or an empty separator give "," and
// ".".
struct TSeparadores {
  std::string miles = ",";
  std::string decimal = ".";
};
TSeparadores SeparadoresRegionales();

// "#,##0": rounded to a whole number (halves away from zero), grouped in
// thousands (1234567.6 -> "1,234,568" / "1.234.568").
std::string FormatoMiles(double valor);
std::string FormatoMiles(double valor, const TSeparadores& sep);

// Threshold values echoed in headers: the shortest general text of the
// number with the regional decimal separator (10 -> "10", 2.5 -> "2,5").
std::string FormatoUmbral(double valor);
std::string FormatoUmbral(double valor, const TSeparadores& sep);

// ---- Arguments (a member of the wrong JSON type counts as missing) --------

// The string member `nombre`, or "" when missing or not a string. Not trimmed.
std::string LeerTexto(const json& args, const char* nombre);
// LeerTexto, trimmed.
std::string LeerTextoRecortado(const json& args, const char* nombre);
// Any JSON number, fractional ones rounded to the nearest integer (halves to
// even, clamped to the 64-bit range); `defecto` when missing or not a number.
int64_t LeerEntero(const json& args, const char* nombre, int64_t defecto);
// Any JSON number; nullopt when missing or not a number.
std::optional<double> LeerNumero(const json& args, const char* nombre);
// A JSON boolean; `defecto` otherwise.
bool LeerBooleano(const json& args, const char* nombre, bool defecto);

// A member of a result row read as an integer (floats rounded, halves to
// even) or as a number; 0 when missing, null or not a number.
int64_t EnteroDe(const json& fila, const char* nombre);
double NumeroDe(const json& fila, const char* nombre);

// ---- Paging ----------------------------------------------------------------

struct TPaginado {
  int64_t pedido = 0;  // "limite" as read (the default when missing)
  int64_t limite = 0;  // effective: default when below 1, 500 when above
  int64_t offset = 0;  // "offset", negative becomes 0
};

inline constexpr int64_t kTopeLimite = 500;

// Reads "limite" (default `defecto`) and "offset" (default 0).
TPaginado LeerPaginado(const json& args, int64_t defecto);

// " LIMIT <limite>" and, only when the offset is above 0, " OFFSET <offset>".
std::string ClausulaLimite(const TPaginado& p);

enum class EstiloNotas { Largo, Corto };

// The notes that follow a paged header, each preceded by one line feed: the
// "more" note when offset + mostradas < total, then the limit note when the
// effective limit differs from the requested one. Empty when neither applies.
std::string NotasPagina(const TPaginado& p, int64_t total, int64_t mostradas, EstiloNotas estilo);

}  // namespace orvan
