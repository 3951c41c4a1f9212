// Large restore bodies through the bridge: read without a tree and decoded
// in pieces, they restore as a small body does, and everything else gets the
// answer a small body gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/sha256_base64.h"
#include "sqlite/db.h"
#include "support/respaldo_prueba.h"
#include "support/servidor_prueba.h"

namespace fs = std::filesystem;
namespace orvan {
namespace {

// A database of about `bytes`, its content told by one marker row.
std::string BaseDe(const std::string& ruta, size_t bytes, const std::string& marca) {
  {
    TDB db(ruta);
    db.Exec("CREATE TABLE relleno(b BLOB)");
    db.Exec("CREATE TABLE marca(t TEXT)");
    db.Exec("INSERT INTO relleno VALUES (randomblob(" + std::to_string(bytes) + "))");
    db.Exec("INSERT INTO marca VALUES ('" + marca + "')");
  }
  std::ifstream f(ruta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(RestauracionGrande, LargeRestoreThroughTheBridgeIsDecodedInPieces) {
  TServidorPrueba s;
  const std::string subida = BaseDe(s.dir().file("subida.db"), 1500000, "nueva");
  const std::string token = s.Token();
  // The token after the upload, the upload with escaped slashes: the body
  // is larger than the size from which it is read without a tree.
  std::string b64 = Base64Encode(subida);
  std::string escapado;
  for (char c : b64) {
    if (c == '/') escapado += '\\';
    escapado += c;
  }
  const std::string cuerpo =
      R"({"action":"restore","database_base64":")" + escapado + R"(","token":")" + token + "\"}";
  ASSERT_GT(cuerpo.size(), 1u << 20);
  auto r = s.Proxy(cuerpo);
  ASSERT_EQ(r.status, 200) << r.cuerpo;
  EXPECT_EQ(r.cuerpo, R"({"success":true,"message":"Restauración exitosa"})");
  {
    TDB db(s.base());
    TStmt st = db.Prepare("SELECT t FROM marca");
    ASSERT_EQ(st.Step(), SQLITE_ROW_);
    EXPECT_EQ(st.ColumnText(0), "nueva");
  }
  // Nothing of the upload is left beside the database.
  for (const auto& e : fs::directory_iterator(fs::path(s.base()).parent_path())) {
    EXPECT_EQ(e.path().filename().string().find(".nuevo-"), std::string::npos) << e.path();
  }

  // A large body that is not a database: the same answer as a small one.
  const std::string basura = R"({"action":"restore","token":")" + token +
                             R"(","database_base64":")" + Base64Encode(std::string(1500000, 'x')) +
                             "\"}";
  r = s.Proxy(basura);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, R"({"success":false,"error":"El archivo no es una base de datos SQLite"})");
  // Without a token, a large restore is refused before any decoding.
  r = s.Proxy(R"({"action":"restore","database_base64":")" + b64 + "\"}");
  EXPECT_EQ(r.status, 401);
  // Invalid JSON of that size: the whole parse's answer.
  r = s.Proxy(R"({"action":"restore","database_base64":")" + b64 + "\"");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.cuerpo, R"({"error":"Petición inválida o vacía"})");
}

// One escape near the start of a large upload (read in pieces, since the
// body is large) restores the database as the same upload unescaped does.
TEST(RestauracionGrande, AnEscapeNearTheStartOfALargeUploadIsRestored) {
  TServidorPrueba s;
  const std::string token = s.Token();
  for (size_t posicion : {1, 8, 21}) {
    const std::string marca = "escape-" + std::to_string(posicion);
    const std::string subida = BaseDe(s.dir().file(marca + ".db"), 1200000, marca);
    const std::string cuerpo = R"({"action":"restore","token":")" + token +
                               R"(","database_base64":")" +
                               Escapado(Base64Encode(subida), posicion) + "\"}";
    ASSERT_GT(cuerpo.size(), 1u << 20);
    const auto r = s.Proxy(cuerpo);
    EXPECT_EQ(r.cuerpo, R"({"success":true,"message":"Restauración exitosa"})") << posicion;
    TDB db(s.base());
    TStmt st = db.Prepare("SELECT t FROM marca");
    ASSERT_EQ(st.Step(), SQLITE_ROW_);
    EXPECT_EQ(st.ColumnText(0), marca);
  }
}

}  // namespace
}  // namespace orvan
