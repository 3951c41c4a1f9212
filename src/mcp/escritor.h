// The one JSON text style of everything the MCP server writes, and the plain
// decimal number it uses for fractional values.
//
// Style: "{ "a" : 1, "b" : [1, 2] }", empty containers "{}" and "[]", all on
// one line. Strings are escaped by JsonEscapeAppend (foundation/json_text.h)
// with upper-case hex: '"', '\\', \b \t \n \f \r, and every other byte
// below 32 as \u00XX; '/' and UTF-8 sequences are copied unchanged, and a
// byte of 128 or above that starts no sequence becomes U+FFFD, so text the
// database holds in another encoding still gives valid JSON. Members keep
// their insertion order (ordered_json).
// Integers are written in decimal; every floating-point value is written as
// a TJSONNumeroPlano (fractional values produced by the server are always
// plain decimals, never exponents).
//
// Thread rule: pure functions, any thread. Nothing throws except
// std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

#include "foundation/json.h"
#include "foundation/json_text.h"

namespace orvan {

// A JSON floating-point value shown in plain decimal notation: pattern
// "0.##########" with "." as separator, no grouping, no exponent, at most ten
// decimals after rounding, trailing zeros and point dropped (2.5 -> "2.5",
// 0.1 + 0.2 -> "0.3", 1e15 -> "1000000000000000"). The pattern is applied to
// the value taken to 15 significant digits first (all a double holds
// reliably), so 1234567.6 is "1234567.6", not its binary expansion; the dropped
// decimals round half away from zero (2.675 -> "2.675"). Non-finite values
// have no such form and are written as null so the text stays valid JSON.
//
// In the document model it is simply a number_float; this class names the
// two text forms such a value has.
class TJSONNumeroPlano {
 public:
  explicit TJSONNumeroPlano(double valor) : valor_(valor) {}

  double Valor() const { return valor_; }
  // The JSON text (plain decimal).
  std::string AsJson() const;
  // The general text form used by CSV output: scientific with 17 significant
  // digits, "d.ddddddddddddddddE+ddd" (2.5 -> "2.5000000000000000E+000").
  std::string AsString() const;
  // As a document value (a number_float).
  json AsValue() const { return json(valor_); }

 private:
  double valor_;
};

// Appends the spaced JSON text of `valor` to `destino`.
void EscribirJson(const json& valor, std::string& destino);
// The spaced JSON text of `valor`.
std::string TextoJsonMcp(const json& valor);
// The number of bytes the writer's escaping (JsonEscapeAppend with
// HexJson::Mayusculas) appends for `texto`, without writing them.
size_t LargoEscapado(std::string_view texto);

}  // namespace orvan
