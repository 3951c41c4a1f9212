#include "mcp/escritor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {

namespace {

struct CasoTexto {
  const char* entrada;  // JSON parsed into an ordered document
  const char* esperado;
};

TEST(EscritorTest, SpacedStyleOfEveryKind) {
  const CasoTexto casos[] = {
      {R"({})", "{}"},
      {R"([])", "[]"},
      {R"({"a":1})", R"({ "a" : 1 })"},
      {R"([1,2])", "[1, 2]"},
      {R"({"b":[1,{"c":null}],"a":true})", R"({ "b" : [1, { "c" : null }], "a" : true })"},
      {R"({"x":{},"y":[],"z":false})", R"({ "x" : {}, "y" : [], "z" : false })"},
      {R"([-7,0,18446744073709551615])", "[-7, 0, 18446744073709551615]"},
      {R"(["a/b","\u00e9"])", "[\"a/b\", \"\xC3\xA9\"]"},
      {R"(["q\"b\\"])", R"(["q\"b\\"])"},
      {R"(["\b\t\n\f\r"])", R"(["\b\t\n\f\r"])"},
      {R"(["\u0001\u001f\u0000"])", R"(["\u0001\u001F\u0000"])"},
      {R"({"\u000b":1})", R"({ "\u000B" : 1 })"},
      {R"([2.5, -0.125])", "[2.5, -0.125]"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TextoJsonMcp(json::parse(c.entrada)), c.esperado) << c.entrada;
  }
}

TEST(EscritorTest, KeepsInsertionOrder) {
  json o = json::object();
  o["zeta"] = 1;
  o["alfa"] = 2;
  EXPECT_EQ(TextoJsonMcp(o), R"({ "zeta" : 1, "alfa" : 2 })");
}

TEST(EscritorTest, PingReplyShape) {
  json o = json::object();
  o["jsonrpc"] = "2.0";
  o["id"] = 1;
  o["result"] = json::object();
  EXPECT_EQ(TextoJsonMcp(o), R"({ "jsonrpc" : "2.0", "id" : 1, "result" : {} })");
}

TEST(NumeroPlanoTest, PlainDecimalText) {
  const struct {
    double valor;
    const char* esperado;
  } casos[] = {
      {2.5, "2.5"},
      {0.1 + 0.2, "0.3"},
      {1e15, "1000000000000000"},
      {12.345, "12.345"},
      {-12.345, "-12.345"},
      {1.0 / 3.0, "0.3333333333"},
      {0.00000000004, "0"},
      {-0.00000000004, "0"},
      {0.00000000005, "0.0000000001"},
      {123456789.5, "123456789.5"},
      {1e20, "100000000000000000000"},
      {7.0, "7"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {INFINITY, "null"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TJSONNumeroPlano(c.valor).AsJson(), c.esperado) << c.valor;
  }
  // Inside a document every float takes this form.
  EXPECT_EQ(TextoJsonMcp(json::array({1e15, 0.1})), "[1000000000000000, 0.1]");
}

// Money amounts with seven and more integer digits: the pattern sees the
// value's 15 significant digits, never its binary expansion.
TEST(NumeroPlanoTest, MoneyAmountsWithoutBinaryNoise) {
  const struct {
    double valor;
    const char* esperado;
  } casos[] = {
      {1234567.6, "1234567.6"},
      {-1234567.6, "-1234567.6"},
      {9999999.99, "9999999.99"},
      {12345678.91, "12345678.91"},
      {98765432.1, "98765432.1"},
      {123456789.12, "123456789.12"},
      {1000000.01, "1000000.01"},
      {2500000.05, "2500000.05"},
      {4999999.995, "4999999.995"},
      {1234567.6 * 3, "3703702.8"},
      {0.1 + 0.2, "0.3"},
      {2.675, "2.675"},
      {1.005, "1.005"},
      // Fifteen digits in all: the ten-decimal cut rounds what is left.
      {1.23456789012345678, "1.2345678901"},
      {0.99999999999, "1"},
      {-0.99999999996, "-1"},
      {9999999999.99999999, "10000000000"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TJSONNumeroPlano(c.valor).AsJson(), c.esperado) << c.esperado;
  }
}

// A database may hold text in another encoding (or blobs): such bytes must
// not reach the JSON text raw, or strict readers refuse the whole answer.
TEST(EscritorTest, InvalidUtf8BecomesReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string entrada;
    std::string esperado;  // between the quotes
  } casos[] = {
      {"\xC3\xB1"
       "and\xC3\xBA",
       "\xC3\xB1"
       "and\xC3\xBA"},            // valid UTF-8 unchanged
      {"caf\xE9", "caf" + fffd},  // Latin-1
      {"\xFF\xFE", fffd + fffd},
      {"a\xC3", "a" + fffd},  // cut at the end
      {"\xE2\x82\x41", fffd + fffd + "A"},
      {std::string("\x00\xFF", 2), "\\u0000" + fffd},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : casos) {
    json valor = c.entrada;
    const std::string texto = TextoJsonMcp(valor);
    EXPECT_EQ(texto, "\"" + c.esperado + "\"");
    EXPECT_TRUE(json::accept(texto)) << texto;
    std::string solo;
    JsonEscapeAppend(solo, c.entrada, HexJson::Mayusculas);
    EXPECT_EQ(LargoEscapado(c.entrada), solo.size()) << c.esperado;
  }
}

TEST(NumeroPlanoTest, GeneralTextForCsv) {
  const struct {
    double valor;
    const char* esperado;
  } casos[] = {
      {2.5, "2.5000000000000000E+000"},      {0.1, "1.0000000000000001E-001"},
      {-12.345, "-1.2345000000000001E+001"}, {1e15, "1.0000000000000000E+015"},
      {1e-300, "1.0000000000000000E-300"},   {0.0, "0.0000000000000000E+000"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TJSONNumeroPlano(c.valor).AsString(), c.esperado) << c.valor;
  }
}

}  // namespace

}  // namespace orvan
