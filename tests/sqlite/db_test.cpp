#include "sqlite/db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvan {

namespace {

class DbTest : public ::testing::Test {
 protected:
  DbTest() : ruta_(dir_.file("prueba.db")), db_(ruta_) {}

  // The rows text of `sql` with optional parameters given as JSON text.
  std::string Filas(const std::string& sql, const char* params = nullptr) {
    json p;
    if (params != nullptr) p = json::parse(params);
    TStmt stmt = db_.Prepare(sql, params != nullptr ? &p : nullptr);
    TJsonBuf buf;
    WriteRows(stmt, buf);
    return buf.TakeText();
  }

  std::string Mensaje(const std::string& sql, const char* params = nullptr) {
    try {
      Filas(sql, params);
    } catch (const ESqliteError& e) {
      return e.what();
    }
    return "(no error)";
  }

  int64_t Contar(const std::string& tabla) {
    TStmt stmt = db_.Prepare("SELECT COUNT(*) FROM " + tabla);
    EXPECT_EQ(stmt.Step(), SQLITE_ROW_);
    return stmt.ColumnInt64(0);
  }

  TempDir dir_{"db"};
  std::string ruta_;
  TDB db_;
};

TEST_F(DbTest, OpenCreatesTheFileAndKeepsThePath) {
  EXPECT_TRUE(std::filesystem::exists(ruta_));
  EXPECT_EQ(db_.RutaBase(), ruta_);
  EXPECT_NE(db_.Handle(), nullptr);
}

TEST_F(DbTest, OpenFailureCarriesSqliteMessage) {
  try {
    TDB otra(dir_.file("no/existe/x.db"));
    FAIL() << "opened a file in a missing folder";
  } catch (const ESqliteError& e) {
    EXPECT_STREQ(e.what(), "unable to open database file");
  }
}

TEST_F(DbTest, RowsText) {
  db_.Exec("CREATE TABLE r (v REAL)");
  db_.Exec("INSERT INTO r VALUES (4.0), (0.1 + 0.2)");
  const std::pair<const char*, const char*> casos[] = {
      {"SELECT 1 AS a, 2.5 AS b, NULL AS c, 'x' AS d", R"([{"a":1,"b":2.5,"c":null,"d":"x"}])"},
      {"SELECT v FROM r ORDER BY rowid", R"([{"v":4},{"v":0.3}])"},
      {"SELECT 1 WHERE 0", "[]"},
      {"SELECT 1 AS id, 2 AS id", R"([{"id":1,"id":2}])"},
      {"SELECT 1+1", R"([{"1+1":2}])"},
      {R"(SELECT 'a"b\c' AS "k""1")", R"([{"k\"1":"a\"b\\c"}])"},
      {"SELECT 9223372036854775807 AS m, -9223372036854775808 AS n",
       R"([{"m":9223372036854775807,"n":-9223372036854775808}])"},
      {"SELECT 'ñ' AS t, '' AS e", "[{\"t\":\"\xC3\xB1\",\"e\":\"\"}]"},
      {"SELECT X'00FF' AS b", "[{\"b\":\"\\u0000\xEF\xBF\xBD\"}]"},
      {"WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 3) SELECT i FROM "
       "s",
       R"([{"i":1},{"i":2},{"i":3}])"},
  };
  for (const auto& [sql, esperado] : casos) EXPECT_EQ(Filas(sql), esperado) << sql;
}

TEST_F(DbTest, RowsTextNeverRunsAStatementWithoutColumns) {
  db_.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n TEXT)");
  db_.Exec("INSERT INTO t (n) VALUES ('a'), ('b')");
  EXPECT_EQ(Filas("UPDATE t SET n = 'z'"), "[]");
  EXPECT_EQ(Filas("DELETE FROM t"), "[]");
  EXPECT_EQ(Filas("SELECT n FROM t ORDER BY id"), R"([{"n":"a"},{"n":"b"}])");
}

TEST_F(DbTest, OnlyTheFirstStatementOfTheTextRuns) {
  db_.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n TEXT)");
  db_.Exec("INSERT INTO t (n) VALUES ('a'); DELETE FROM t");
  EXPECT_EQ(Filas("SELECT n FROM t; DELETE FROM t"), R"([{"n":"a"}])");
  EXPECT_EQ(Contar("t"), 1);
}

TEST_F(DbTest, ExecAndChanges) {
  db_.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER)");
  db_.Exec("INSERT INTO t (n) VALUES (1), (2), (3)");
  EXPECT_EQ(db_.Changes(), 3);
  db_.Exec("UPDATE t SET n = n + 1 WHERE n > 1");
  EXPECT_EQ(db_.Changes(), 2);
}

