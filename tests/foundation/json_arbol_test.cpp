// The linear whole parse against json::parse as the oracle: the same tree,
// member order and repeated keys included, the same refusals, the same
// depth rule as the MCP endpoint's parse callback; and the keyed hash its
// index uses, against the published SipHash-2-4 vectors.
#include "foundation/json_arbol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/siphash.h"

namespace orvan {

namespace {

void MismoArbol(const std::string& texto) {
  const json esperado = json::parse(texto);
  const json arbol = ParsearJson(texto);
  // Equality of ordered objects is order-sensitive; the text shows the
  // number kinds too.
  EXPECT_EQ(arbol, esperado) << texto;
  EXPECT_EQ(arbol.dump(), esperado.dump()) << texto;
}

// An object of `n` members named k0, k1, ... with a value each, `extra`
// written inside it after them.
std::string Objeto(size_t n, const std::string& extra = "") {
  std::string t = "{";
  for (size_t i = 0; i < n; ++i) t += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return t + extra + "\"fin\":true}";
}

TEST(ParsearJson, SameTreeAsJsonParse) {
  const std::vector<std::string> textos = {
      "null", "true", "-0", "1.5e3", "18446744073709551615", "\"a\\u00e9\\ud83d\\ude00\"", "[]",
      "{}", "\xEF\xBB\xBF {\"b\":1,\"a\":[1,2,{\"c\":null}]}", std::string("{\"a\":1}\0x", 9),
      // A repeated key keeps its first place and its last value, at any
      // depth, with few members or many.
      R"({"a":1,"b":2,"a":3})", R"({"a":{"x":1,"x":[2]},"b":0,"a":{"y":3}})",
      R"([{"k":1,"k":2},{"k":3}])", Objeto(5, R"("k1":"again","k4":{"z":1,"z":2},)"),
      Objeto(2000, R"("k0":"first","k1999":"last","k7":[1],"k8":{"k8":1},)"),
      "[" + Objeto(100) + "," + Objeto(9) + "," + Objeto(8) + "," + Objeto(7) + "]",
      // Keys that differ only past a shared beginning, and empty keys.
      R"({"":1,"aaaaaaaaaaaaaaaaaaaaaaaa1":1,"aaaaaaaaaaaaaaaaaaaaaaaa2":2,"":3})",
      std::string(3000, '[') + std::string(3000, ']'),
  };
  for (const auto& texto : textos) MismoArbol(texto);
}

TEST(ParsearJson, RefusesAsJsonParse) {
  const std::vector<std::string> textos = {
      "", "{", "{\"a\":1,}", "[1 2]", "\"\\uD800\"", "{\"a\":1} x", "\xEF\xBB{}", "1e400",
      "[1e999]", Objeto(50, R"("k3" 1,)"),
  };
  for (const auto& texto : textos) {
    std::string esperado;
    try {
      const json aceptado = json::parse(texto);
      ADD_FAILURE() << "the oracle accepted " << aceptado.dump();
    } catch (const json::exception& e) {
      esperado = e.what();
    }
    try {
      ParsearJson(texto);
      ADD_FAILURE() << "accepted " << texto;
    } catch (const json::exception& e) {
      // The same exception, with the same id, position and message.
      EXPECT_EQ(std::string(e.what()), esperado) << texto;
    }
  }
}

// The MCP endpoint refused nesting with json::parse's callback, which is
// told the depth of every value and key; the limit must fall where it fell.
TEST(ParsearJson, DepthLimitFallsWhereTheCallbacksFell) {
  constexpr int kLimite = 256;
  // Whether the text is refused as too deep (malformed ones are not).
  auto hondoConCallback = [](const std::string& texto) {
    try {
      [[maybe_unused]] const json arbol =
          json::parse(texto, [](int profundidad, json::parse_event_t, json&) {
            if (profundidad > kLimite) throw EJsonDemasiadoAnidado();
            return true;
          });
      return false;
    } catch (const EJsonDemasiadoAnidado&) {
      return true;
    } catch (const json::exception&) {
      return false;
    }
  };
  std::vector<std::string> textos;
  for (int n : {255, 256, 257, 258}) {
    const std::string abre(static_cast<size_t>(n), '[');
    const std::string cierra(static_cast<size_t>(n), ']');
    textos.push_back(abre + cierra);
    textos.push_back(abre + "1" + cierra);
    textos.push_back(abre + "{}" + cierra);
    textos.push_back(abre + "{\"a\":1}" + cierra);
    textos.push_back(abre + "[],2" + cierra);
    std::string objetos;
    for (int i = 0; i < n; ++i) objetos += "{\"a\":";
    textos.push_back(objetos + "0" + std::string(static_cast<size_t>(n), '}'));
    textos.push_back(objetos + "{}" + std::string(static_cast<size_t>(n), '}'));
    // Refused at the key, before the malformed value after it is read.
    textos.push_back(abre + "{\"a\":x" + cierra);
    textos.push_back(abre + "{\"a\" 1" + cierra);
  }
  for (const auto& texto : textos) {
    bool hondo = false;
    try {
      ParsearJson(texto, kLimite);
    } catch (const EJsonDemasiadoAnidado&) {
      hondo = true;
    } catch (const json::exception&) {
    }
    EXPECT_EQ(hondo, hondoConCallback(texto)) << texto.size() << " bytes: " << texto.substr(0, 40);
  }
}

TEST(SipHash24, PublishedVectors) {
  // Key 00 01 .. 0f; message 00 01 .. (n-1) for n = 0 .. 16.
  const uint64_t esperados[] = {
      0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL, 0x0d6c8009d9a94f5aULL, 0x85676696d7fb7e2dULL,
      0xcf2794e0277187b7ULL, 0x18765564cd99a68dULL, 0xcbc9466e58fee3ceULL, 0xab0200f58b01d137ULL,
      0x93f5f5799a932462ULL, 0x9e0082df0ba9e4b0ULL, 0x7a5dbbc594ddb9f3ULL, 0xf4b32f46226bada7ULL,
      0x751e8fbc860ee5fbULL, 0x14ea5627c0843d90ULL, 0xf723ca908e7af2eeULL, 0xa129ca6149be45e5ULL,
      0x3f2acc7f57c29bdbULL};
  TClaveSip clave;
  for (size_t i = 0; i < clave.size(); ++i) clave[i] = static_cast<uint8_t>(i);
  std::string mensaje;
  for (uint64_t esperado : esperados) {
    EXPECT_EQ(SipHash24(clave, mensaje), esperado) << mensaje.size() << " bytes";
    mensaje.push_back(static_cast<char>(mensaje.size()));
  }
}

}  // namespace

}  // namespace orvan
