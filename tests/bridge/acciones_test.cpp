// Orders, the login's daily backup, download and restore through /proxy on a
// real server: what a client PC sees end to end; and how the server hands
// download and restore its snapshot and lock, and answers their results.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "backups/transferencia.h"
#include "bridge/router.h"
#include "bridge/server.h"
#include "foundation/config.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/sha256_base64.h"
#include "platform/platform.h"
#include "sqlite/db.h"
#include "support/base_prueba.h"
#include "support/cliente_http.h"
#include "support/entorno.h"
#include "support/servidor_prueba.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

namespace fs = std::filesystem;

int64_t Escalar(const std::string& base, const std::string& sql) {
  TDB db(base);
  TStmt st = db.Prepare(sql);
  st.Step();
  return st.ColumnInt64(0);
}

std::string Cabecera(const TRespuesta& r, const std::string& nombre) {
  for (const auto& [k, v] : r.cabeceras) {
    if (k == nombre) return v;
  }
  return "<ausente>";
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

// The answer streams the snapshot from the backup folder through the HTTP
// listener: a data folder with accented letters in its name must reach the
// file system intact (on Windows, UTF-8 turned into UTF-16).
TEST(TransferenciaHttp, DownloadFromAFolderWithAccentedLetters) {
  TempDir dir("transferencia");
  const std::string carpeta = dir.file("Compañía Ñandú");
  ASSERT_TRUE(fs::create_directory(plataforma::Ruta(carpeta)));
  const auto dentro = [&](const std::string& nombre) {
    return plataforma::TextoRuta(plataforma::Ruta(carpeta) / plataforma::Ruta(nombre));
  };
  TConfiguracion config(dentro("orvanserver.ini"));
  config.BaseDatos = dentro("kardex.db");
  config.Backups = dentro("copias ñ");
  config.BackupsActivo = false;
  CrearBase(config.BaseDatos, "wal", 300);

  std::unique_ptr<TKardexServer> servidor;
  for (int intento = 0; intento < 5 && !(servidor && servidor->Activo()); ++intento) {
    config.Puerto = PuertoEfimero();
    config.Guardar();  // the server follows the file
    servidor = std::make_unique<TKardexServer>(config);
    servidor->Iniciar();
  }
  ASSERT_TRUE(servidor->Activo()) << servidor->UltimoError();
  const uint16_t puerto = static_cast<uint16_t>(config.Puerto);

  const auto login = json::parse(
      Post(puerto, "/proxy", json{{"action", "login"}, {"pass", config.Pass}}.dump()).cuerpo);
  const TRespuestaHttp r =
      Post(puerto, "/proxy", json{{"action", "download"}, {"token", login.at("token")}}.dump());
  ASSERT_EQ(r.status, 200) << r.crudo.substr(0, 400);
  EXPECT_EQ(r.Cabecera("Content-Length"), std::to_string(r.cuerpo.size()));
  const std::string copia = dir.file("copia.db");
  std::ofstream(plataforma::Ruta(copia), std::ios::binary) << r.cuerpo;
  EXPECT_EQ(Contenido(copia), Contenido(config.BaseDatos));
  ComprobarCoherente(copia);

  // The snapshot is deleted once sent (the server may still be finishing).
  for (int i = 0; i < 50 && !Archivos(config.Backups).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(Archivos(config.Backups), std::vector<std::string>{});
  servidor.reset();
  TomarLogPendiente();
}

// The router gives both actions the server's snapshot and database lock; the
// snapshot's backup folder is the configured one without blanks at its ends.
TEST(TransferenciaServidor, ServerSnapshotAndLockDriveBothActions) {
  TempDir dir("transferencia");
  const std::string base = dir.file("kardex.db");
  const std::string carpeta = dir.file("backs");
  CrearBase(base, "wal", 10);
  const std::string subida = dir.file("subida.db");
  CrearBase(subida, "delete", 3, 4096, "marca");
  TConfiguracion config(dir.file("orvanserver.ini"));
  config.BaseDatos = base;
  config.Backups = "  " + carpeta + "\t";
  TKardexServer server(config);
  EXPECT_EQ(server.Ajustes()->CarpetaBackups, carpeta);

  const TResultadoTransferencia d = SendDatabaseCopy(EntornoDe(*server.Ajustes()));
  ASSERT_EQ(d.status, 200) << d.cuerpo;
  EXPECT_EQ(fs::path(d.archivo).parent_path(), fs::path(carpeta));
  EXPECT_EQ(Contenido(d.archivo), Contenido(base));

  TResultadoTransferencia r;
  {
    // The restore waits for the server's lock.
    std::atomic<bool> listo{false};
    std::unique_lock cerrojo(server.CerrojoBase());
    std::thread hilo([&] {
      r = RestoreDatabase(EntornoDe(*server.Ajustes()), server.CerrojoBase(),
                          json{{"action", "restore"},
                               {"database_base64", Base64Encode(LeerArchivo(subida))}});
      listo = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(listo.load());
    cerrojo.unlock();
    hilo.join();
  }
  EXPECT_EQ(r.cuerpo, "{\"success\":true,\"message\":\"Restauración exitosa\"}");
  EXPECT_EQ(Contenido(base), Contenido(subida));
}

// A download's snapshot is sent as an attachment, without CORS headers, and
// deleted once sent; every other result is JSON with them. Whatever the
// answer held before is replaced.
TEST(TransferenciaServidor, ResultsBecomeTheirAnswers) {
  TRespuesta descarga;
  descarga.cabeceras.emplace_back("X-Previa", "1");
  descarga.cuerpo = "previo";
  ResponderTransferencia(descarga,
                         {200, "", "/copias/.tmp_x.db", "kardex_backup_2025-03-07_142233.db"});
  EXPECT_EQ(descarga.status, 200);
  EXPECT_TRUE(descarga.respondida);
  EXPECT_EQ(descarga.contentType, "application/octet-stream");
  const std::vector<std::pair<std::string, std::string>> cabeceras = {
      {"Content-Disposition", "attachment; filename=\"kardex_backup_2025-03-07_142233.db\""},
      {"Content-Transfer-Encoding", "binary"},
      {"Cache-Control", "must-revalidate"},
      {"Pragma", "public"},
      {"Connection", "close"}};
  EXPECT_EQ(descarga.cabeceras, cabeceras);  // and no CORS headers
  EXPECT_EQ(descarga.archivo, "/copias/.tmp_x.db");
  EXPECT_TRUE(descarga.borrarArchivo);
  EXPECT_TRUE(descarga.cuerpo.empty());

  const TResultadoTransferencia jsons[] = {
      {404, "{\"error\":\"Archivo de base de datos no encontrado\"}", "", ""},
      {400, "{\"error\":\"No se recibió el archivo en base64\"}", "", ""},
      {200, "{\"success\":false,\"error\":\"El archivo recibido está vacío\"}", "", ""},
  };
  for (const TResultadoTransferencia& j : jsons) {
    SCOPED_TRACE(j.cuerpo);
    TRespuesta r;
    r.cabeceras.emplace_back("X-Previa", "1");
    ResponderTransferencia(r, j);
    EXPECT_EQ(r.status, j.status);
    EXPECT_EQ(r.cuerpo, j.cuerpo);
    EXPECT_EQ(r.contentType, "application/json; charset=UTF-8");
    EXPECT_EQ(Cabecera(r, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(Cabecera(r, "X-Previa"), "<ausente>");
    EXPECT_TRUE(r.archivo.empty());
    EXPECT_FALSE(r.borrarArchivo);
    EXPECT_TRUE(r.respondida);
  }
}

}  // namespace

}  // namespace orvan
