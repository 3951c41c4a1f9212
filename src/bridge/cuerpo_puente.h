// A /proxy body read in two steps.
//
// First, without a tree, what decides whether the request may go on at all:
// whether the body is JSON the parser accepts (and if not, where it stops),
// whether it is an object, and its last top-level "action", "token" and
// "pass", as a whole parse would take them (the last of a repeated key
// counts). A body without a valid token never gets further, so it costs one
// pass over its bytes whatever its shape. Then, for a request that passed
// the token check, the whole object (ParsearJson: the same tree as
// json::parse, in linear time).
//
// Usage:
//   TCuerpoPuente c = LeerCuerpoPuente(req.cuerpo);
//   if (!c.revision.valido) log "JSON inválido: " + MotivoJson(c.revision);
//   std::string almacen;
//   std::string accion(TextoMiembro(c.accion, almacen));
//
// Thread rule: pure functions over the caller's text, which must outlive
// the views. TextoMiembro throws std::runtime_error as TextoJson does (an
// array or object); nothing else throws except std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

#include "foundation/json_sintaxis.h"

namespace orvan {

struct TCuerpoPuente {
  TRevisionJson revision;
  // The last top-level member of each name, as written (empty when absent
  // or when the body is not a valid object).
  std::string_view accion;
  std::string_view token;
  std::string_view pass;
};

TCuerpoPuente LeerCuerpoPuente(std::string_view cuerpo);

// What the log says of a refused body: only where the parser stopped (its
// own message would quote the input: a password, a token).
std::string MotivoJson(const TRevisionJson& revision);

// TextoJson of a member as written: the text of a string, numbers and
// booleans in their text form, empty when absent or null; an array or
// object throws TextoJson's error. A string written without escapes is
// returned as a view into the body, so a token as large as the body is
// never copied; anything else is made in `almacen`.
std::string_view TextoMiembro(std::string_view escrito, std::string& almacen);

}  // namespace orvan
