// A restore body read without a tree and decoded in pieces: it must give
// the same object and the same bytes as parsing the body whole, and hand
// everything it does not vouch for back to the whole parse.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backups/transferencia.h"
#include "foundation/json.h"
#include "foundation/json_miembros.h"
#include "foundation/sha256_base64.h"
#include "support/respaldo_prueba.h"

namespace orvan {
namespace {

// What the whole parse makes of a body: the object without the upload, and
// the upload decoded.
struct TLectura {
  json objeto;
  std::string bytes;
};

TLectura Entera(const std::string& cuerpo) {
  TLectura r;
  r.objeto = json::parse(cuerpo);
  r.bytes = Base64Decode(r.objeto["database_base64"].get<std::string>());
  r.objeto.erase("database_base64");
  return r;
}

// The same by the piecewise path; nothing when it hands the body back.
std::optional<TLectura> PorPartes(const std::string& cuerpo) {
  TLectura r;
  std::string_view base64;
  if (!LeerRestauracion(cuerpo, r.objeto, base64)) return std::nullopt;
  TBase64Decodificador decodificador;
  EXPECT_TRUE(RecorrerCadenaAscii(
      base64, [&](std::string_view trozo) { decodificador.Agregar(trozo, r.bytes); }));
  return r;
}

const std::string kDatos = "U1FMaXRlIGZvcm1hdCAzAAAQAAEBAEAgICA=";  // "SQLite format 3\0..."

TEST(RestauracionGrande, PiecewiseReadingEqualsTheWholeParse) {
  const std::vector<std::string> cuerpos = {
      R"({"action":"restore","token":"T","database_base64":")" + kDatos + R"("})",
      // The token after the data, spaces and line breaks between members.
      "{ \"action\" : \"restore\",\r\n\t\"database_base64\" : \"" + kDatos +
          "\" ,\n \"token\" : \"T\" }",
      // Escapes inside the Base64 text: \/ and \u0041 are alphabet
      // characters, \n and \r are skipped like any other outsider.
      R"({"action":"restore","database_base64":"U1FM\/aXRl\u0041\nIGZv\r\ncm1hdCAz"})",
      // Malformed Base64: characters outside the alphabet, "=" in the middle,
      // no padding, an incomplete last group.
      R"({"action":"restore","database_base64":"U1F*Ma!XRl IGZvcm"})",
      R"({"action":"restore","database_base64":"U1FM=aXRlIGZvcm1hdCAz"})",
      R"({"action":"restore","database_base64":"U"})",
      R"({"action":"restore","database_base64":""})",
      // A repeated member: the last one counts, for the upload and the rest.
      R"({"action":"restore","database_base64":"QUJD","token":"a","database_base64":"REVG","token":"b"})",
      // Other members of any shape are parsed as they are.
      R"({"action":"restore","extra":{"a":[1,{"b":"]}\""},-2.5e3,true,null]},"database_base64":"QUJD"})",
      R"({"acti\u006fn":"restore","database_base64":"QUJD","n":12345678901234567890})",
  };
  for (const auto& cuerpo : cuerpos) {
    SCOPED_TRACE(cuerpo);
    const TLectura entera = Entera(cuerpo);
    const auto partes = PorPartes(cuerpo);
    ASSERT_TRUE(partes.has_value());
    EXPECT_EQ(partes->objeto, entera.objeto);
    EXPECT_EQ(partes->bytes, entera.bytes);
  }
}

TEST(RestauracionGrande, WhatTheReaderDoesNotVouchForGoesToTheWholeParse) {
  const std::vector<std::string> cuerpos = {
      // Another action, or none.
      R"({"action":"query","database_base64":"QUJD"})",
      R"({"database_base64":"QUJD"})",
      R"({"action":["restore"],"database_base64":"QUJD"})",
      // The upload missing, not a string, or last repeated as null.
      R"({"action":"restore"})",
      R"({"action":"restore","database_base64":123})",
      R"({"action":"restore","database_base64":"QUJD","database_base64":null})",
      // An upload replaced by a later one is still read by the whole parse,
      // which refuses it when it is not valid text.
      "{\"action\":\"restore\",\"database_base64\":\"QU\xb6\xc3\",\"database_base64\":\"REVG\"}",
      R"({"action":"restore","database_base64":"QU\uZZZZ","database_base64":"REVG"})",
      // Text beyond ASCII in the upload, written or escaped.
      "{\"action\":\"restore\",\"database_base64\":\"QU\xc3\xa9JD\"}",
      R"({"action":"restore","database_base64":"QU\u00e9JD"})",
      R"({"action":"restore","database_base64":"QU\ud83d\ude00JD"})",
      // Not one sound object: invalid JSON is answered by the whole parse.
      "\xef\xbb\xbf{\"action\":\"restore\",\"database_base64\":\"QUJD\"}",
      R"({"action":"restore","database_base64":"QUJD"} x)",
      R"({"action":"restore" "database_base64":"QUJD"})",
      R"({"action":"restore","database_base64":"QU\xJD"})",
      "{\"action\":\"restore\",\"database_base64\":\"QU\x01JD\"}",
      R"({"action":"restore","database_base64":"QUJD")",
      R"({"action":"restore","extra":[1,2},"database_base64":"QUJD"})",
      R"({"action":"restore","extra":tru,"database_base64":"QUJD"})",
      R"([{"action":"restore","database_base64":"QUJD"}])",
  };
  for (const auto& cuerpo : cuerpos) {
    SCOPED_TRACE(cuerpo);
    EXPECT_FALSE(PorPartes(cuerpo).has_value());
  }
}

// Decoded in pieces of every small size, with escapes cutting pieces near
// the start and blocks written at every size: the header is the first 16
// bytes and the file the whole decoding.
TEST(RestauracionGrande, DecodedHeaderAndBytesWhateverThePieces) {
  const std::string datos = Base64Decode(kDatos) + "0123456789abcdefghijklmnopqrstuvwxyz";
  const std::string b64 = Base64Encode(datos);
  std::vector<std::string> valores = {"\"" + b64 + "\""};
  for (size_t posicion : {0, 1, 3, 4, 8, 15, 20, 21, 22}) {
    valores.push_back("\"" + Escapado(b64, posicion) + "\"");
  }
  valores.push_back("\"" + Escapado(Escapado(b64, 2), 9) + "\"");
  for (const auto& valor : valores) {
    for (size_t tope = 1; tope <= 24; ++tope) {
      for (size_t bloque : {size_t{1}, size_t{5}, size_t{1} << 20}) {
        SCOPED_TRACE(valor + ", pieces of " + std::to_string(tope) + ", blocks of " +
                     std::to_string(bloque));
        std::string escritos;
        const TDecodificado d = DecodificarSubida(
            [&](const std::function<void(std::string_view)>& destino) {
              EXPECT_TRUE(RecorrerCadenaAscii(valor, destino, tope));
            },
            [&](std::string_view b) { escritos += b; }, bloque);
        EXPECT_EQ(d.cabecera, datos.substr(0, 16));
        EXPECT_EQ(d.bytes, datos.size());
        EXPECT_EQ(escritos, datos);
      }
    }
  }
}

}  // namespace
}  // namespace orvan
