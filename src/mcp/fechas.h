// Dates of the MCP tools: the "AAAA-MM-DD" days tools take, the date range
// filter of the tools with "desde"/"hasta", and the calendar day a stored
// date is shown as.
//
// Date columns hold Unix time (seconds since 1970, UTC). Days are read and
// written in local time with the offset from UTC in force now, for dates of
// every season: the client application converts the same way, and it keeps
// LeerFecha and FechaATexto exact inverses. Texts and the tool error are
// returned as values; FiltrarFechas writes only into the caller's query
// text and parameters.
//
// Thread rule: pure functions of their arguments and the current offset;
// any thread. Nothing here throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.h"

namespace orvan {

// "AAAA-MM-DD", trimmed, read by LeerDiaAAAAMMDD (foundation/cadenas.h) to
// the seconds of that day's local midnight, using the current offset from
// UTC. Tools take a narrower range than that reader: false when the trimmed
// text is shorter than 10 characters, the year is outside 1900..2200, or the
// reader refuses it.
bool LeerFecha(std::string_view texto, int64_t& segundos);

// Seconds since 1970 (UTC) as the local calendar day "yyyy-mm-dd", using the
// current offset from UTC; the empty text for 0 or less.
std::string FechaATexto(int64_t segundos);

// How a tool words a refused "desde"/"hasta" date: `Fecha "desde" invalida.
// Use AAAA-MM-DD.` (Breve) or `Fecha "desde" invalida: "<value>". Use
// AAAA-MM-DD.` (ConValor).
enum class EstiloErrorFecha { Breve, ConValor };

// The "desde"/"hasta" filter of a tool on `columna` (as the query names it,
// e.g. "k.fecha"): an empty text adds nothing; otherwise
// " AND <columna> >= @desde" with @desde = LeerFecha(desde), and
// " AND <columna> <= @hasta" with @hasta = LeerFecha(hasta) + 86399, so the
// whole "hasta" day is in. Appends to `sql` and binds in `parametros`. Returns
// the tool error the tool answers for a date LeerFecha refuses ("desde"
// checked first), or nullopt.
std::optional<json> FiltrarFechas(const std::string& desde, const std::string& hasta,
                                  std::string_view columna, EstiloErrorFecha estilo,
                                  std::string& sql, json& parametros);

}  // namespace orvan
