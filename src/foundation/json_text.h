// A streaming JSON text builder and the JSON string escapers of the house.
//
// Two escaping rules, each named for what it does:
//  - JsonEscape / JsonEscapeAppend: '"', '\\', \b \t \n \f \r escaped, every
//    other byte below 0x20 as \u00xx; UTF-8 sequences copied, a byte of 0x80
//    or above that starts no sequence becomes U+FFFD, so any bytes give
//    valid JSON. The \u00xx digits are lower case (the bridge's answers) or
//    upper case (the MCP writer), as the caller asks.
//  - JsonEscapeDropControls: '"', '\\', \n \r \t escaped, every other byte
//    below 0x20 dropped, all else (invalid UTF-8 included) copied as it is:
//    the order result's texts.
//
// TJsonBuf writes JSON straight into a growing buffer, without a document
// tree; no spaces or line breaks are ever written and no structure is
// checked (callers keep begin/end balanced and nest at most 31 levels).
// Output never depends on the process locale. A new builder starts with
// room for about the last text taken on the same thread.
//
// Thread rule: one builder per unit of work, never shared. Nothing throws
// except std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

// The case of the hexadecimal digits of a \u00xx escape.
enum class HexJson { Minusculas, Mayusculas };

// Body of a JSON string (no quotes) for UTF-8 text; invalid sequences become
// U+FFFD, control bytes are escaped (\u00xx in lower case).
std::string JsonEscape(std::string_view texto);
// Appends JsonEscape(texto) to `destino` (no temporary when nothing needs
// escaping), with the \u00xx digits in the case asked.
void JsonEscapeAppend(std::string& destino, std::string_view texto,
                      HexJson hex = HexJson::Minusculas);

// Body of a JSON string (no quotes) by the other rule: quote, backslash, LF,
// CR and tab escaped; other bytes below 0x20 dropped; every other byte,
// invalid UTF-8 included, copied unchanged. No \u escapes are ever written.
std::string JsonEscapeDropControls(std::string_view texto);

// JSON number text of a double: NaN "null", integral values below 1e15 as
// integers, others in 15-significant-digit general format with "e".
std::string JsonFloat(double valor);

namespace json_text_internal {
// Room JsonFloat's text needs ("-0.0000" and 15 digits is the longest).
inline constexpr size_t kLargoFloat = 32;
// JsonFloat's text written into `destino` (kLargoFloat bytes); its end.
char* EscribirFloat(char* destino, double valor);
// The same number in the 15-digit general form built from Decimal15, the
// one JsonFloat writes for values that are not integers (its fixed form is
// printf's %.15g; only the exponent form differs).
std::string FormatoGeneral(double valor);
}  // namespace json_text_internal

// A finite double rounded to 15 significant digits, as decimal digits: the
// value is 0.cifras x 10^(exponente + 1), i.e. `exponente` is the power of
// ten of the first digit. `cifras` always holds 15 digits (trailing zeros
// kept). Every decimal text of a double starts from here, so binary noise
// (1234567.6000000001) never reaches a reader.
struct TDecimal15 {
  bool negativo = false;
  std::string cifras;
  int exponente = 0;
};
TDecimal15 Decimal15(double valor);

// Length of the UTF-8 sequence that starts at `pos` when it is one the
// escaping keeps (1 for ASCII; 2-4 for a lead byte followed by enough
// continuation bytes), or 0 when the byte there must become U+FFFD. Only the
// lead byte and the continuation bytes are checked: overlong forms and
// encoded surrogates pass, as the escaping promises.
size_t LargoUtf8(std::string_view texto, size_t pos);

class TJsonBuf {
 public:
  TJsonBuf();
  TJsonBuf(const TJsonBuf&) = delete;
  TJsonBuf& operator=(const TJsonBuf&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The complete key fragment: quote, escaped name, quote, colon.
  void AddRawKey(std::string_view fragmento);
  void AddString(std::string_view texto);
  void AddInt(int64_t valor);
  void AddFloat(double valor);
  void AddNull();

  // A copy of the text written so far; the builder keeps it.
  std::string GetText() const;
  // Moves the text out without copying; the builder is empty afterwards.
  std::string TakeText();
  int32_t Length() const { return static_cast<int32_t>(data_.size()); }

 private:
  void Separador();
  bool* Bandera();  // firstAtLevel_[depth_], or null when out of range
  void Reservar(size_t n);

  std::string data_;  // size() is the written length, capacity() the room
  int32_t depth_ = 0;
  bool firstAtLevel_[32];
};

}  // namespace orvan
