// SHA-256, HMAC-SHA-256 and Base64 against published vectors, Python's
// hmac module as an independent oracle, and the piecewise decoder against
// the whole decoding.
#include "foundation/sha256_base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/entorno.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

std::string Hex(const TDigest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

std::string Bytes(std::initializer_list<int> valores) {
  std::string s;
  for (int v : valores) s += static_cast<char>(v);
  return s;
}

// --- SHA-256 (FIPS 180-4 examples) ---

TEST(Sha256, PublishedVectors) {
  struct Caso {
    std::string entrada;
    const char* digest;
  };
  const Caso casos[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Hex(Sha256(c.entrada)), c.digest) << "length " << c.entrada.size();
  }
}

// --- HMAC-SHA-256 (RFC 4231 test cases 1 to 7) ---

TEST(HmacSha256, Rfc4231Vectors) {
  struct Caso {
    std::string clave;
    std::string mensaje;
    const char* hmac;
  };
  std::string clave4;
  for (int i = 1; i <= 25; ++i) clave4 += static_cast<char>(i);
  const std::string claveLarga(131, '\xaa');
  const Caso casos[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {clave4, std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      // Case 5 publishes only the first 128 bits.
      {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {claveLarga, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {claveLarga,
       "This is a test using a larger than block-size key and a larger than block-size data. The "
       "key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Caso& c : casos) {
    const std::string esperado = c.hmac;
    const std::string hex = HmacSha256Hex(c.clave, c.mensaje);
    EXPECT_EQ(hex.substr(0, esperado.size()), esperado) << c.mensaje;
    EXPECT_EQ(Hex(HmacSha256(c.clave, c.mensaje)), hex);
  }
}

// Python's hmac module as an independent oracle, on key and message lengths
// around the 64-byte block and the 56-byte padding boundary.
TEST(HmacSha256, AgreesWithPythonAroundBlockBoundaries) {
  if (entorno::Python().empty()) GTEST_SKIP() << "python3 not available";
  TempDir dir("tokens");
  std::vector<std::pair<std::string, std::string>> pares;
  for (size_t k : {0, 1, 32, 63, 64, 65, 200}) {
    for (size_t m : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 1000}) {
      std::string clave, mensaje;
      for (size_t i = 0; i < k; ++i) clave += static_cast<char>((i * 7 + k) & 0xFF);
      for (size_t i = 0; i < m; ++i) mensaje += static_cast<char>((i * 13 + m) & 0xFF);
      pares.emplace_back(clave, mensaje);
    }
  }
  {
    std::ofstream entrada(dir.file("pares.txt"));
    auto hex = [](const std::string& s) {
      static constexpr char kHex[] = "0123456789abcdef";
      std::string h = "x";  // keeps empty fields visible to split()
      for (unsigned char c : s) {
        h += kHex[c >> 4];
        h += kHex[c & 15];
      }
      return h;
    };
    for (const auto& [clave, mensaje] : pares) entrada << hex(clave) << ' ' << hex(mensaje) << '\n';
  }
  const std::string script = dir.file("oraculo_hmac.py");
  std::ofstream(script) << "import sys, hmac, hashlib\n"
                           "for l in open(sys.argv[1]):\n"
                           "  k, m = (bytes.fromhex(x[1:]) for x in l.split())\n"
                           "  print(hmac.new(k, m, hashlib.sha256).hexdigest())\n";
  int codigo = -1;
  const std::string salida = entorno::Ejecutar(
      entorno::Python() + " " + entorno::Citar(script) + " " + entorno::Citar(dir.file("pares.txt")),
      &codigo);
  ASSERT_EQ(codigo, 0);
  std::vector<std::string> lineas;
  size_t inicio = 0;
  for (size_t fin; (fin = salida.find('\n', inicio)) != std::string::npos; inicio = fin + 1) {
    lineas.push_back(salida.substr(inicio, fin - inicio));
  }
  ASSERT_EQ(lineas.size(), pares.size());
  for (size_t i = 0; i < pares.size(); ++i) {
    EXPECT_EQ(HmacSha256Hex(pares[i].first, pares[i].second), lineas[i])
        << "key " << pares[i].first.size() << " message " << pares[i].second.size();
  }
}

// --- Base64 ---

TEST(Base64, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> casos[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [claro, codificado] : casos) {
    EXPECT_EQ(Base64Encode(claro), codificado);
    EXPECT_EQ(Base64Decode(codificado), claro);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string todos;
  for (int i = 0; i < 256; ++i) todos += static_cast<char>(i);
  for (size_t n : {size_t{254}, size_t{255}, size_t{256}}) {
    const std::string datos = todos.substr(0, n);
    const std::string texto = Base64Encode(datos);
    EXPECT_EQ(texto.size() % 4, 0u);
    EXPECT_EQ(texto.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(Base64Decode(texto), datos);
  }
  EXPECT_EQ(Base64Encode(Bytes({0xFB, 0xFF})), "+/8=");
}

TEST(Base64, DecodeIsLenient) {
  const std::pair<const char*, std::string> casos[] = {
      {"Zm9vYg", "foob"},  // padding left off
      {"Zm9vYmE", "fooba"},
      {"Zg", "f"},
      {"Z", ""},                    // six bits make no byte
      {"Zm9v\r\nYmFy", "foobar"},   // line breaks skipped
      {" Zm 9v!Ym*Fy~", "foobar"},  // other strangers skipped
      {"Zg==Zm9v", "f"},            // padding ends the data
      {"", ""},
      {"!!!", ""},
  };
  for (const auto& [texto, claro] : casos) EXPECT_EQ(Base64Decode(texto), claro) << texto;
}

// Starts "SQLite format 3\0", as an upload does.
const std::string kDatos = "U1FMaXRlIGZvcm1hdCAzAAAQAAEBAEAgICA=";

TEST(Base64, DecoderFedInPiecesEqualsTheWholeDecoding) {
  const std::vector<std::string> textos = {
      kDatos, "U1F*Ma!XRl IGZvcm", "QUJD=REVG", "QUJDRA", "Q", "", "====", "\n\nQUJ\nD\n"};
  for (const auto& texto : textos) {
    for (size_t paso = 1; paso <= 5; ++paso) {
      SCOPED_TRACE(texto + " in pieces of " + std::to_string(paso));
      TBase64Decodificador decodificador;
      std::string bytes;
      for (size_t i = 0; i < texto.size(); i += paso) {
        decodificador.Agregar(std::string_view(texto).substr(i, paso), bytes);
      }
      EXPECT_EQ(bytes, Base64Decode(texto));
    }
  }
}

}  // namespace

}  // namespace orvan
