// Session tokens of the /proxy endpoint, and the hashing and Base64 code
// they are built from.
//
// A token is "<payload>.<signature>": the payload is the Base64 of
// {"exp":<unix seconds>}, the signature the lowercase hex HMAC-SHA-256 of
// the payload text keyed with the remote password. Tokens are stateless:
// changing the password invalidates every token issued before.
//
// Usage:
//   std::string token = IssueToken(pass);
//   TValidacionToken v = ValidateToken(token, pass);
//   if (!v.valido) answer 401 with v.mensaje;
//
// Thread rule: any thread; everything here is a pure function of its
// arguments and the clock. Nothing throws except std::bad_alloc.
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

// Seconds a token stays valid after it is issued (72 hours).
inline constexpr int64_t kVidaToken = 259200;

// A token that expires kVidaToken seconds after `ahora` (default: now).
std::string IssueToken(const std::string& password);
std::string IssueToken(const std::string& password, int64_t ahora);

struct TValidacionToken {
  bool valido = false;
  // Empty when valid; else "Formato de token inválido" or
  // "Token inválido o expirado".
  std::string mensaje;
};

// Checks the signature against `password` (in constant time) and the expiry
// against `ahora` (default: now); valid through the whole expiry second.
TValidacionToken ValidateToken(std::string_view token, const std::string& password);
TValidacionToken ValidateToken(std::string_view token, const std::string& password,
                               int64_t ahora);

}  // namespace orvan
