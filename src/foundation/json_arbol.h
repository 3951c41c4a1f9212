// A JSON text parsed whole in time linear in its length.
//
// json::parse builds an ordered_json object by looking every new key up
// among the members read so far, one by one: an object of n members costs
// n²/2 key comparisons, seconds of CPU for a body of a megabyte.
// ParsearJson builds the very same tree (member order, a repeated key
// keeping its first place and its last value, numbers, strings) from the
// same parser's events, but an object with many members finds its keys
// through an index of SipHash values keyed per process, so no text can make
// the lookups slow. Memory is the tree's own, linear in the text.
//
// Usage:
//   json objeto = ParsearJson(cuerpo);           // throws what json::parse throws
//   json mensaje = ParsearJson(cuerpo, 256);      // also EJsonDemasiadoAnidado
//
// Thread rule: pure functions; nothing is shared. Throws what json::parse
// throws for a text it refuses (json::parse_error, json::out_of_range),
// EJsonDemasiadoAnidado as below, and std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "foundation/json.h"

namespace orvan {

struct EJsonDemasiadoAnidado : std::runtime_error {
  EJsonDemasiadoAnidado() : std::runtime_error("JSON demasiado anidado") {}
};

// The tree json::parse(texto) gives. With `profundidadMaxima` above zero, a
// value or key inside more containers than that throws EJsonDemasiadoAnidado
// as soon as it is met, as a json::parse callback refusing that depth does.
json ParsearJson(std::string_view texto, size_t profundidadMaxima = 0);

// The members of one object under construction, found as operator[] finds
// them (a new key goes last; a repeated one is the member already there),
// in constant time however many there are. One per object, used for every
// member added to it and for nothing else in between.
class TMiembrosJson {
 public:
  // The value of `clave` in `objeto` (an object), added as null when new.
  json& Miembro(json& objeto, std::string_view clave);

 private:
  void Indexar(const json::object_t& miembros);

  std::vector<size_t> ranuras_;  // 1 + a member's position; 0 is free
};

}  // namespace orvan
