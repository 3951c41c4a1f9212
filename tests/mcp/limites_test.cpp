// The limits of one MCP tool call: a deadline, the client's disconnection,
// SQLite's length limit and the answer cap.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "mcp/herramientas_esquema.h"
#include "mcp/mcp.h"
#include "mcp/resultados.h"
#include "sqlite/db.h"
#include "support/fixture_mcp.h"

namespace orvan {

namespace {

// Counts to three billion: minutes of work, so only a limit ends it soon.
const char kEterna[] =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000000) "
    "SELECT max(x) AS m FROM c";

std::string Texto(const json& r) { return r["content"][0]["text"]; }
bool EsError(const json& r) { return r["isError"].get<bool>(); }

class LimitesTest : public prueba_mcp::FixtureMcp {
 protected:
  LimitesTest() : FixtureMcp("mcp_limites", "limites.db") {}

  void SetUp() override {
    Ejecutar("CREATE TABLE t (id INTEGER PRIMARY KEY, nota TEXT)");
    Ejecutar(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200) "
        "INSERT INTO t SELECT x, replace(hex(zeroblob(500)), '0', 'n') FROM c");
  }

  json Sql(const std::string& sql, const char* formato = "json") {
    json args = json::object();
    args["sql"] = sql;
    args["formato"] = formato;
    args["limite"] = 500;
    return LlamarHerramienta("consultar_sql", args, ruta_);
  }
};

TEST_F(LimitesTest, DeadlineStopsTheQueryAsADatabaseError) {
  TLimitesConsulta limites(1);
  const json r = Sql(kEterna);
  EXPECT_TRUE(EsError(r));
  EXPECT_EQ(Texto(r),
            "Error de base de datos: la consulta superó el tiempo límite de 1 s ([mcp] "
            "LimiteSegundos)");
}

TEST_F(LimitesTest, ClientGoneStopsTheQuery) {
  // A long statement, and a single call of instr() that compares bytes for
  // minutes.
  for (const char* sql :
       {kEterna, "SELECT instr(hex(zeroblob(600000)), hex(zeroblob(300000)) || '1') AS n"}) {
    SCOPED_TRACE(sql);
    std::atomic<int> consultas{0};
    // The client "leaves" at the third look.
    TLimitesConsulta limites(3600, [&consultas] { return ++consultas >= 3; });
    const json r = Sql(sql);
    EXPECT_TRUE(EsError(r));
    EXPECT_EQ(Texto(r),
              "Error de base de datos: la consulta se canceló: el cliente cerró la conexión");
    EXPECT_GE(consultas.load(), 3);
  }
}

// Tools that step their own statements get the same reason, not SQLite's
// bare "interrupted" as an internal error.
TEST_F(LimitesTest, OwnStatementsOfAToolAreStoppedToo) {
  TLimitesConsulta limites(1);
  TDB db(ruta_);
  HacerSoloLectura(db);
  TStmt st = db.Prepare(kEterna);
  EXPECT_THROW(st.Step(), ESqliteError);
  EXPECT_EQ(limites.Motivo(), "la consulta superó el tiempo límite de 1 s ([mcp] LimiteSegundos)");
}

// SQLite looks at its progress handler only between the steps of a
// statement: these calls compare text against a pattern for seconds to
// hours in one step, and are stopped inside it.
TEST_F(LimitesTest, OneSlowCallStopsAtTheDeadline) {
  const char* const casos[] = {
      "SELECT instr(hex(zeroblob(60000)), hex(zeroblob(30000)) || '1') AS n",
      "SELECT length(replace(hex(zeroblob(60000)), hex(zeroblob(30000)) || '1', 'x')) AS n",
      "SELECT hex(zeroblob(200000)) LIKE '%' || hex(zeroblob(240)) || '1' AS n",
      "SELECT hex(zeroblob(200000)) GLOB '*' || hex(zeroblob(240)) || '1' AS n",
      "SELECT length(trim(hex(zeroblob(5000)), replace(hex(zeroblob(2500)), '0', 'x') || '0')) "
      "AS n",
  };
  for (const char* c : casos) {
    SCOPED_TRACE(c);
    TLimitesConsulta limites(0);
    const json r = Sql(c);
    EXPECT_TRUE(EsError(r));
    EXPECT_EQ(Texto(r),
              "Error de base de datos: la consulta superó el tiempo límite de 0 s ([mcp] "
              "LimiteSegundos)");
  }
}