// Each member value as SQLite stores it: its type and its rows text.
TEST_F(DbTest, BindsEachJsonKind) {
  const std::pair<const char*, const char*> casos[] = {
      {"7", R"([{"t":"integer","v":7}])"},
      {"2147483647", R"([{"t":"integer","v":2147483647}])"},
      {"-2147483647", R"([{"t":"integer","v":-2147483647}])"},
      {"-2147483648", R"([{"t":"real","v":-2147483648}])"},
      {"2147483648", R"([{"t":"real","v":2147483648}])"},
      {"3000000000", R"([{"t":"real","v":3000000000}])"},
      {"18446744073709551615", R"([{"t":"real","v":1.84467440737096e19}])"},
      {"1.0", R"([{"t":"real","v":1}])"},
      {"1e2", R"([{"t":"real","v":100}])"},
      {"2.5", R"([{"t":"real","v":2.5}])"},
      {"true", R"([{"t":"integer","v":1}])"},
      {"false", R"([{"t":"integer","v":0}])"},
      {"null", R"([{"t":"null","v":null}])"},
      {R"("")", R"([{"t":"text","v":""}])"},
      {R"("a\u0000b")", R"([{"t":"text","v":"a\u0000b"}])"},
      {R"("ñandú")", R"([{"t":"text","v":"ñandú"}])"},
  };
  for (const auto& [valor, esperado] : casos) {
    const std::string params = std::string(R"({"v":)") + valor + "}";
    EXPECT_EQ(Filas("SELECT typeof(:v) AS t, :v AS v", params.c_str()), esperado) << valor;
  }
}

TEST_F(DbTest, ArrayOrObjectParameterIsAConversionError) {
  const std::pair<const char*, const char*> casos[] = {
      {R"({"v":[1]})", "Cannot convert data from array value"},
      {R"({"v":{"a":1}})", "Cannot convert data from object value"},
  };
  for (const auto& [params, mensaje] : casos) {
    try {
      Filas("SELECT :v", params);
      ADD_FAILURE() << params << " was bound";
    } catch (const ESqliteError& e) {
      ADD_FAILURE() << "conversion error reported as a SQLite error: " << e.what();
    } catch (const EJsonConversion& e) {
      EXPECT_STREQ(e.what(), mensaje);
    }
  }
}

TEST_F(DbTest, ParameterNamesTriedAsGivenThenWithAtThenWithColon) {
  struct Caso {
    const char* sql;
    const char* params;
    const char* resultado;  // rows text, or the error message
  };
  const Caso casos[] = {
      {"SELECT :id AS r", R"({"id":5})", R"([{"r":5}])"},
      {"SELECT @id AS r", R"({"id":5})", R"([{"r":5}])"},
      {"SELECT $id AS r", R"({"id":5})", "Parámetro no encontrado en la consulta: id"},
      {"SELECT $id AS r", R"({"$id":5})", R"([{"r":5}])"},
      {"SELECT :id AS r", R"({":id":5})", R"([{"r":5}])"},
      {"SELECT @id AS r", R"({":id":5})", "Parámetro no encontrado en la consulta: :id"},
      {"SELECT :a AS a, :b AS b", R"({"a":1})", R"([{"a":1,"b":null}])"},  // unbound is null
      {"SELECT :a AS a", R"({"a":1,"zz":2})", "Parámetro no encontrado en la consulta: zz"},
      {"SELECT 1 AS a", R"({})", R"([{"a":1}])"},
  };
  for (const Caso& c : casos) {
    std::string obtenido;
    try {
      obtenido = Filas(c.sql, c.params);
    } catch (const ESqliteError& e) {
      obtenido = e.what();
    }
    EXPECT_EQ(obtenido, c.resultado) << c.sql << " " << c.params;
  }
}

// SQLite reads a parameter name up to its first NUL, so "a<NUL>b" would
// bind @a; such a name names no parameter at all (the message writes the NUL
// out, since an exception's text ends at a NUL).
TEST_F(DbTest, ParameterNameHoldingNulIsNotFound) {
  const struct {
    std::string nombre;
    const char* visto;
  } casos[] = {
      {std::string("a\0b", 3), "a\\u0000b"},
      {std::string("\0a", 2), "\\u0000a"},
      {std::string("a\0", 2), "a\\u0000"},
      {std::string("@a\0", 3), "@a\\u0000"},
  };
  for (const auto& c : casos) {
    json params = json::object();
    params[c.nombre] = 5;
    std::string obtenido;
    try {
      TStmt st = db_.Prepare("SELECT @a AS r", &params);
      obtenido = "bound";
    } catch (const ESqliteError& e) {
      obtenido = e.what();
    }
    EXPECT_EQ(obtenido, std::string("Parámetro no encontrado en la consulta: ") + c.visto);
  }
}

