#include "bridge/tokens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "foundation/sha256_base64.h"

namespace orvan {

namespace {

// Signs a payload text the way the server does, for hand-made tokens.
std::string Firmado(const std::string& payload, const std::string& pass) {
  return payload + "." + HmacSha256Hex(pass, payload);
}

constexpr int64_t kAhora = 1700000000;
constexpr char kInvalido[] = "Token inválido o expirado";
constexpr char kFormato[] = "Formato de token inválido";

// --- Tokens ---

TEST(Tokens, IssuedTokenHasTheWireForm) {
  const std::string token = IssueToken("secreto", kAhora);
  ASSERT_EQ(token.size(), 89u);
  const size_t punto = token.find('.');
  ASSERT_EQ(punto, 24u);
  const std::string payload = token.substr(0, punto);
  EXPECT_EQ(Base64Decode(payload), "{\"exp\":1700259200}");
  EXPECT_EQ(payload, Base64Encode("{\"exp\":1700259200}"));
  const std::string firma = token.substr(punto + 1);
  EXPECT_EQ(firma, HmacSha256Hex("secreto", payload));
  EXPECT_EQ(firma.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Tokens, ValidUntilTheEndOfItsExpirySecond) {
  const std::string token = IssueToken("secreto", kAhora);
  for (int64_t cuando : {kAhora, kAhora + kVidaToken - 1, kAhora + kVidaToken}) {
    const TValidacionToken v = ValidateToken(token, "secreto", cuando);
    EXPECT_TRUE(v.valido) << cuando;
    EXPECT_EQ(v.mensaje, "");
  }
  const TValidacionToken vencido = ValidateToken(token, "secreto", kAhora + kVidaToken + 1);
  EXPECT_FALSE(vencido.valido);
  EXPECT_EQ(vencido.mensaje, kInvalido);
}

TEST(Tokens, DefaultClockIssuesAFreshToken) {
  const std::string token = IssueToken("clave");
  EXPECT_TRUE(ValidateToken(token, "clave").valido);
  EXPECT_FALSE(ValidateToken(token, "otra").valido);
}

TEST(Tokens, RejectedTokens) {
  const std::string pass = "secreto";
  const std::string bueno = IssueToken(pass, kAhora);
  const std::string payload = bueno.substr(0, bueno.find('.'));
  std::string mayusculas = bueno;
  for (size_t i = 25; i < mayusculas.size(); ++i) {
    mayusculas[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mayusculas[i])));
  }
  ASSERT_NE(mayusculas, bueno);

  struct Caso {
    const char* nombre;
    std::string token;
    std::string pass;
    const char* mensaje;
  };
  const Caso casos[] = {
      {"empty", "", pass, kFormato},
      {"no dot", "abc", pass, kFormato},
      {"two dots", bueno + ".x", pass, kFormato},
      {"dot in payload half", "a.b.c", pass, kFormato},
      {"password changed", bueno, "secreto2", kInvalido},
      {"password case", bueno, "Secreto", kInvalido},
      {"uppercase signature", mayusculas, pass, kInvalido},
      {"short signature", bueno.substr(0, bueno.size() - 1), pass, kInvalido},
      {"long signature", bueno + "0", pass, kInvalido},
      {"empty signature", payload + ".", pass, kInvalido},
      {"payload changed", Base64Encode("{\"exp\":9999999999}") + bueno.substr(24), pass, kInvalido},
      {"not JSON", Firmado(Base64Encode("exp"), pass), pass, kInvalido},
      {"array", Firmado(Base64Encode("[9999999999]"), pass), pass, kInvalido},
      {"no exp", Firmado(Base64Encode("{\"x\":9999999999}"), pass), pass, kInvalido},
      {"exp as text", Firmado(Base64Encode("{\"exp\":\"9999999999\"}"), pass), pass, kInvalido},
      {"exp null", Firmado(Base64Encode("{\"exp\":null}"), pass), pass, kInvalido},
      {"exp beyond int64", Firmado(Base64Encode("{\"exp\":18446744073709551615}"), pass), pass,
       kInvalido},
      {"expired", Firmado(Base64Encode("{\"exp\":1699999999}"), pass), pass, kInvalido},
  };
  for (const Caso& c : casos) {
    const TValidacionToken v = ValidateToken(c.token, c.pass, kAhora);
    EXPECT_FALSE(v.valido) << c.nombre;
    EXPECT_EQ(v.mensaje, c.mensaje) << c.nombre;
  }
}

TEST(Tokens, AcceptedHandMadeTokens) {
  const std::string pass = "secreto";
  // 19 bytes of JSON: the payload normally ends in "==".
  std::string sinRelleno = Base64Encode("{\"exp\":17000000000}");
  ASSERT_EQ(sinRelleno.substr(sinRelleno.size() - 2), "==");
  sinRelleno.resize(sinRelleno.size() - 2);

  const std::pair<std::string, std::string> casos[] = {
      // token, password
      {Firmado(sinRelleno, pass), pass},
      {Firmado(Base64Encode("{\"exp\":1700000000}"), pass), pass},  // expires this second
      {Firmado(Base64Encode("{\"a\":1,\"exp\":1800000000.0}"), pass), pass},
      {Firmado(Base64Encode("{\"exp\":1700000000}"), ""), ""},  // an empty password still signs
  };
  for (const auto& [token, clave] : casos) {
    const TValidacionToken v = ValidateToken(token, clave, kAhora);
    EXPECT_TRUE(v.valido) << token;
    EXPECT_EQ(v.mensaje, "") << token;
  }
}

}  // namespace

}  // namespace orvan
