// SHA-256, HMAC-SHA-256 and Base64: the hashing and the encoding the session
// tokens are built from and whole-database uploads arrive in.
//
// Usage:
//   std::string firma = HmacSha256Hex(clave, texto);
//   std::string bytes = Base64Decode(texto);
//   TBase64Decodificador d;  // the same decoding, for text that comes in pieces
//   for (each piece) d.Agregar(piece, bytes);
//
// Ownership: the functions return what they make; a TBase64Decodificador
// belongs to its caller and appends to the string it is given.
//
// Thread rule: any thread; the functions are pure, and a decoder is used by
// one thread at a time. Nothing here throws except std::bad_alloc.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

using TDigest = std::array<uint8_t, 32>;

// SHA-256 (FIPS 180-4) of the bytes.
TDigest Sha256(std::string_view datos);
// HMAC-SHA-256 (RFC 2104, 64-byte block) of `mensaje` keyed with `clave`.
TDigest HmacSha256(std::string_view clave, std::string_view mensaje);
// The same as 64 lowercase hexadecimal digits.
std::string HmacSha256Hex(std::string_view clave, std::string_view mensaje);

// Standard Base64 with "=" padding and no line breaks.
std::string Base64Encode(std::string_view datos);
// Lenient decoding: missing padding is tolerated, characters outside the
// alphabet are skipped, and the first "=" ends the data. Never fails.
std::string Base64Decode(std::string_view texto);

// Base64Decode over text that arrives in pieces: the bytes appended to
// `salida` over all calls equal Base64Decode of the pieces joined.
class TBase64Decodificador {
 public:
  void Agregar(std::string_view trozo, std::string& salida);

 private:
  uint32_t acumulado_ = 0;
  int bits_ = 0;
  bool terminado_ = false;  // an "=" was seen: the rest is ignored
};

}  // namespace orvan
