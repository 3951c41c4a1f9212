#include "mcp/escritor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
