// Our own SQL functions against SQLite's: the bounded twins of
// TDB::AcotarFunciones answer every case as the library's built-ins do, and
// one call of them stops when the connection's stop check says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite/db.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

// "type:hex" of a value, or "error:<message>": what a client can tell apart.
std::string Valor(TDB& db, const std::string& expresion) {
  try {
    TStmt st = db.Prepare("SELECT typeof(v) || ':' || hex(v) FROM (SELECT " + expresion + " AS v)");
    return st.Step() == SQLITE_ROW_ ? st.ColumnText(0) : std::string("(sin filas)");
  } catch (const ESqliteError& e) {
    return std::string("error:") + e.what();
  }
}

// The first column of the first row as text.
std::string Texto(TDB& db, const std::string& sql) {
  TStmt st = db.Prepare(sql);
  return st.Step() == SQLITE_ROW_ ? st.ColumnText(0) : std::string("(sin filas)");
}

bool TieneUnhex(TDB& db) { return Valor(db, "unhex('')").rfind("error:", 0) != 0; }

class FuncionesTest : public ::testing::Test {
 protected:
  FuncionesTest() : ruta_(dir_.file("funciones.db")), nativa_(ruta_), propia_(ruta_) {
    EXPECT_TRUE(propia_.AcotarFunciones());
  }

  // Both connections answer `expresion` alike (and it is not a case that
  // the library refuses outright, unless `error` says so).
  void Igual(const std::string& expresion) {
    SCOPED_TRACE(expresion);
    const std::string esperado = Valor(nativa_, expresion);
    EXPECT_EQ(Valor(propia_, expresion), esperado);
  }

  TempDir dir_{"funciones"};
  std::string ruta_;
  TDB nativa_;  // SQLite's own functions
  TDB propia_;  // ours
};

TEST_F(FuncionesTest, InstrAnswersAsSqlite) {
  const char* const casos[] = {
      "instr('abc', 'b')",
      "instr('abc', 'c')",
      "instr('abcabc', 'cab')",
      "instr('aaa', 'aa')",
      "instr('abc', 'x')",
      "instr('abc', '')",
      "instr('', '')",
      "instr('', 'a')",
      "instr('ab', 'abc')",
      "instr(NULL, 'a')",
      "instr('a', NULL)",
      "instr(NULL, NULL)",
      "instr('héllo wörld', 'wö')",
      "instr('日本語のテキスト', 'テ')",
      "instr('ñandú', 'ú')",
      "instr('😀a😀b', 'b')",
      "instr(x'00410042', x'42')",
      "instr(x'41c3a9', x'a9')",
      "instr(x'0041', x'')",
      "instr(x'', x'41')",
      "instr(x'', 'a')",
      "instr(x'c3a9', 'é')",
      "instr('é', x'a9')",
      "instr(x'41c3a942', 'B')",
      "instr(12345, 34)",
      "instr(1.5, '.')",
      "instr(-7, '-')",
      "instr(12345, x'33')",
      "instr(CAST(x'610062' AS TEXT), 'b')",
      "instr(CAST(x'8080804180' AS TEXT), 'A')",
      "instr(CAST(x'41c3' AS TEXT), x'c3')",
      "instr(CAST(x'41a9' AS TEXT), CAST(x'a9' AS TEXT))",
      "instr(hex(zeroblob(3000)) || 'x', '0x')",
  };
  for (const char* c : casos) Igual(c);
}

TEST_F(FuncionesTest, ReplaceAnswersAsSqlite) {
  const char* const casos[] = {
      "replace('abc', 'b', 'xx')",
      "replace('aaa', 'a', '')",
      "replace('aaaa', 'aa', 'b')",
      "replace('abc', 'x', 'y')",
      "replace('abc', '', 'x')",
      "replace(5, '', 'x')",
      "replace(5.5, '', 'x')",
      "replace(x'414243', '', 'x')",
      "replace('abc', CAST(x'0061' AS TEXT), 'z')",
      "replace(NULL, 'a', 'b')",
      "replace('a', NULL, 'b')",
      "replace('a', 'a', NULL)",
      "replace(NULL, '', 'b')",
      "replace('', 'a', 'b')",
      "replace(123, 2, 9)",
      "replace(1.25, '.', ',')",
      "replace('héllo', 'é', 'e')",
      "replace('héllo', x'a9', 'X')",
      "replace(x'414243', 'B', 'x')",
      "replace(x'41004300', x'00', '-')",
      "replace('ab', 'abc', 'x')",
      "replace('a.b.c', '.', '')",
      "replace(hex(zeroblob(2000)), '00', 'abc')",
  };
  for (const char* c : casos) Igual(c);
}

