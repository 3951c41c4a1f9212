#include "foundation/json_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <random>
#include <string>

#include "support/entorno.h"

namespace orvan {

namespace {

TEST(TJsonBuf, BuilderSequences) {
  const struct {
    const char* nombre;
    std::function<void(TJsonBuf&)> llamadas;
    std::string esperado;
  } casos[] = {
      {"new builder", [](TJsonBuf&) {}, ""},
      {"empty array",
       [](TJsonBuf& b) {
         b.BeginArray();
         b.EndArray();
       },
       "[]"},
      {"empty object",
       [](TJsonBuf& b) {
         b.BeginObject();
         b.EndObject();
       },
       "{}"},
      {"array of two objects",
       [](TJsonBuf& b) {
         b.BeginArray();
         b.BeginObject();
         b.AddRawKey("\"a\":");
         b.AddInt(1);
         b.AddRawKey("\"b\":");
         b.AddNull();
         b.EndObject();
         b.BeginObject();
         b.EndObject();
         b.EndArray();
       },
       R"([{"a":1,"b":null},{}])"},
      {"top-level values are concatenated",
       [](TJsonBuf& b) {
         b.AddInt(1);
         b.AddString("x");
         b.AddNull();
       },
       R"(1"x"null)"},
      {"nested containers and keys",
       [](TJsonBuf& b) {
         b.BeginObject();
         b.AddRawKey("\"rows\":");
         b.BeginArray();
         b.AddFloat(2.5);
         b.AddInt(-3);
         b.BeginArray();
         b.EndArray();
         b.EndArray();
         b.AddRawKey("\"n\":");
         b.AddString("ñ");
         b.EndObject();
       },
       R"({"rows":[2.5,-3,[]],"n":"ñ"})"},
      {"smallest int64", [](TJsonBuf& b) { b.AddInt(std::numeric_limits<int64_t>::min()); },
       "-9223372036854775808"},
      {"largest int64", [](TJsonBuf& b) { b.AddInt(std::numeric_limits<int64_t>::max()); },
       "9223372036854775807"},
      {"escaped string", [](TJsonBuf& b) { b.AddString(std::string("\"\\\t\x01", 4)); },
       R"("\"\\\t\u0001")"},
  };
  for (const auto& caso : casos) {
    TJsonBuf b;
    caso.llamadas(b);
    EXPECT_EQ(b.GetText(), caso.esperado) << caso.nombre;
    EXPECT_EQ(b.GetText(), caso.esperado) << caso.nombre << " (second GetText)";
    EXPECT_EQ(b.Length(), static_cast<int32_t>(caso.esperado.size())) << caso.nombre;
  }
}

TEST(TJsonBuf, TakeTextEmptiesTheBuilder) {
  TJsonBuf b;
  b.BeginArray();
  b.AddInt(1);
  EXPECT_EQ(b.TakeText(), "[1");
  EXPECT_EQ(b.GetText(), "");
  b.BeginArray();
  b.AddInt(2);
  b.AddInt(3);
  b.EndArray();
  EXPECT_EQ(b.TakeText(), "[2,3]");
}

TEST(TJsonBuf, LargeOutputSurvivesGrowth) {
  TJsonBuf b;
  std::string esperado = "[";
  b.BeginArray();
  for (int i = 0; i < 20000; ++i) {
    b.BeginObject();
    b.AddRawKey("\"id\":");
    b.AddInt(i);
    b.AddRawKey("\"t\":");
    b.AddString("fila \"" + std::to_string(i) + "\"");
    b.EndObject();
    if (i > 0) esperado += ",";
    esperado +=
        "{\"id\":" + std::to_string(i) + ",\"t\":\"fila \\\"" + std::to_string(i) + "\\\"\"}";
  }
  b.EndArray();
  esperado += "]";
  EXPECT_EQ(b.GetText(), esperado);
}

TEST(TJsonBuf, ThirtyOneLevels) {
  TJsonBuf b;
  std::string esperado;
  for (int i = 0; i < 31; ++i) {
    b.BeginArray();
    b.AddInt(i);
    esperado += "[" + std::to_string(i) + ",";
  }
  b.AddInt(99);
  esperado += "99";
  for (int i = 0; i < 31; ++i) {
    b.EndArray();
    esperado += "]";
  }
  EXPECT_EQ(b.GetText(), esperado);
}

TEST(JsonEscape, Table) {
  const struct {
    std::string entrada, esperado;
  } casos[] = {
      {"", ""},
      {"plain ASCII / text", "plain ASCII / text"},
      {"\x7f", "\x7f"},
      {"\xc3\xb1", "\xc3\xb1"},                  // ñ
      {"\xe2\x82\xac", "\xe2\x82\xac"},          // €
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // emoji
      {"\"q\" \\b", "\\\"q\\\" \\\\b"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("\x00\x1b\x1f", 3), "\\u0000\\u001b\\u001f"},
      {"\xff", "\xef\xbf\xbd"},
      {"a\xc3", "a\xef\xbf\xbd"},                        // lone lead at the end
      {"\xe2\x82\x41", "\xef\xbf\xbd\xef\xbf\xbd\x41"},  // lead, continuation, then A
      {"\x80\xbf", "\xef\xbf\xbd\xef\xbf\xbd"},          // stray continuation bytes
      {"\xc0\x80", "\xc0\x80"},                          // overlong form passes
      {"\xed\xa0\x80", "\xed\xa0\x80"},                  // encoded surrogate passes
      {"\xf5\x80\x80\x80", "\xf5\x80\x80\x80"},          // lead F5 with continuations passes
      {"\xf8\x80", "\xef\xbf\xbd\xef\xbf\xbd"},          // no sequence starts with F8
      {"\xf0\x9f\x98", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // truncated 4-byte form
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(JsonEscape(caso.entrada), caso.esperado) << caso.entrada;
    std::string destino = "<";
    JsonEscapeAppend(destino, caso.entrada);
    EXPECT_EQ(destino, "<" + caso.esperado) << caso.entrada;
  }
}

// The MCP writer's form: the same rule, only the \u00XX digits in capitals.
TEST(JsonEscape, UpperCaseHexOnlyChangesTheDigits) {
  const struct {
    std::string entrada, esperado;
  } casos[] = {
      {std::string("\x00\x1b\x1f", 3), "\\u0000\\u001B\\u001F"},
      {"\x0b\tA\xff", "\\u000B\\tA\xef\xbf\xbd"},
      {"abcdef", "abcdef"},
  };
  for (const auto& caso : casos) {
    std::string destino = "<";
    JsonEscapeAppend(destino, caso.entrada, HexJson::Mayusculas);
    EXPECT_EQ(destino, "<" + caso.esperado) << caso.entrada;
  }
}

TEST(JsonEscapeDropControls, Table) {
  const struct {
    std::string entrada, esperado;
  } casos[] = {
      {"", ""},
      {"a\"b\\c\nd\re\tf\fg\x01h\xc3\xb1", "a\\\"b\\\\c\\nd\\re\\tfgh\xc3\xb1"},
      {std::string("\x00\x08\x1b\x1fz", 5), "z"},  // other controls dropped, no \u
      {"\x7f", "\x7f"},
      {"caf\xe9 \xff", "caf\xe9 \xff"},  // invalid UTF-8 copied as it is
      {"/", "/"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(JsonEscapeDropControls(caso.entrada), caso.esperado) << caso.entrada;
  }
}

TEST(JsonFloat, Table) {
  const struct {
    double valor;
    const char* esperado;
  } casos[] = {
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {0.00005, "0.00005"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1e15"},
      {1234567890123456.0, "1.23456789012346e15"},
      {1e20, "1e20"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.3"},
      {100.0, "100"},
      {3.0, "3"},
      {-42.0, "-42"},
      {0.0001, "0.0001"},
      {999999999999999.0, "999999999999999"},
      {0.0, "0"},
      {-0.0, "0"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {-1.5e-300, "-1.5e-300"},
      {1.7976931348623157e308, "1.79769313486231e308"},  // cut, not rounded past the range
      {123.456, "123.456"},
      {-99999.125, "-99999.125"},
      {999999999999999.9, "1e15"},         // rounds up to the next power of ten
      {0.00009999999999999999, "0.0001"},  // 16 nines round up
      {12345678901234.5, "12345678901234.5"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(JsonFloat(caso.valor), caso.esperado) << caso.esperado;
  }
}

// The short path (printf's general form) and the long one (from Decimal15)
// must write the same text for every value that is not an integer.
TEST(JsonFloat, ShortPathWritesTheLongPathsText) {
  std::mt19937_64 azar(20261214);
  std::uniform_real_distribution<double> exponente(-7.0, 16.0);
  std::uniform_int_distribution<int> cifras(1, 17);
  int comparados = 0;
  for (int i = 0; i < 200000; ++i) {
    double v;
    if (i % 2 == 0) {
      // Any magnitude the fixed form covers and a bit beyond, any sign.
      v = std::pow(10.0, exponente(azar)) * (i % 4 == 0 ? -1 : 1);
    } else {
      // Few decimal digits, as prices and quantities are: 12.5, 0.07, 1999.99.
      const double escala = std::pow(10.0, cifras(azar) % 6);
      v = std::round(std::pow(10.0, exponente(azar)) * escala) / escala;
    }
    if (!std::isfinite(v) || std::trunc(v) == v) continue;
    ++comparados;
    ASSERT_EQ(JsonFloat(v), json_text_internal::FormatoGeneral(v)) << std::hexfloat << v;
  }
  EXPECT_GT(comparados, 100000);
}

// A desktop session runs with a Spanish locale, whose decimal separator is a
// comma; JSON numbers must not follow it.
TEST(JsonFloat, IgnoresTheProcessLocale) {
  std::string texto, solo;
  {
    entorno::LocaleEspanolTemporal espanol;
    if (!espanol.activo()) GTEST_SKIP() << entorno::LocaleEspanol() << " locale not installed";
    TJsonBuf b;
    b.BeginArray();
    b.AddFloat(2.5);
    b.AddFloat(1.5e-7);
    b.AddInt(1234567);
    b.EndArray();
    texto = b.GetText();
    solo = JsonFloat(-1234.75);
  }
  EXPECT_EQ(texto, "[2.5,1.5e-7,1234567]");
  EXPECT_EQ(solo, "-1234.75");
}

}  // namespace

}  // namespace orvan