TEST_F(DbTest, EmptyTextIsRejected) {
  for (const char* sql :
       {"", "   ", " \t\r\n\x01 ", "-- solo un comentario", "/* nada */", ";", " ; ; "}) {
    EXPECT_EQ(Mensaje(sql), "La consulta SQL está vacía") << '"' << sql << '"';
  }
}

TEST_F(DbTest, SqliteErrorsCarryItsMessage) {
  db_.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY)");
  db_.Exec("INSERT INTO t VALUES (1)");
  EXPECT_EQ(Mensaje("SELEC 1"), "near \"SELEC\": syntax error");
  EXPECT_EQ(Mensaje("SELECT * FROM nada"), "no such table: nada");
  try {
    db_.Exec("INSERT INTO t VALUES (1)");
    FAIL() << "duplicate key inserted";
  } catch (const ESqliteError& e) {
    EXPECT_STREQ(e.what(), "UNIQUE constraint failed: t.id");
  }
  EXPECT_EQ(Filas("SELECT COUNT(*) AS n FROM t"), R"([{"n":1}])");  // still usable
}

TEST_F(DbTest, ColumnAccessors) {
  TStmt stmt = db_.Prepare("SELECT 42 AS i, 1.5 AS f, CAST(X'610062' AS TEXT) AS t, NULL AS n");
  ASSERT_EQ(stmt.Step(), SQLITE_ROW_);
  ASSERT_EQ(stmt.ColumnCount(), 4);
  EXPECT_EQ(stmt.ColumnName(2), "t");
  const int tipos[] = {SQLITE_INTEGER_, SQLITE_FLOAT_, SQLITE_TEXT_, SQLITE_NULL_};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(stmt.ColumnType(i), tipos[i]) << i;
  EXPECT_EQ(stmt.ColumnInt64(0), 42);
  EXPECT_EQ(stmt.ColumnDouble(1), 1.5);
  EXPECT_EQ(stmt.ColumnText(2), std::string("a\0b", 3));  // length from SQLite, not strlen
  EXPECT_EQ(stmt.ColumnText(3), "");
  EXPECT_EQ(stmt.ColumnText(0), "42");
  EXPECT_EQ(stmt.Step(), SQLITE_DONE_);
}

TEST_F(DbTest, CheckpointEmptiesTheWriteAheadLog) {
  db_.Exec("PRAGMA journal_mode=WAL");
  db_.Exec("CREATE TABLE t (n)");
  db_.Exec("INSERT INTO t VALUES (1)");
  ASSERT_GT(std::filesystem::file_size(ruta_ + "-wal"), 0u);
  db_.Checkpoint();
  EXPECT_EQ(std::filesystem::file_size(ruta_ + "-wal"), 0u);
}

// Takes the full busy timeout (10 s) by design.
TEST_F(DbTest, WriterGivesUpWhenAnotherConnectionHoldsTheLock) {
  db_.Exec("CREATE TABLE t (n)");
  TDB bloqueo(ruta_);
  bloqueo.Exec("BEGIN IMMEDIATE");
  try {
    db_.Exec("INSERT INTO t VALUES (1)");
    FAIL() << "wrote while another connection held the write lock";
  } catch (const ESqliteError& e) {
    EXPECT_STREQ(e.what(), "database is locked");
  }
  bloqueo.Exec("ROLLBACK");
  db_.Exec("INSERT INTO t VALUES (1)");  // free again
  EXPECT_EQ(Contar("t"), 1);
}

// ---- whole-database copy ----

TEST_F(DbTest, CopyReplacesTheWholeContentAndLeavesTheSourceAlone) {
  db_.Exec("CREATE TABLE vieja (n)");
  db_.Exec("INSERT INTO vieja VALUES (1)");
  TDB origen(dir_.file("origen.db"));
  origen.Exec("CREATE TABLE nueva (n)");
  origen.Exec("INSERT INTO nueva VALUES (7), (8)");

  db_.CopiarDesde(origen, 1000);

  EXPECT_EQ(Filas("SELECT name FROM sqlite_master"), "[{\"name\":\"nueva\"}]");
  EXPECT_EQ(Filas("SELECT n FROM nueva ORDER BY n"), "[{\"n\":7},{\"n\":8}]");
  TStmt s = origen.Prepare("SELECT count(*) FROM nueva");
  ASSERT_EQ(s.Step(), SQLITE_ROW_);
  EXPECT_EQ(s.ColumnInt64(0), 2);
}

