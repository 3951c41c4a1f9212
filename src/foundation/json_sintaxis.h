// A JSON text checked without building anything.
//
// A request body is checked before any of it is trusted: a body that holds
// no valid token must cost one pass over its bytes and a few counters, never
// a document tree. RevisarJson accepts exactly the texts that nlohmann's
// json::parse accepts with its defaults (a UTF-8 byte order mark skipped, no
// comments, strict UTF-8 in strings, a number too large for a double
// refused, nothing but blanks after the value, where a NUL byte ends the
// text), and refuses every other one at the byte that parser names, so an
// answer or a log line that depends on the parse stays what it was.
//
// The members of a top-level object can be watched as they pass, as written
// (the key with its quotes, the value as it stands), without being kept; a
// caller that needs a few of them turns their text into values with
// ValorPlano, as the parser would have made them.
//
// Usage:
//   std::string_view accion;  // the last one counts, as in a whole parse
//   TRevisionJson r = RevisarJson(cuerpo, [&](std::string_view clave, std::string_view valor) {
//     if (TextoDeCadena(clave) == "action") accion = valor;
//   });
//   if (!r.valido) log r.byte;
//
// Thread rule: pure functions over the caller's text; nothing is kept.
// Nothing throws except std::bad_alloc (and whatever the caller's function
// throws).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/json.h"

namespace orvan {

struct TRevisionJson {
  bool valido = false;
  // Only when not valid: the refusal json::parse gives. A number beyond a
  // double is its out_of_range error 406 (`desborde`); every other refusal
  // is a parse_error whose `byte` is this one.
  bool desborde = false;
  size_t byte = 0;
  // Only when valid: the first character of the value ('{' for an object,
  // '[' for an array, '"' for a string, ...).
  char raiz = 0;
};

// Called with each member of a top-level object, in the text's order, as
// written. Members seen before a refusal were seen all the same: the caller
// drops what it learnt when the text is refused.
using TMiembroVisto = std::function<void(std::string_view clave, std::string_view valor)>;

TRevisionJson RevisarJson(std::string_view texto, const TMiembroVisto& miembro = nullptr);

// The text of a string as written, quotes included, which RevisarJson
// accepted as part of a text: escapes resolved as the parser resolves them.
std::string TextoDeCadena(std::string_view escrita);

// The value a checked value's text stands for, as the parser makes it: a
// string, number, boolean or null as such; an array or object as an empty
// one of its kind (enough to tell the kind, never a tree).
json ValorPlano(std::string_view escrito);

}  // namespace orvan
