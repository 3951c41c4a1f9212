// Requests on cached connections answer what requests on connections of
// their own answered: change counts, the SQL functions that read a
// connection's past, temporary objects and settings, content after a
// restore, and the MCP tools' refused tables and deadline.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/json.h"
#include "foundation/sha256_base64.h"
#include "sqlite/db.h"
#include "support/cliente_http.h"
#include "support/servidor_prueba.h"

namespace orvan {

namespace {

std::string Lote(const std::string& accion, const std::string& token,
                 const std::vector<std::string>& sqls) {
  json queries = json::array();
  for (const std::string& sql : sqls) queries.push_back({{"Query", sql}});
  return json({{"action", accion}, {"token", token}, {"queries", queries}}).dump();
}

uint64_t Reusadas(TServidorPrueba& s) { return s.servidor().Conexiones().Cuentas().reusadas; }

TEST(ConexionesTest, CountsAndHistoryFunctionsAreTheRequestsOwn) {
  TServidorPrueba s;
  const std::string t = s.Token();
  ASSERT_EQ(s.Proxy(Lote("nonquery", t, {"CREATE TABLE p(id INTEGER PRIMARY KEY, v)"})).cuerpo,
            "0");
  // A view hides the functions from any scan of the request's text.
  ASSERT_EQ(
      s.Proxy(Lote("nonquery", t, {"CREATE VIEW v AS SELECT last_insert_rowid(), total_changes()"}))
          .cuerpo,
      "0");
  struct Caso {
    const char* accion;
    std::vector<std::string> sqls;
    const char* esperado;  // what a connection opened for the request answers
  } casos[] = {
      {"nonquery", {"SELECT count(*) FROM p"}, "0"},
      {"nonquery", {"UPDATE p SET v = v WHERE 0"}, "0"},
      {"transaction", {"SELECT 1", "SELECT 2"}, "0"},
      {"query",
       {"SELECT changes() AS c, last_insert_rowid() AS r, total_changes() AS t"},
       R"([{"c":0,"r":0,"t":0}])"},
      {"transaction", {"SELECT 1", "INSERT INTO p(v) VALUES (7)", "SELECT 2"}, "2"},
      {"query", {"SELECT * FROM v"}, R"j([{"last_insert_rowid()":0,"total_changes()":0}])j"},
      {"scalar", {"SELECT * FROM v"}, "0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.sqls.front());
    // Another request writes first, on the connection the next one reuses.
    const uint64_t antes = Reusadas(s);
    ASSERT_EQ(s.Proxy(Lote("nonquery", t, {"INSERT INTO p(v) VALUES (1), (2), (3)"})).cuerpo, "3");
    EXPECT_EQ(s.Proxy(Lote(c.accion, t, c.sqls)).cuerpo, c.esperado);
    EXPECT_GT(Reusadas(s), antes);
  }
}

TEST(ConexionesTest, StateOneRequestLeavesIsNotSeenByTheNext) {
  TServidorPrueba s;
  const std::string t = s.Token();
  s.Proxy(Lote("nonquery", t, {"CREATE TABLE p(v)"}));
  struct Caso {
    const char* deja;
    const char* accion;
    const char* lee;
    const char* esperado;  // the start of the answer
  } casos[] = {
      {"CREATE TEMP TABLE tt(x)", "query", "SELECT * FROM tt",
       R"({"error":"Error SQLite Server (query) : no such table: tt"})"},
      {"CREATE TEMP VIEW p AS SELECT 'temporal' AS v", "scalar", "SELECT v FROM p", "null"},
      {"PRAGMA foreign_keys=ON", "scalar", "PRAGMA foreign_keys", "0"},
      {"ATTACH ':memory:' AS m", "query", "SELECT * FROM m.sqlite_master",
       R"({"error":"Error SQLite Server (query) : no such table: m.sqlite_master"})"},
      // Left in a transaction, the connection is closed (rolled back), so
      // the next write commits on its own.
      {"BEGIN", "nonquery", "INSERT INTO p VALUES ('fuera')", "1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.deja);
    s.Proxy(Lote("nonquery", t, {c.deja}));
    EXPECT_EQ(s.Proxy(Lote(c.accion, t, {c.lee})).cuerpo, c.esperado);
  }
  TDB otra(s.base());
  TStmt st = otra.Prepare("SELECT group_concat(v) FROM p");
  ASSERT_EQ(st.Step(), SQLITE_ROW_);
  EXPECT_EQ(st.ColumnText(0), "fuera");
  EXPECT_GT(Reusadas(s), 0u);
}

TEST(ConexionesTest, QueryAfterRestoreSeesTheNewContent) {
  TServidorPrueba s;
  const std::string t = s.Token();
  const std::string subida = s.dir().file("subida.db");
  {
    TDB db(subida);
    db.Exec("CREATE TABLE marca(x)");
    db.Exec("INSERT INTO marca VALUES ('restaurada')");
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.Proxy(Lote("scalar", t, {"SELECT count(*) > 0 FROM inventario"})).cuerpo, "1");
  }
  ASSERT_GT(Reusadas(s), 0u);
  std::ifstream f(subida, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(f), {}};
  const json restore = {
      {"action", "restore"}, {"token", t}, {"database_base64", Base64Encode(bytes)}};
  ASSERT_EQ(s.Proxy(restore.dump()).cuerpo, R"({"success":true,"message":"Restauración exitosa"})");
  EXPECT_EQ(s.Proxy(Lote("scalar", t, {"SELECT x FROM marca"})).cuerpo, "\"restaurada\"");
  EXPECT_EQ(s.Proxy(Lote("scalar", t, {"SELECT count(*) FROM inventario"})).cuerpo,
            R"({"error":"Error SQLite Server (scalar) : no such table: inventario"})");
}

// The result text of one tool call, and whether it is an error.
std::pair<std::string, bool> Herramienta(uint16_t puerto, const std::string& sql) {
  const json msg = {{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "tools/call"},
                    {"params", {{"name", "consultar_sql"}, {"arguments", {{"sql", sql}}}}}};
  const TRespuestaHttp r = Post(puerto, "/mcp", msg.dump(), {{"Content-Type", "application/json"}});
  const json j = json::parse(r.cuerpo, nullptr, false);
  if (r.status != 200 || !j.contains("result")) return {r.crudo, true};
  return {j["result"]["content"][0]["text"].get<std::string>(), j["result"]["isError"].get<bool>()};
}

// Switches MCP on with a deadline of one second.
void ActivarMcp(TServidorPrueba& s) {
  {
    std::ofstream ini(s.ini(), std::ios::app);
    ini << "\n[mcp]\nLimiteSegundos=1\n";
  }
  s.config().McpActivo = true;
  s.config().Guardar();  // keeps LimiteSegundos
  s.SaltarEsperaRelectura();
}

TEST(ConexionesTest, McpToolsKeepRefusedTablesAndDeadlineOnReusedConnections) {
  TServidorPrueba s;
  ActivarMcp(s);
  const std::string t = s.Token();
  // A view the textual guard does not recognise; the authorizer does.
  ASSERT_EQ(s.Proxy(Lote("nonquery", t, {"CREATE VIEW gente AS SELECT * FROM aa_usuarios"})).cuerpo,
            "0");
  const std::string cuenta = "SELECT count(*) AS n FROM inventario";
  const std::string larga =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000000000) "
      "SELECT max(x) AS m FROM c";
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    SCOPED_TRACE(vuelta);
    auto [texto, error] = Herramienta(s.puerto(), cuenta);
    EXPECT_FALSE(error) << texto;
    std::tie(texto, error) = Herramienta(s.puerto(), "SELECT * FROM gente");
    EXPECT_TRUE(error);
    EXPECT_NE(texto.find("access to aa_usuarios."), std::string::npos) << texto;
    std::tie(texto, error) = Herramienta(s.puerto(), larga);
    EXPECT_TRUE(error);
    EXPECT_EQ(texto,
              "Error de base de datos: la consulta superó el tiempo límite de 1 s ([mcp] "
              "LimiteSegundos)");
  }
  // The refused tables of consultar_sql stay with it: the view is readable
  // from /proxy on the same file.
  EXPECT_EQ(s.Proxy(Lote("scalar", t, {"SELECT count(*) >= 0 FROM gente"})).cuerpo, "1");
  EXPECT_GT(Reusadas(s), 2u);
}

// fts3_tokenizer() with two arguments installs a raw pointer as the
// connection's tokenizer, which the next FTS3 query calls: refused in every
// request, and the FTS3 table keeps answering on every connection after.
TEST(ConexionesTest, Fts3TokenizerIsRefusedAndMatchKeepsWorking) {
  TServidorPrueba s;
  const std::string t = s.Token();
  // One table per case, made outside the server: the first query of each
  // on a connection looks its tokenizer up by name.
  constexpr int kCasos = 4;
  {
    TDB db(s.base());
    for (int i = 0; i <= kCasos; ++i) {
      db.Exec("CREATE VIRTUAL TABLE ft" + std::to_string(i) + " USING fts3(x)");
      db.Exec("INSERT INTO ft" + std::to_string(i) + " VALUES ('x y')");
    }
  }
  const auto match = [](int i) {
    return "SELECT count(*) AS n FROM ft" + std::to_string(i) + " WHERE x MATCH 'x'";
  };
  const auto conParametro = [&t](const char* accion) {
    json item = json::object();
    item["Query"] = "SELECT fts3_tokenizer('simple', @p)";
    item["Parameters"] = {{"p", "AAAAAAAA"}};  // eight bytes: a pointer
    return json({{"action", accion}, {"token", t}, {"queries", json::array({item})}}).dump();
  };
  const struct {
    std::string cuerpo;
    const char* accion;
  } casos[kCasos] = {
      {Lote("query", t, {"SELECT fts3_tokenizer('simple', x'4141414141414141')"}), "query"},
      {conParametro("scalar"), "scalar"},
      {Lote("query", t, {"SELECT hex(fts3_tokenizer('simple')) AS p"}), "query"},
      {Lote("transaction", t, {"SELECT fts3_tokenizer('simple', x'4141414141414141')", match(3)}),
       "transaction"},
  };
  for (int i = 0; i < kCasos; ++i) {
    SCOPED_TRACE(casos[i].cuerpo);
    const TRespuestaHttp r = s.Proxy(casos[i].cuerpo);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.cuerpo, std::string(R"({"error":"Error SQLite Server ()") + casos[i].accion +
                            ") : not authorized to use function: fts3_tokenizer\"}");
    EXPECT_EQ(s.Proxy(Lote("query", t, {match(i)})).cuerpo, R"([{"n":1}])");
  }
  EXPECT_GT(Reusadas(s), 0u);
  ActivarMcp(s);
  auto [texto, error] =
      Herramienta(s.puerto(), "SELECT fts3_tokenizer('simple', x'4141414141414141') AS p");
  EXPECT_TRUE(error);
  EXPECT_EQ(texto, "Error de base de datos: not authorized to use function: fts3_tokenizer");
  std::tie(texto, error) = Herramienta(s.puerto(), match(kCasos));
  EXPECT_FALSE(error) << texto;
  EXPECT_NE(texto.find("\"n\" : 1"), std::string::npos) << texto;
}

}  // namespace

}  // namespace orvan