// Each way a copy fails answers SQLite's message and changes nothing.
TEST_F(DbTest, FailedCopyKeepsTheDestinationAsItWas) {
  const auto mensajeDe = [](TDB& destino, TDB& origen) -> std::string {
    try {
      destino.CopiarDesde(origen, 200);
    } catch (const ESqliteError& e) {
      return e.what();
    }
    return "(no error)";
  };
  TDB origen(dir_.file("origen.db"));
  origen.Exec("PRAGMA page_size=8192");
  origen.Exec("CREATE TABLE nueva (n)");
  origen.Exec("INSERT INTO nueva VALUES (7)");
  db_.Exec("CREATE TABLE vieja (n)");
  db_.Exec("INSERT INTO vieja VALUES (1), (2)");
  const std::string antes = Filas("SELECT * FROM sqlite_master");

  {
    SCOPED_TRACE("another connection holds the write lock");
    TDB bloqueo(ruta_);
    bloqueo.Exec("BEGIN IMMEDIATE");
    EXPECT_EQ(mensajeDe(db_, origen), "database is locked");
    bloqueo.Exec("ROLLBACK");
  }
  {
    SCOPED_TRACE("one connection as both ends");
    EXPECT_EQ(mensajeDe(db_, db_), "source and destination must be distinct");
  }
  {
    // A write-ahead-log database cannot change its page size.
    SCOPED_TRACE("another page size into a WAL database");
    db_.Exec("PRAGMA journal_mode=WAL");
    EXPECT_EQ(mensajeDe(db_, origen), "attempt to write a readonly database");
  }
  EXPECT_EQ(Filas("SELECT * FROM sqlite_master"), antes);
  EXPECT_EQ(Filas("SELECT n FROM vieja ORDER BY n"), "[{\"n\":1},{\"n\":2}]");
}

// ---- authorizer and limits ----

TEST_F(DbTest, RefusedTablesCannotBeReadDirectlyOrThroughAView) {
  db_.Exec("CREATE TABLE t (id)");
  db_.Exec("INSERT INTO t VALUES (1)");
  db_.Exec("CREATE TABLE Secreta (clave)");
  db_.Exec("INSERT INTO Secreta VALUES ('x')");
  db_.Exec("CREATE VIEW v AS SELECT clave FROM secreta");

  db_.NegarLectura({"SECRETA", "otra"});
  for (const char* sql : {"SELECT clave FROM secreta", "SELECT * FROM SECRETA", "SELECT * FROM v",
                          "SELECT id FROM t WHERE id IN (SELECT clave FROM v)"}) {
    EXPECT_EQ(Mensaje(sql), "access to Secreta.clave is prohibited") << sql;
  }
  EXPECT_EQ(Filas("SELECT id FROM t"), "[{\"id\":1}]");

  db_.NegarLectura({});  // a new list replaces the old one
  EXPECT_EQ(Filas("SELECT * FROM v"), "[{\"clave\":\"x\"}]");
}

TEST_F(DbTest, LengthLimitRefusesLongerValues) {
  db_.LimitarLargo(1000);
  EXPECT_EQ(Filas("SELECT length(zeroblob(1000)) AS n"), "[{\"n\":1000}]");
  EXPECT_EQ(Mensaje("SELECT zeroblob(1001) AS b"), "string or blob too big");
}

TEST_F(DbTest, ProgressWatcherInterruptsARunningStatement) {
  struct Vigia {
    int llamadas = 0;
    static int Detener(void* dato) noexcept {
      return ++static_cast<Vigia*>(dato)->llamadas >= 3 ? 1 : 0;
    }
  } vigia;
  db_.VigilarProgreso(100, &Vigia::Detener, &vigia);
  // Seconds of work when nothing stops it.
  EXPECT_EQ(Mensaje("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                    "10000000) SELECT max(x) AS m FROM c"),
            "interrupted");
  EXPECT_EQ(vigia.llamadas, 3);
}

// PRAGMAs whose value holds for the whole process: one connection setting
// them would reach every other, and closing it would not undo them.
TEST_F(DbTest, ProcessWideSettingsAreRefused) {
  const char* const casos[] = {
      "PRAGMA hard_heap_limit = 1",
      "PRAGMA soft_heap_limit = 1",
      "PRAGMA main.Soft_Heap_Limit(1)",
      "PRAGMA temp_store_directory = '/no/existe'",
      "PRAGMA data_store_directory = '/no/existe'",
  };
  for (const char* c : casos) EXPECT_EQ(Mensaje(c), "not authorized") << c;
  TDB otra(ruta_);
  TStmt st = otra.Prepare("PRAGMA hard_heap_limit");
  ASSERT_EQ(st.Step(), SQLITE_ROW_);
  EXPECT_EQ(st.ColumnInt64(0), 0);
  EXPECT_EQ(Filas("SELECT count(*) AS n FROM pragma_soft_heap_limit"), R"([{"n":1}])");
}

}  // namespace

}  // namespace orvan
