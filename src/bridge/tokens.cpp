#include "bridge/tokens.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "foundation/cadenas.h"
#include "foundation/sha256_base64.h"
#include "http/http.h"

namespace orvan {

namespace {

constexpr char kFormatoInvalido[] = "Formato de token inválido";
constexpr char kTokenInvalido[] = "Token inválido o expirado";

// The "exp" member as whole seconds; false when it is not a usable number.
bool LeerExpiracion(const nlohmann::ordered_json& exp, int64_t& valor) {
  switch (exp.type()) {
    case nlohmann::ordered_json::value_t::number_integer:
      valor = exp.get<int64_t>();
      return true;
    case nlohmann::ordered_json::value_t::number_unsigned: {
      const uint64_t u = exp.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      valor = static_cast<int64_t>(u);
      return true;
    }
    case nlohmann::ordered_json::value_t::number_float: {
      const double d = exp.get<double>();
      // Out-of-range conversions are undefined; such a payload is bogus.
      if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
      valor = std::llround(d);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::string IssueToken(const std::string& password) { return IssueToken(password, AhoraUnix()); }

std::string IssueToken(const std::string& password, int64_t ahora) {
  const std::string payload = Base64Encode("{\"exp\":" + std::to_string(ahora + kVidaToken) + "}");
  return payload + "." + HmacSha256Hex(password, payload);
}

TValidacionToken ValidateToken(std::string_view token, const std::string& password) {
  return ValidateToken(token, password, AhoraUnix());
}

TValidacionToken ValidateToken(std::string_view token, const std::string& password,
                               int64_t ahora) {
  const size_t punto = token.find('.');
  if (punto == std::string::npos || token.find('.', punto + 1) != std::string::npos) {
    return {false, kFormatoInvalido};
  }
  const std::string_view payload = token.substr(0, punto);
  const std::string_view firma = token.substr(punto + 1);
  if (!IgualesTiempoConstante(firma, HmacSha256Hex(password, payload))) {
    return {false, kTokenInvalido};
  }
  const auto datos = nlohmann::ordered_json::parse(Base64Decode(payload), nullptr, false);
  if (datos.is_discarded() || !datos.is_object()) return {false, kTokenInvalido};
  const auto exp = datos.find("exp");
  int64_t expira = 0;
  if (exp == datos.end() || !LeerExpiracion(*exp, expira)) return {false, kTokenInvalido};
  if (ahora > expira) return {false, kTokenInvalido};
  return {true, std::string()};
}

}  // namespace orvan