// What cannot be bounded is refused; what is bounded still answers, and a
// long LIKE pattern is refused as SQLite refuses one past its limit.
TEST_F(LimitesTest, UnboundedFunctionsAndLongPatternsAreRefused) {
  EXPECT_EQ(Texto(Sql("SELECT json_patch('{}', '{\"a\":1}') AS j")),
            "Error de base de datos: not authorized to use function: json_patch");
  EXPECT_EQ(Texto(Sql("SELECT jsonb_patch('{}', '{}') AS j")).rfind("Error de base de datos: ", 0),
            0u);
  const std::string patron = "'%" + std::string(kTopePatron - 1, 'n') + "'";
  EXPECT_EQ(Texto(Sql("SELECT count(*) AS n FROM t WHERE nota LIKE " + patron)),
            "Consulta: 1 fila(s):\n\n[{ \"n\" : 200 }]");
  EXPECT_EQ(Texto(Sql("SELECT count(*) AS n FROM t WHERE nota LIKE '%" +
                      std::string(kTopePatron, 'n') + "'")),
            "Error de base de datos: LIKE or GLOB pattern too complex");
  EXPECT_EQ(Texto(Sql("SELECT instr(nota, 'nn') AS i, replace('abc', 'b', 'x') AS r FROM t "
                      "WHERE id = 1")),
            "Consulta: 1 fila(s):\n\n[{ \"i\" : 1, \"r\" : \"axc\" }]");
}

TEST_F(LimitesTest, OneHugeValueIsRefusedBySqlite) {
  // 20 MB of zero bytes would be 120 MB of "\u0000" in the answer.
  const json r = Sql("SELECT zeroblob(20000000) AS b");
  EXPECT_TRUE(EsError(r));
  EXPECT_EQ(Texto(r), "Error de base de datos: string or blob too big");
}

TEST_F(LimitesTest, AnswerCapCheckedWhileRowsAreRead) {
  const std::string grande =
      "El resultado es demasiado grande (más de 16 MiB): pida menos filas o columnas, o columnas "
      "más cortas.";
  // Each row is 2 MB of zero bytes, 12 MB once escaped: the second row
  // passes the default cap, long before the 500 rows are read.
  for (const char* formato : {"json", "csv"}) {
    const json r =
        Sql("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500) "
            "SELECT x, zeroblob(2000000) AS b FROM c",
            formato);
    EXPECT_TRUE(EsError(r)) << formato;
    EXPECT_EQ(Texto(r), grande) << formato;
  }
  // A cap of the caller's own: 200 rows of 1,000 bytes pass 64 KiB.
  TLimitesConsulta limites(30, {}, 64 * 1024);
  EXPECT_EQ(Texto(Sql("SELECT * FROM t")), grande);
}

TEST_F(LimitesTest, WithinTheLimitsNothingChanges) {
  TLimitesConsulta limites(
      30, [] { return false; }, 1 << 20);
  const json r = Sql("SELECT id, length(nota) AS n FROM t WHERE id <= 2");
  EXPECT_FALSE(EsError(r));
  EXPECT_EQ(Texto(r),
            "Consulta: 2 fila(s):\n\n[{ \"id\" : 1, \"n\" : 1000 }, { \"id\" : 2, \"n\" : 1000 }]");
  EXPECT_TRUE(limites.Motivo().empty());
}

}  // namespace

}  // namespace orvan
