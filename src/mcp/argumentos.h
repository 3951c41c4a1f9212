// Reading members of the JSON objects the MCP tools get and make: the
// arguments of a call and the rows of a result.
//
// Members are found by their exact name; a member of the wrong JSON type
// counts as missing, and so does every member of a value that is not an
// object. Integers accept any JSON number, fractional ones rounded to the
// nearest integer (halves to even) and clamped to the 64-bit range.
// Every reader returns a copy; nothing refers into the object read.
//
// Thread rule: pure functions of their arguments; any thread. Nothing here
// throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/json.h"

namespace orvan {

// ---- Arguments -------------------------------------------------------------

// The string member `nombre`, or "" when missing or not a string. Not trimmed.
std::string LeerTexto(const json& args, const char* nombre);
// LeerTexto, trimmed (Recortar).
std::string LeerTextoRecortado(const json& args, const char* nombre);
// Any JSON number, as an integer; `defecto` when missing or not a number.
int64_t LeerEntero(const json& args, const char* nombre, int64_t defecto);
// Any JSON number; nullopt when missing or not a number.
std::optional<double> LeerNumero(const json& args, const char* nombre);
// A JSON boolean; `defecto` otherwise.
bool LeerBooleano(const json& args, const char* nombre, bool defecto);

// ---- Rows ------------------------------------------------------------------

// A member of a result row read as an integer or as a number; 0 when
// missing, null or not a number.
int64_t EnteroDe(const json& fila, const char* nombre);
double NumeroDe(const json& fila, const char* nombre);

}  // namespace orvan
