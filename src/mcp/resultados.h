// Rows and results of the MCP tools: read-only queries on connections of
// their own, rows as JSON objects, counts, and the tool result objects.
//
// A tool that answers rows runs its query and hands the rows, or the
// failure, to ResultadoFilas:
//
//   json filas;
//   std::string error;
//   ConsultarFilas(rutaBase, "SELECT codigo, nombre FROM ccostos", nullptr, filas, error);
//   return ResultadoFilas("Bodegas (centros de costo):", error, filas);
//
// Tools that page count and read through ResponderPagina (mcp/paginas.h).
//
// Every query takes a read-only connection ("PRAGMA query_only=ON") of its
// own for as long as it runs (ConexionLectura): from the connection cache of
// the tool call when there is one, else opened for it and closed after. The
// limits of the call (mcp/limites.h) apply to every such connection.
// Ownership: rows and results are values that belong to the caller; every
// connection and statement is released before the call returns, a lent
// connection going back to the call's cache.
//
// Thread rule: any thread; nothing here keeps state between calls. Query
// failures come back as false plus a message, never as exceptions, except
// EResultadoGrande, which passes through; FilaAJson throws
// std::runtime_error for a duplicate column name and EResultadoGrande past
// the answer cap.
#pragma once

#include <functional>
#include <string>

#include "foundation/json.h"
#include "mcp/escritor.h"  // rows hold TJSONNumeroPlano values, written by TextoJsonMcp
#include "mcp/limites.h"
#include "sqlite/cache_conexiones.h"

namespace orvan {

// Field separator of the tools' answer texts: a middle dot (U+00B7) between
// blanks.
inline constexpr const char* kSeparadorCampos = " \xC2\xB7 ";

// ---- Results ---------------------------------------------------------------

// The tool result object: { "content" : [{ "type" : "text", "text" : texto }],
// "isError" : esError }.
json ResultadoTexto(const std::string& texto, bool esError);

// error not empty: ResultadoTexto("Error de base de datos: " + error, true);
// otherwise titulo + "\n\n" + the rows' JSON text, or titulo + "\n\n" +
// "Sin resultados." when there are no rows.
json ResultadoFilas(const std::string& titulo, const std::string& error, const json& filas);

// ---- Queries ---------------------------------------------------------------

// Runs the first statement of `sql` on a read-only connection
// (ConexionLectura), binding `parametros` by name (member n binds @n) when
// not null, and appends one FilaAJson object per row to `filas` (reset to
// an empty array first). Returns false with the exception's message in
// `error` on any failure (library, open, prepare, bind, step, duplicate
// column); a statement the limits stopped fails with their reason instead
// of SQLite's "interrupted". Rows read before the failure stay in `filas`.
bool ConsultarFilas(const std::string& rutaBase, const std::string& sql, const json* parametros,
                    json& filas, std::string& error);

// The same, with `ajustar` run on the connection after it is made read-only
// and before the statement is prepared (for instance to install an
// authorizer). An exception from `ajustar` is a failure like any other.
bool ConsultarFilas(const std::string& rutaBase, const std::string& sql, const json* parametros,
                    json& filas, std::string& error, const std::function<void(TDB&)>& ajustar);

// Runs "SELECT COUNT(*) AS n[, extras] FROM (" + sqlInterna + ")" with the
// same parameters. True with the first row (members "n" and the extras) in
// `fila`; false, and `fila` null, when the query fails or yields no row (the
// caller answers its own message, so the failure's text is not kept).
bool ContarFilas(const std::string& rutaBase, const std::string& sqlInterna,
                 const std::string& extras, const json* parametros, json& fila);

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

// A read-only connection to `rutaBase` with the limits applied, as every
// query of a tool runs on (tools that step statements directly use it too):
// lent by the cache of the TLimitesConsulta in force when it has one, else
// opened here (HacerSoloLectura) and closed when the handle goes. A lent
// connection can change nothing in the file, so the SQL functions
// changes(), total_changes() and last_insert_rowid() answer 0 on it, as on
// a new one. Throws what opening a TDB throws.
TConexionPrestada ConexionLectura(const std::string& rutaBase);

}  // namespace orvan