TEST_F(FuncionesTest, LikeAndGlobAnswerAsSqlite) {
  const char* const casos[] = {
      "'abc' LIKE 'a%'",
      "'ABC' LIKE 'a_c'",
      "'abc' LIKE '%B%'",
      "'abc' LIKE 'abcd'",
      "'' LIKE '%'",
      "'' LIKE '_'",
      "'a' LIKE ''",
      "'héllo' LIKE 'H_llo'",
      "'HÉLLO' LIKE 'héllo'",
      "'ñandú' LIKE '%DÚ'",
      "'x😀y' LIKE 'x_y'",
      "'aXbXc' LIKE '%x%X%'",
      "'aXbXc' LIKE '%X%Y%'",
      "'a%c' LIKE 'a\\%c' ESCAPE '\\'",
      "'abc' LIKE 'a\\%c' ESCAPE '\\'",
      "'axc' LIKE 'a\\_c' ESCAPE '\\'",
      "'a_c' LIKE 'a\\_c' ESCAPE '\\'",
      "'a\\c' LIKE 'a\\\\c' ESCAPE '\\'",
      "'a' LIKE 'a\\' ESCAPE '\\'",
      "'a%b' LIKE 'a%%b' ESCAPE '%'",
      "'a_b' LIKE 'a__b' ESCAPE '_'",
      "'aéb' LIKE 'aééb' ESCAPE 'é'",
      "'abc' LIKE 'a%' ESCAPE 'ab'",
      "'abc' LIKE 'a%' ESCAPE ''",
      "'abc' LIKE 'a%' ESCAPE NULL",
      "NULL LIKE 'a'",
      "'a' LIKE NULL",
      "x'61' LIKE 'a'",
      "'a' LIKE x'61'",
      "5 LIKE 5",
      "12.5 LIKE '12._'",
      "CAST(x'610062' AS TEXT) LIKE 'a'",
      "CAST(x'80ff41' AS TEXT) LIKE '__A'",
      "CAST(x'c0af' AS TEXT) LIKE CAST(x'c0af' AS TEXT)",
      "'abc' NOT LIKE 'A%'",
      "'abc' GLOB 'a*'",
      "'ABC' GLOB 'a*'",
      "'abc' GLOB '[a-c]b?'",
      "'x' GLOB '[^a-c]'",
      "'b' GLOB '[^a-c]'",
      "']' GLOB '[]]'",
      "'-' GLOB '[a-]'",
      "'b' GLOB '[a-]'",
      "'abc' GLOB '*[c]'",
      "'abc' GLOB '*[x]'",
      "'abc' GLOB 'a[bc'",
      "'é' GLOB '[à-ú]'",
      "'a*b' GLOB 'a[*]b'",
      "'' GLOB '*'",
      "'abc' GLOB '*?*?*?*'",
      "'ab' GLOB '*?*?*?*'",
      "hex(zeroblob(2000)) LIKE '%' || hex(zeroblob(10)) || '1'",
      "hex(zeroblob(2000)) GLOB '*' || hex(zeroblob(10)) || '*'",
  };
  for (const char* c : casos) Igual(c);
}

TEST_F(FuncionesTest, TrimAnswersAsSqlite) {
  const char* const casos[] = {
      "trim('xxaxx', 'x')",
      "ltrim('xxaxx', 'x')",
      "rtrim('xxaxx', 'x')",
      "trim('aXYXYa', 'XY')",
      "rtrim('abcXYXYX', 'XY')",
      "trim('ééaéé', 'é')",
      "trim('aaa', 'a')",
      "trim('abc', '')",
      "trim('', 'a')",
      "trim(NULL, 'x')",
      "trim('x', NULL)",
      "trim(12331, '1')",
      "rtrim(1.50, '0')",
      "trim(x'414241', 'A')",
      "trim('abcba', 'aab')",
      "trim('aé', x'a9')",
      "ltrim(CAST(x'c3a9c3' AS TEXT), CAST(x'c3' AS TEXT))",
      "trim(CAST(x'0061' AS TEXT), 'a')",
      "trim('  a  ')",
  };
  for (const char* c : casos) Igual(c);
}

TEST_F(FuncionesTest, UnhexAnswersAsSqliteWhereTheLibraryHasIt) {
  // Where SQLite has no unhex(), it stays unknown.
  EXPECT_EQ(TieneUnhex(propia_), TieneUnhex(nativa_));
  if (!TieneUnhex(nativa_)) GTEST_SKIP() << "this SQLite has no unhex()";
  const char* const casos[] = {
      "unhex('41 42', ' ')", "unhex('4 142', ' ')",  "unhex('41-42', ' -')", "unhex('41é42', 'é')",
      "unhex('41é42', 'e')", "unhex(' 4142 ', ' ')", "unhex('', ' ')",       "unhex('414', ' ')",
      "unhex('4x', 'x')",    "unhex(NULL, ' ')",     "unhex('41', NULL)",    "unhex(4142, '')",
      "unhex('41 42')",
  };
  for (const char* c : casos) Igual(c);
}

// Limits the library checks, checked the same way by ours.
TEST_F(FuncionesTest, LimitsGiveSqlitesErrors) {
  for (TDB* db : {&nativa_, &propia_}) {
    db->LimitarLargo(10);
    db->LimitarPatron(5);
  }
  const char* const casos[] = {
      "replace('aaaaa', 'a', 'xxx')",
      "replace('aaa', 'a', 'xxxx')",
      "replace('aaa', 'a', 'xxx')",
      "replace('0123456789', 'a', 'b')",
      "replace('012345678', 'a', 'b')",
      "'abcdef' LIKE 'abcdef'",
      "'abcde' LIKE 'abcde'",
      "'abcdef' GLOB 'a*f*'",
      "trim('a', 'abc')",
  };
  for (const char* c : casos) Igual(c);
}

