// Orders, the login's daily backup, download and restore through /proxy on a
// real server: what a client PC sees end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "bridge/tokens.h"
#include "foundation/json.h"
#include "platform/platform.h"
#include "sqlite/db.h"
#include "support/entorno.h"
#include "support/servidor_prueba.h"

namespace orvan {

namespace {

namespace fs = std::filesystem;

int64_t Escalar(const std::string& base, const std::string& sql) {
  TDB db(base);
  TStmt st = db.Prepare(sql);
  st.Step();
  return st.ColumnInt64(0);
}

std::vector<std::string> Archivos(const std::string& carpeta) {
  std::vector<std::string> nombres;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(carpeta, ec)) nombres.push_back(plataforma::TextoRuta(e.path().filename()));
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

TEST(AccionesTest, LoginMakesTheDailyBackupOnce) {
  TServidorPrueba s;
  s.Token();
  s.Token();
  auto nombres = Archivos(s.dir().file("backs"));
  ASSERT_EQ(nombres.size(), 1u);
  EXPECT_EQ(nombres[0].rfind("kardex_", 0), 0u);
  EXPECT_EQ(nombres[0].substr(nombres[0].size() - 4), ".zip");
  if (entorno::Python().empty()) GTEST_SKIP() << "python3 is not available to open the archive";
  const std::string script = s.dir().file("zip.py");
  std::ofstream(script) << "import zipfile, sys\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "sys.exit(0 if z.testzip() is None and len(z.namelist()) == 1 else 1)\n";
  int codigo = -1;
  entorno::Ejecutar(entorno::Python() + " " + entorno::Citar(script) + " " +
                        entorno::Citar(s.dir().file("backs/" + nombres[0])),
                    &codigo);
  EXPECT_EQ(codigo, 0);
}

TEST(AccionesTest, CrearPedidoThroughProxy) {
  TServidorPrueba s;
  const std::string t = s.Token();
  const int64_t pedidos = Escalar(s.base(), "SELECT COUNT(*) FROM pedidos");
  const int64_t items = Escalar(s.base(), "SELECT COUNT(*) FROM pedidos_items");
  TDB db(s.base());
  std::string codigo;
  {
    TStmt st = db.Prepare("SELECT codigo FROM inventario ORDER BY codigo LIMIT 1");
    st.Step();
    codigo = st.ColumnText(0);
  }
  auto r = s.Proxy(json({{"action", "crear_pedido"},
                         {"token", t},
                         {"items", json::array({{{"codigo", codigo}, {"cantidad", 2}, {"valor", 11900}, {"iva", 19}}})}})
                       .dump());
  ASSERT_EQ(r.status, 200) << r.cuerpo;
  auto j = json::parse(r.cuerpo);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(r.cuerpo.find("\"total\":23800") != std::string::npos, true) << r.cuerpo;
  EXPECT_EQ(Escalar(s.base(), "SELECT COUNT(*) FROM pedidos"), pedidos + 1);
  EXPECT_EQ(Escalar(s.base(), "SELECT COUNT(*) FROM pedidos_items"), items + 1);
  EXPECT_NE(s.TextoLog().find("Pedido creado desde 127.0.0.1: " + r.cuerpo), std::string::npos);

  // A refused order: 400 with the message, logged, nothing written.
  r = s.Proxy(json({{"action", "crear_pedido"}, {"token", t}, {"items", json::array()}}).dump());
  EXPECT_EQ(r.status, 400);
  const std::string mensaje = json::parse(r.cuerpo)["error"];
  EXPECT_FALSE(mensaje.empty());
  EXPECT_NE(s.TextoLog().find("Pedido rechazado desde 127.0.0.1: " + mensaje), std::string::npos);
  EXPECT_EQ(Escalar(s.base(), "SELECT COUNT(*) FROM pedidos"), pedidos + 1);
  // Without a token no order is made.
  r = s.Proxy(R"({"action":"crear_pedido","items":[]})");
  EXPECT_EQ(r.status, 401);
}

TEST(AccionesTest, DownloadStreamsAConsistentCopyAndLeavesNoTemporaryFile) {
  TServidorPrueba s;
  const std::string t = s.Token();
  auto r = s.Proxy(json({{"action", "download"}, {"token", t}}).dump());
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Cabecera("Content-Type"), "application/octet-stream");
  EXPECT_EQ(r.Cabecera("Content-Disposition").rfind("attachment; filename=\"kardex_backup_", 0), 0u);
  EXPECT_EQ(r.Cabecera("Connection"), "close");
  EXPECT_TRUE(r.Cabecera("Access-Control-Allow-Origin").empty());
  ASSERT_EQ(std::to_string(r.cuerpo.size()), r.Cabecera("Content-Length"));
  EXPECT_EQ(r.cuerpo.rfind(std::string("SQLite format 3\0", 16), 0), 0u);
  const std::string copia = s.dir().file("copia.db");
  std::ofstream(copia, std::ios::binary) << r.cuerpo;
  EXPECT_EQ(Escalar(copia, "SELECT COUNT(*) FROM inventario"),
            Escalar(s.base(), "SELECT COUNT(*) FROM inventario"));
  // The snapshot is deleted once sent (the server may still be finishing).
  auto temporales = [&] {
    int n = 0;
    for (const auto& a : Archivos(s.dir().file("backs"))) n += a.rfind(".tmp_", 0) == 0;
    return n;
  };
  for (int i = 0; i < 50 && temporales() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(temporales(), 0);
}

TEST(AccionesTest, RestoreReplacesTheContentForOpenConnections) {
  TServidorPrueba s;
  const std::string t = s.Token();
  // The file to restore: the current database with one product less.
  auto r = s.Proxy(json({{"action", "download"}, {"token", t}}).dump());
  ASSERT_EQ(r.status, 200);
  const std::string nueva = s.dir().file("nueva.db");
  std::ofstream(nueva, std::ios::binary) << r.cuerpo;
  const int64_t antes = Escalar(s.base(), "SELECT COUNT(*) FROM inventario");
  {
    TDB db(nueva);
    db.Exec("DELETE FROM inventario WHERE rowid = (SELECT MIN(rowid) FROM inventario)");
  }
  std::ifstream f(nueva, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());

  TDB abierta(s.base());  // a connection that stays open across the restore
  r = s.Proxy(json({{"action", "restore"}, {"token", t}, {"database_base64", Base64Encode(bytes)}}).dump());
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, R"({"success":true,"message":"Restauración exitosa"})");
  {
    TStmt st = abierta.Prepare("SELECT COUNT(*) FROM inventario");
    st.Step();
    EXPECT_EQ(st.ColumnInt64(0), antes - 1);
  }
  EXPECT_EQ(Escalar(s.base(), "PRAGMA integrity_check"), 0);  // "ok" reads as 0
  bool seguridad = false;
  for (const auto& n : Archivos(s.dir().file("backs"))) {
    if (n.find("-Restore_") != std::string::npos) seguridad = true;
  }
  EXPECT_TRUE(seguridad);

  struct Caso {
    json valor;
    int status;
    std::string cuerpo;
  } casos[] = {
      {nullptr, 400, R"({"error":"No se recibió el archivo en base64"})"},
      {"", 200, R"({"success":false,"error":"El archivo recibido está vacío"})"},
      {Base64Encode("no soy una base de datos"), 200,
       R"({"success":false,"error":"El archivo no es una base de datos SQLite"})"},
  };
  for (const auto& c : casos) {
    auto x = s.Proxy(json({{"action", "restore"}, {"token", t}, {"database_base64", c.valor}}).dump());
    EXPECT_EQ(x.status, c.status);
    EXPECT_EQ(x.cuerpo, c.cuerpo);
  }
  EXPECT_EQ(Escalar(s.base(), "SELECT COUNT(*) FROM inventario"), antes - 1);
}

}  // namespace

}  // namespace orvan
