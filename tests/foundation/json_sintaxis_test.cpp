// The syntax check without a tree, against nlohmann's json::parse as the
// oracle: the same texts accepted, the same byte named for every refusal.
#include "foundation/json_sintaxis.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvan {

namespace {

// What json::parse says of a text, in RevisarJson's terms.
TRevisionJson Oraculo(const std::string& texto) {
  TRevisionJson r;
  try {
    const json valor = json::parse(texto);
    r.valido = true;
    r.raiz = valor.is_object() ? '{' : valor.is_array() ? '[' : valor.is_string() ? '"' : '?';
  } catch (const json::parse_error& e) {
    r.byte = e.byte;
  } catch (const json::out_of_range& e) {
    EXPECT_EQ(e.id, 406);
    r.desborde = true;
  }
  return r;
}

void Comparar(const std::string& texto) {
  const TRevisionJson esperado = Oraculo(texto);
  const TRevisionJson r = RevisarJson(texto);
  ASSERT_EQ(r.valido, esperado.valido) << "[" << texto << "]";
  if (esperado.valido) {
    if (esperado.raiz != '?') {
      EXPECT_EQ(r.raiz, esperado.raiz) << "[" << texto << "]";
    }
    return;
  }
  EXPECT_EQ(r.desborde, esperado.desborde) << "[" << texto << "]";
  if (!esperado.desborde) {
    EXPECT_EQ(r.byte, esperado.byte) << "[" << texto << "]";
  }
}

TEST(RevisarJson, RefusesWhereTheParserStops) {
  const std::vector<std::string> textos = {
      // Nothing, blanks, a lone NUL; the byte order mark whole or broken.
      "", " \t\r\n", std::string(1, '\0'), "\xEF\xBB\xBF{}", "\xEF\xBB\xBF", "\xEF\xBB{}",
      "\xEF{}", "\xEF\xBB\xBE{}", " \xEF\xBB\xBF{}", "\xBB\xBF{}",
      // Literals.
      "t", "tru", "trUe", "true", "false", "fals", "nul", "null", "nulll", "True", "x",
      // Numbers: every state of the number reader.
      "-", "-a", "--1", "01", "-01", "1.", "1.e5", "1.5", "1e", "1e+", "1E-", "1e+x", "1e5",
      "1.5e-3", "0.0", "-0", "+1", ".5", "1.5.", "1e5e5", "12345678901234567890",
      "-9223372036854775809", "18446744073709551616", "1e400", "-1e400", "1e-400",
      "1.7976931348623158e308", "1.7976931348623159e308", std::string(400, '9'),
      "0." + std::string(400, '0') + "1", "[1e309]", "{\"a\":1e309}", "[1e309,", "1e309 x",
      // Strings.
      "\"", "\"abc", "\"abc\"", "\"a\\\"", "\"\\x\"", "\"\\u\"", "\"\\u12\"", "\"\\u12G4\"",
      "\"\\uD800\"", "\"\\uD800\\u0041\"", "\"\\uD800\\uDC00\"", "\"\\uD800x\"",
      "\"\\uD800\\x\"", "\"\\uDC00\"", "\"\\u0000\"", "\"a\x01\"", "\"a\tb\"", "\"\x7f\"",
      "\"\xC3\xA9\"", "\"\xC3\"", "\"\xC3x\"", "\"\xC1\xA9\"", "\"\xE0\x9F\x80\"",
      "\"\xE0\xA0\x80\"", "\"\xED\xA0\x80\"", "\"\xED\x9F\xBF\"", "\"\xEF\xBF\xBF\"",
      "\"\xF0\x8F\xBF\xBF\"", "\"\xF0\x90\x80\x80\"", "\"\xF4\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xFF\"", "\"\x80\"", "\"\xE1\x80\"",
      // Structure.
      "{", "}", "[", "]", "{}", "[]", "{,}", "[,]", "[1,]", "[1 2]", "{\"a\"}", "{\"a\":}",
      "{\"a\" 1}", "{\"a\":1,}", "{\"a\":1 \"b\":2}", "{1:2}", "{\"a\":1]", "[1}", "{\"a\":[}",
      "[[[[]]]", "[[]]]", "{} {}", "{}x", "{}\n\n", "{} \x01", "{\"a\":tru}", "{tru",
      "{\"a\" tru", ":", ",", "\"a\":1", "[\"a\":1]", "{\"a\":1,\"b\"}", "{\"a\":{\"b\":1}",
      // A NUL ends the text, wherever a token may start.
      std::string("{}\0garbage", 10), std::string("[1,\0]", 5), std::string("{\"a\":\0}", 7),
      std::string("\"a\0\"", 4), std::string(" \0", 2),
  };
  for (const auto& texto : textos) Comparar(texto);
}

// Every text of one or two bytes, and every text of three from the bytes
// that matter to the grammar: each refusal at the parser's byte.
TEST(RevisarJson, EveryShortTextAsTheParserSeesIt) {
  for (int a = 0; a < 256; ++a) {
    Comparar(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      Comparar(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
  }
  const std::string letras = std::string("{}[]:,\"\\0-1.eEtnu \x01\xC3\xA9\xEF") + '\0';
  for (char a : letras) {
    for (char b : letras) {
      for (char c : letras) Comparar(std::string{a, b, c});
    }
  }
}

TEST(RevisarJson, TopLevelMembersAsWritten) {
  const std::string texto =
      "\xEF\xBB\xBF { \"action\" : \"ping\" , \"a\\u0063tion\":[1,{\"action\":2}],"
      "\"n\":-1.5e3,\"o\":{},\"t\":true,\"action\":null }";
  std::vector<std::pair<std::string, std::string>> vistos;
  const TRevisionJson r = RevisarJson(texto, [&](std::string_view clave, std::string_view valor) {
    vistos.emplace_back(clave, valor);
  });
  ASSERT_TRUE(r.valido);
  EXPECT_EQ(r.raiz, '{');
  const std::vector<std::pair<std::string, std::string>> esperados = {
      {"\"action\"", "\"ping\""}, {"\"a\\u0063tion\"", "[1,{\"action\":2}]"},
      {"\"n\"", "-1.5e3"},        {"\"o\"", "{}"},
      {"\"t\"", "true"},          {"\"action\"", "null"}};
  EXPECT_EQ(vistos, esperados);

  // Members of an array or of a nested object are not top-level members.
  vistos.clear();
  EXPECT_TRUE(RevisarJson("[{\"a\":1}]", [&](std::string_view c, std::string_view v) {
                vistos.emplace_back(c, v);
              }).valido);
  EXPECT_TRUE(vistos.empty());
}

TEST(RevisarJson, PlainValuesAreTheParsersValues) {
  const std::vector<std::string> valores = {
      "0", "-0", "1", "-1", "9223372036854775807", "9223372036854775808",
      "-9223372036854775808", "-9223372036854775809", "18446744073709551615",
      "18446744073709551616", "1.0", "-0.0", "1.5", "1e2", "1E+2", "2.5e-3", "1e-400",
      "-1e-400", "5e-324", "1.7976931348623157e308", "123456789012345678901234567890",
      "0.1", "3.141592653589793238462643383279", "true", "false", "null", "\"\"",
      "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"\\u0000\\u0041\\u00e9\\u20AC\"",
      "\"\\uD83D\\uDE00 \xF0\x9F\x98\x80\"", "\"\xC3\xA9t\xC3\xA9\"",
  };
  for (const auto& v : valores) {
    const json esperado = json::parse(v);
    const json plano = ValorPlano(v);
    EXPECT_EQ(plano.type(), esperado.type()) << v;
    EXPECT_EQ(plano.dump(), esperado.dump()) << v;
    if (v[0] == '"') {
      EXPECT_EQ(TextoDeCadena(v), esperado.get<std::string>()) << v;
    }
  }
  // Containers only tell their kind.
  EXPECT_EQ(ValorPlano("[1,2]"), json::array());
  EXPECT_EQ(ValorPlano("{\"a\":1}"), json::object());
}

}  // namespace

}  // namespace orvan
