// Session tokens of the /proxy endpoint.
//
// A token is "<payload>.<signature>": the payload is the Base64 of
// {"exp":<unix seconds>}, the signature the lowercase hex HMAC-SHA-256 of
// the payload text keyed with the remote password (both from
// foundation/sha256_base64.h). Tokens are stateless: changing the password
// invalidates every token issued before.
//
// Usage:
//   std::string token = IssueToken(pass);
//   TValidacionToken v = ValidateToken(token, pass);
//   if (!v.valido) answer 401 with v.mensaje;
//
// Thread rule: any thread; everything here is a pure function of its
// arguments and the clock. Nothing throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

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
