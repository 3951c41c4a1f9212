// The four SQL actions on a real temporary database, without HTTP.
#include "bridge/batches.h"

#include <gtest/gtest.h>

#include "support/entorno.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

class BatchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ruta_ = dir_.file("t.db");
    TDB db(ruta_);
    db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, nombre TEXT, valor REAL)");
    db.Exec("INSERT INTO t VALUES (1,'a',1.5),(2,'b',2.5),(3,'c',NULL)");
  }

  // Runs one action and returns status and body.
  std::pair<int, std::string> Correr(
      void (*accion)(TDB&, const json&, TRespuesta&, TTurnoEscritura&), const std::string& cuerpo) {
    TDB db(ruta_);
    TRespuesta r;
    accion(db, json::parse(cuerpo), r, turno_);
    EXPECT_EQ(r.contentType, "application/json; charset=UTF-8");
    return {r.status, r.cuerpo};
  }

  int64_t Contar(const std::string& sql) {
    TDB db(ruta_);
    TStmt st = db.Prepare(sql);
    st.Step();
    return st.ColumnInt64(0);
  }

  TempDir dir_;
  std::string ruta_;
  TTurnoEscritura turno_;
};

TEST_F(BatchesTest, SingleQueryActions) {
  struct Caso {
    void (*accion)(TDB&, const json&, TRespuesta&, TTurnoEscritura&);
    const char* cuerpo;
    const char* esperado;
  } casos[] = {
      {RunQuery, R"J({"queries":[{"Query":"SELECT id, nombre, valor FROM t WHERE id <= @n ORDER BY id","Parameters":{"n":2}}]})J",
       R"J([{"id":1,"nombre":"a","valor":1.5},{"id":2,"nombre":"b","valor":2.5}])J"},
      {RunQuery, R"J({"queries":[{"Query":"SELECT * FROM t WHERE id = 99"}]})J", "[]"},
      {RunQuery, R"J({})J", "[]"},
      {RunQuery, R"J({"queries":[5]})J", "[]"},
      // Only the first item runs.
      {RunQuery, R"J({"queries":[{"Query":"SELECT 1 AS x"},{"Query":"SELECT 2 AS x"}]})J", R"J([{"x":1}])J"},
      {RunScalar, R"J({"queries":[{"Query":"SELECT COUNT(*) FROM t"}]})J", "3"},
      {RunScalar, R"J({"queries":[{"Query":"SELECT nombre FROM t WHERE id=:i","Parameters":{"i":2}}]})J", R"J("b")J"},
      {RunScalar, R"J({"queries":[{"Query":"SELECT nombre FROM t WHERE id=99"}]})J", "null"},
      {RunScalar, R"J({})J", "null"},
      {RunNonQuery, R"J({})J", "0"},
  };
  for (const auto& c : casos) {
    auto [status, cuerpo] = Correr(c.accion, c.cuerpo);
    EXPECT_EQ(status, 200) << c.cuerpo;
    EXPECT_EQ(cuerpo, c.esperado) << c.cuerpo;
  }
}

TEST_F(BatchesTest, NonQueryCountsChangesAndQueryDoesNotExecuteWrites) {
  auto r = Correr(RunNonQuery, R"J({"queries":[{"Query":"UPDATE t SET valor = 9"}]})J");
  EXPECT_EQ(r.second, "3");
  // An INSERT sent as "query" has no result columns: never stepped.
  r = Correr(RunQuery, R"J({"queries":[{"Query":"INSERT INTO t(nombre) VALUES ('x')"}]})J");
  EXPECT_EQ(r.second, "[]");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM t"), 3);
  // Unnamed parameters stay null; a named one missing from the query fails.
  Correr(RunNonQuery, R"J({"queries":[{"Query":"INSERT INTO t(nombre, valor) VALUES (@n, @v)","Parameters":{"n":"z"}}]})J");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM t WHERE nombre='z' AND valor IS NULL"), 1);
  EXPECT_THROW(Correr(RunNonQuery, R"J({"queries":[{"Query":"SELECT 1","Parameters":{"nada":1}}]})J"),
               ESqliteError);
}

TEST_F(BatchesTest, TransactionSumsChangesSkipsNonObjectsAndRepeatsLastCount) {
  auto r = Correr(RunTransaction,
                  R"J({"queries":[{"Query":"UPDATE t SET valor=1 WHERE id<=2"},5,{"Query":"UPDATE t SET valor=2"}]})J");
  EXPECT_EQ(r.second, "5");
  // A SELECT adds the count the last write left on the connection.
  r = Correr(RunTransaction, R"J({"queries":[{"Query":"UPDATE t SET valor=3 WHERE id<=2"},{"Query":"SELECT 1"}]})J");
  EXPECT_EQ(r.second, "4");
  r = Correr(RunTransaction, R"J({"queries":"no"})J");
  EXPECT_EQ(r.second, "0");
}

TEST_F(BatchesTest, FailedTransactionLeavesNothingForOtherConnections) {
  TDB lector(ruta_);  // open throughout, as another client would be
  EXPECT_THROW(Correr(RunTransaction, R"J({"queries":[
      {"Query":"INSERT INTO t(nombre) VALUES ('n1')"},
      {"Query":"UPDATE t SET valor = 7"},
      {"Query":"INSERT INTO nada VALUES (1)"}]})J"),
               ESqliteError);
  {
    TStmt st = lector.Prepare("SELECT COUNT(*), SUM(valor = 7) FROM t");
    ASSERT_EQ(st.Step(), SQLITE_ROW_);
    EXPECT_EQ(st.ColumnInt64(0), 3);
    EXPECT_EQ(st.ColumnInt64(1), 0);
  }
  // The connection is usable afterwards: no transaction left open.
  TDB db(ruta_);
  db.Exec("INSERT INTO t(nombre) VALUES ('despues')");
}

TEST_F(BatchesTest, MissingQueryIsEmptySql) {
  try {
    Correr(RunTransaction, R"J({"queries":[{"Parameters":{}}]})J");
    FAIL() << "debió fallar";
  } catch (const ESqliteError& e) {
    EXPECT_STREQ(e.what(), "La consulta SQL está vacía");
  }
}

TEST_F(BatchesTest, NumbersDoNotFollowTheLocale) {
  std::pair<int, std::string> r, e;
  {
    entorno::LocaleEspanolTemporal espanol;
    ASSERT_TRUE(espanol.activo()) << "scripts/bootstrap.sh genera es_ES.UTF-8";
    r = Correr(RunQuery, R"J({"queries":[{"Query":"SELECT valor, 0.1 + 0.2 AS s FROM t WHERE id = 2"}]})J");
    e = Correr(RunScalar, R"J({"queries":[{"Query":"SELECT 1234567.25"}]})J");
  }
  EXPECT_EQ(r.second, R"J([{"valor":2.5,"s":0.3}])J");
  EXPECT_EQ(e.second, "1234567.25");
}

}  // namespace

}  // namespace orvan