// A stop check that answers "stop" from its first look on, and counts them.
int Parar(void* veces) {
  ++*static_cast<int*>(veces);
  return 1;
}

// Each case would compare bytes for seconds (hundreds of millions of them);
// stopped, it fails as a statement the progress handler stops, and short
// calls never look.
TEST_F(FuncionesTest, OneLongCallStopsWhenTheCheckSaysSo) {
  int veces = 0;
  // Steps far apart: only our functions look within this statement.
  propia_.VigilarProgreso(1 << 30, &Parar, &veces);
  std::vector<std::string> casos = {
      "instr(hex(zeroblob(60000)), hex(zeroblob(30000)) || '1')",
      "instr(zeroblob(120000), CAST(zeroblob(60000) || x'01' AS BLOB))",
      "length(replace(hex(zeroblob(60000)), hex(zeroblob(30000)) || '1', 'x'))",
      "hex(zeroblob(100000)) LIKE '%' || hex(zeroblob(999)) || '1'",
      "hex(zeroblob(100000)) GLOB '*' || hex(zeroblob(999)) || '1'",
      "length(trim(hex(zeroblob(5000)), replace(hex(zeroblob(2500)), '0', 'x') || '0'))",
  };
  if (TieneUnhex(propia_)) {
    casos.push_back("unhex(replace(hex(zeroblob(5000)), '0', 'x'), hex(zeroblob(2500)) || 'x')");
  }
  for (const std::string& c : casos) {
    SCOPED_TRACE(c);
    const int antes = veces;
    EXPECT_EQ(Valor(propia_, c), "error:interrupted");
    EXPECT_EQ(veces, antes + 1);
  }
  // What the progress handler itself makes of a statement it stops.
  propia_.VigilarProgreso(1, &Parar, &veces);
  EXPECT_EQ(Valor(propia_, "1"), "error:interrupted");
  // Short calls finish before their first look.
  propia_.VigilarProgreso(1 << 30, &Parar, &veces);
  veces = 0;
  EXPECT_EQ(Valor(propia_, "instr('abc', 'c')"), "integer:33");
  EXPECT_EQ(Valor(propia_, "'abc' LIKE '%c'"), "integer:31");
  EXPECT_EQ(veces, 0);
}

TEST_F(FuncionesTest, UnboundablePatchIsRefusedOnlyWhileBounded) {
  const std::string patch = "json_patch('{\"a\":1}', '{\"b\":2}')";
  EXPECT_EQ(Valor(propia_, patch), "error:not authorized to use function: json_patch");
  EXPECT_EQ(Valor(nativa_, patch), Valor(nativa_, "'{\"a\":1,\"b\":2}'"));
}

// Every connection, with literal or bound arguments and any spelling: the
// function hands out a library address, and with two arguments it installs
// a raw pointer as the connection's tokenizer, which the next FTS3 query
// would call.
TEST(Fts3TokenizerTest, RefusedOnEveryConnectionAndFts3KeepsWorking) {
  TempDir dir("fts3");
  const std::string ruta = dir.file("fts3.db");
  {
    TDB db(ruta);
    if (Valor(db, "sqlite_compileoption_used('ENABLE_FTS3')") != "integer:31") {
      GTEST_SKIP() << "this SQLite has no FTS3";
    }
    db.Exec("CREATE VIRTUAL TABLE ft USING fts3(x)");
    db.Exec("INSERT INTO ft VALUES ('x y'), ('z')");
  }
  const json puntero = {{"p", "AAAAAAAA"}};
  const struct {
    const char* sql;
    const json* params;
    const char* error;
  } casos[] = {
      {"SELECT fts3_tokenizer('simple', x'4141414141414141')", nullptr,
       "not authorized to use function: fts3_tokenizer"},
      {"SELECT fts3_tokenizer('simple', @p)", &puntero,
       "not authorized to use function: fts3_tokenizer"},
      {"SELECT hex(fts3_tokenizer('simple'))", nullptr,
       "not authorized to use function: fts3_tokenizer"},
      {"SELECT * FROM (SELECT FTS3_Tokenizer('simple', @p))", &puntero,
       "not authorized to use function: FTS3_Tokenizer"},
      {"WITH t(p) AS (SELECT x'4242424242424242') SELECT fts3_tokenizer('simple', p) FROM t",
       nullptr, "not authorized to use function: fts3_tokenizer"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.sql);
    // A connection that has not read the FTS3 table yet: its first query
    // looks the tokenizer up by name.
    TDB db(ruta);
    try {
      TStmt st = db.Prepare(c.sql, c.params);
      st.Step();
      ADD_FAILURE() << "ran";
    } catch (const ESqliteError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(Texto(db, "SELECT count(*) FROM ft WHERE ft MATCH 'x'"), "1");
  }
}

}  // namespace

}  // namespace orvan
