// Reading a large JSON object body without building its tree.
//
// A restore body is one object whose bulk is a single string (the database
// in Base64). Parsing it whole keeps the text, the tree's copy of that
// string and the decoded bytes in memory together. Here one pass over the
// text checks the object's outline and records where each top-level member's
// value lies; the caller parses the small values and walks the big string in
// pieces.
//
// The reader is strict and says no to anything it does not vouch for (a byte
// order mark, a control byte in a string, a bad escape, unbalanced brackets,
// text after the object): the caller then parses the whole text as before,
// so a body it refuses is answered exactly as it always was. Values other
// than strings are only delimited here; the caller's parser checks them.
//
// Thread rule: pure functions over the caller's text; nothing is kept.
// Nothing throws except std::bad_alloc (and whatever `destino` throws).
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace orvan {

struct TMiembroJson {
  std::string_view clave;  // the key as written, quotes included
  std::string_view valor;  // the value as written (a string keeps its quotes)
};

// The top-level members of `texto` in order (repeats kept), or nothing when
// `texto` is not one object this reader vouches for.
std::optional<std::vector<TMiembroJson>> MiembrosDeObjeto(std::string_view texto);

// Walks a JSON string value as written (quotes included) and hands its text
// to `destino` in pieces of at most `tope` bytes, escapes resolved (a run of
// escapes is a piece of its own, between the plain text around it). Only
// ASCII text is walked: false, before or after some pieces were handed
// over, when the value is not a string or holds a byte or escape beyond
// ASCII (the caller then parses it).
bool RecorrerCadenaAscii(std::string_view valor,
                         const std::function<void(std::string_view)>& destino,
                         size_t tope = size_t{1} << 20);

}  // namespace orvan
