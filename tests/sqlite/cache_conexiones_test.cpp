// The connection cache on a real file: what comes back for reuse, what is
// closed instead, idle connections closed by the sweeper, the restore pause.
#include "sqlite/cache_conexiones.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

using namespace std::chrono_literals;

std::string Texto(TDB& db, const std::string& sql) {
  TStmt st = db.Prepare(sql);
  return st.Step() == SQLITE_ROW_ ? st.ColumnText(0) : std::string("(sin filas)");
}

class CacheConexionesTest : public ::testing::Test {
 protected:
  CacheConexionesTest() : ruta_(dir_.file("cache.db")) {
    TDB db(ruta_);
    db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    db.Exec("CREATE TABLE secreta(clave TEXT)");
    db.Exec("INSERT INTO secreta VALUES ('x')");
  }

  TConexionPrestada Tomar(TCacheConexiones& cache, bool nueva = false) {
    return cache.Tomar(ruta_, EModoConexion::Escritura, nueva);
  }

  TempDir dir_{"cache"};
  std::string ruta_;
};

// Each case runs on one connection while another waits idle; the first goes
// back to the cache only when clean, and only ANALYZE-like work drops the
// other too.
TEST_F(CacheConexionesTest, OnlyCleanConnectionsComeBack) {
  const std::string otra = dir_.file("otra.db");
  struct Caso {
    const char* nombre;
    std::function<void(TConexionPrestada&)> uso;
    size_t ociosasDespues;
  } casos[] = {
      {"read", [](TConexionPrestada& p) { Texto(*p, "SELECT count(*) FROM t"); }, 2},
      {"write", [](TConexionPrestada& p) { p->Exec("INSERT INTO t(v) VALUES ('a')"); }, 2},
      {"table in the file", [](TConexionPrestada& p) { p->Exec("CREATE TABLE u(x)"); }, 2},
      {"committed transaction",
       [](TConexionPrestada& p) {
         p->Exec("BEGIN");
         p->Exec("INSERT INTO t(v) VALUES ('b')");
         p->Exec("COMMIT");
       },
       2},
      {"failed statement", [](TConexionPrestada& p) { EXPECT_ANY_THROW(p->Exec("SELEC 1")); }, 2},
      {"setting pragma", [](TConexionPrestada& p) { p->Exec("PRAGMA cache_size=10"); }, 1},
      {"reading pragma", [](TConexionPrestada& p) { Texto(*p, "PRAGMA user_version"); }, 1},
      {"attach", [&otra](TConexionPrestada& p) { p->Exec("ATTACH '" + otra + "' AS otra"); }, 1},
      {"temp table", [](TConexionPrestada& p) { p->Exec("CREATE TEMP TABLE tt(x)"); }, 1},
      {"temp view", [](TConexionPrestada& p) { p->Exec("CREATE TEMP VIEW tv AS SELECT 1"); }, 1},
      {"temp trigger",
       [](TConexionPrestada& p) {
         p->Exec("CREATE TEMP TRIGGER tg AFTER INSERT ON t BEGIN SELECT 1; END");
       },
       1},
      {"statement left open",
       [](TConexionPrestada& p) {
         TStmt st = p->Prepare("SELECT id FROM t");
         st.Step();
         p = TConexionPrestada();  // given back while the statement lives
       },
       1},
      {"open transaction",
       [](TConexionPrestada& p) {
         p->Exec("BEGIN");
         p->Exec("INSERT INTO t(v) VALUES ('c')");
       },
       1},
      {"open savepoint", [](TConexionPrestada& p) { p->Exec("SAVEPOINT s"); }, 1},
      {"statistics", [](TConexionPrestada& p) { p->Exec("ANALYZE"); }, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TCacheConexiones cache;
    TConexionPrestada usada = Tomar(cache);
    Tomar(cache, true);  // the other one, back at once
    ASSERT_EQ(cache.Cuentas().ociosas, 1u);
    c.uso(usada);
    usada = TConexionPrestada();
    EXPECT_EQ(cache.Cuentas().ociosas, c.ociosasDespues);
  }
  // None of it stayed: a new connection sees no temp table, no attachment,
  // and the transaction left open was rolled back.
  TDB nueva(ruta_);
  EXPECT_EQ(Texto(nueva, "SELECT group_concat(v) FROM t"), "a,b");
}

TEST_F(CacheConexionesTest, ReusedConnectionLooksNew) {
  TCacheConexiones cache;
  {
    TConexionPrestada p = Tomar(cache);
    p->Exec("INSERT INTO t(v) VALUES ('a'), ('b'), ('c')");
    EXPECT_EQ(p->Changes(), 3);
    p->NegarLectura({"secreta"});
    p->LimitarLargo(10);
    p->LimitarPatron(3);
    p->AcotarFunciones();
    p->VigilarProgreso(
        1, [](void*) { return 1; }, nullptr);
  }
  TConexionPrestada p = Tomar(cache);
  EXPECT_EQ(cache.Cuentas().reusadas, 1u);
  // What a new connection answers, though this one counted three rows.
  EXPECT_EQ(p->Changes(), 0);
  Texto(*p, "SELECT count(*) FROM t");
  p->Exec("UPDATE t SET v = v WHERE 0");
  EXPECT_EQ(p->Changes(), 0);
  p->Exec("UPDATE t SET v = upper(v) WHERE v <> 'a'");
  EXPECT_EQ(p->Changes(), 2);
  Texto(*p, "SELECT 1");
  EXPECT_EQ(p->Changes(), 2);
  // No refused table or function, no length or pattern limit, no progress
  // handler left over.
  EXPECT_EQ(Texto(*p, "SELECT clave FROM secreta"), "x");
  EXPECT_EQ(Texto(*p, "SELECT length(hex(zeroblob(100)))"), "200");
  EXPECT_EQ(Texto(*p, "SELECT 'abcd' LIKE 'abc_'"), "1");
  EXPECT_EQ(Texto(*p, "SELECT json_patch('{}', '{}')"), "{}");
}

// A view or a trigger calls the history functions where no text scan of a
// request sees them: on a reused connection a unit of work gets what it
// gets on a connection opened for it alone.
TEST_F(CacheConexionesTest, HistoryFunctionsAnswerAsOnANewConnection) {
  {
    TDB db(ruta_);
    db.Exec(
        "CREATE VIEW historia AS SELECT last_insert_rowid() AS r, changes() AS c, "
        "total_changes() AS t");
    db.Exec("CREATE TABLE eco(r, c, t)");
    db.Exec(
        "CREATE TRIGGER copia AFTER UPDATE ON secreta BEGIN INSERT INTO eco SELECT * FROM "
        "historia; END");
  }
  const std::string historia = "SELECT r || ',' || c || ',' || t FROM historia";
  struct Caso {
    const char* nombre;
    std::function<std::string(TDB&)> unidad;
  } casos[] = {
      {"view", [&](TDB& db) { return Texto(db, historia); }},
      {"plain call",
       [](TDB& db) {
         return Texto(db,
                      "SELECT last_insert_rowid() || ',' || changes() || ',' || total_changes()");
       }},
      {"trigger",
       [](TDB& db) {
         db.Exec("UPDATE secreta SET clave = clave");
         return Texto(db, "SELECT r || ',' || c || ',' || t FROM eco ORDER BY rowid DESC LIMIT 1");
       }},
      {"after a write of its own",
       [&](TDB& db) {
         db.Exec("UPDATE t SET v = v WHERE id = 1");
         return Texto(db, historia) + " " + std::to_string(db.Changes());
       }},
      {"after a write without rows",
       [&](TDB& db) {
         db.Exec("DELETE FROM t WHERE 0");
         return Texto(db, historia);
       }},
  };
  TCacheConexiones cache;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::string nueva;
    {
      TDB db(ruta_);
      nueva = c.unidad(db);
    }
    // Another unit writes first, on the connection the case then reuses.
    Tomar(cache)->Exec("INSERT INTO t(v) VALUES ('a'), ('b'), ('c')");
    const uint64_t antes = cache.Cuentas().reusadas;
    EXPECT_EQ(c.unidad(*Tomar(cache)), nueva);
    EXPECT_EQ(cache.Cuentas().reusadas, antes + 1);
  }
}

TEST_F(CacheConexionesTest, KindsAndNewRequestsStayApart) {
  TCacheConexiones cache;
  {
    // Read-only and bounded as MCP leaves it.
    TConexionPrestada consulta = cache.Tomar(ruta_, EModoConexion::Consulta);
    EXPECT_TRUE(consulta->AcotarFunciones());
    EXPECT_THROW(consulta->Exec("INSERT INTO t(v) VALUES ('x')"), ESqliteError);
  }
  {
    TConexionPrestada escritura = Tomar(cache);
    escritura->Exec("INSERT INTO t(v) VALUES ('x')");
    EXPECT_EQ(Texto(*escritura, "SELECT json_patch('{}', '{}')"), "{}");
    TConexionPrestada nueva = Tomar(cache, true);
  }
  EXPECT_EQ(cache.Cuentas().abiertas, 3u);
  EXPECT_EQ(cache.Cuentas().reusadas, 0u);
  EXPECT_EQ(cache.Cuentas().ociosas, 3u);
  TConexionPrestada consulta = cache.Tomar(ruta_, EModoConexion::Consulta);
  EXPECT_THROW(consulta->Exec("DELETE FROM t"), ESqliteError);
  EXPECT_EQ(cache.Cuentas().reusadas, 1u);
}

TEST_F(CacheConexionesTest, FileReplacedUnderThePathIsOpenedAnew) {
  TCacheConexiones cache;
  Texto(*Tomar(cache), "SELECT 1");
  const std::string nuevo = dir_.file("nuevo.db");
  {
    TDB db(nuevo);
    db.Exec("CREATE TABLE marca(x)");
  }
  if (plataforma::ReemplazarArchivo(nuevo, ruta_) != 0) {
    GTEST_SKIP() << "this system does not replace a file held open";
  }
  TConexionPrestada p = Tomar(cache);
  EXPECT_EQ(cache.Cuentas().abiertas, 2u);
  EXPECT_EQ(cache.Cuentas().reusadas, 0u);
  EXPECT_EQ(Texto(*p, "SELECT count(*) FROM marca"), "0");
}

TEST_F(CacheConexionesTest, SweeperClosesIdleConnections) {
  TCacheConexiones cache(20ms);
  Tomar(cache);
  EXPECT_EQ(cache.Cuentas().ociosas, 1u);
  for (int i = 0; i < 500 && cache.Cuentas().ociosas > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(cache.Cuentas().ociosas, 0u);
  // Nothing holds the file: it can be moved away and back.
  const std::string aparte = dir_.file("aparte.db");
  ASSERT_EQ(plataforma::ReemplazarArchivo(ruta_, aparte), 0);
  ASSERT_EQ(plataforma::ReemplazarArchivo(aparte, ruta_), 0);
  Tomar(cache);
  EXPECT_EQ(cache.Cuentas().abiertas, 2u);
  EXPECT_EQ(cache.Cuentas().reusadas, 0u);
}

TEST_F(CacheConexionesTest, PauseDrainsAndHoldsBackEveryTake) {
  TCacheConexiones cache;
  TConexionPrestada prestada = Tomar(cache);
  Tomar(cache, true);
  ASSERT_EQ(cache.Cuentas().ociosas, 1u);
  std::atomic<bool> tomada{false};
  std::thread otro;
  {
    TCacheConexiones::TPausa pausa(cache);
    EXPECT_EQ(cache.Cuentas().ociosas, 0u);
    otro = std::thread([&] {
      TConexionPrestada p = Tomar(cache);
      tomada = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(tomada.load());
  }
  otro.join();
  EXPECT_TRUE(tomada.load());
  EXPECT_EQ(cache.Cuentas().abiertas, 3u);
  EXPECT_EQ(cache.Cuentas().ociosas, 1u);
  // Lent before the pause: closed when given back.
  prestada = TConexionPrestada();
  EXPECT_EQ(cache.Cuentas().ociosas, 1u);
  cache.Vaciar();
  EXPECT_EQ(cache.Cuentas().ociosas, 0u);
}

// Many units of work at once while the sweeper closes idle connections and
// the cache is emptied now and then: every write lands, each on a clean
// connection of its own.
TEST_F(CacheConexionesTest, ConcurrentUnitsOfWorkWhileTheSweeperRuns) {
  TCacheConexiones cache(5ms);
  constexpr int kHilos = 6;
  constexpr int kVueltas = 40;
  std::atomic<int> fallos{0};
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([&, h] {
      for (int i = 0; i < kVueltas; ++i) {
        try {
          TConexionPrestada p = Tomar(cache);
          if (p->Changes() != 0) ++fallos;
          p->Exec("INSERT INTO t(v) VALUES ('" + std::to_string(h) + "')");
          if (p->Changes() != 1) ++fallos;
          if (i % 10 == 0) cache.Vaciar();
        } catch (const std::exception&) {
          ++fallos;
        }
      }
    });
  }
  for (std::thread& h : hilos) h.join();
  EXPECT_EQ(fallos.load(), 0);
  TDB db(ruta_);
  EXPECT_EQ(Texto(db, "SELECT count(*) FROM t"), std::to_string(kHilos * kVueltas));
  EXPECT_GT(cache.Cuentas().reusadas, 0u);
}

TEST(NombraHistoriaDeConexionTest, FindsTheFunctionsInAnyCase) {
  const std::pair<const char*, bool> casos[] = {
      {"SELECT last_insert_rowid()", true},
      {"select CHANGES ()", true},
      {"SELECT \"Total_Changes\"()", true},
      {"INSERT INTO t VALUES (1); SELECT Last_Insert_RowId()", true},
      {"SELECT count(*) FROM cambios", false},
      {"SELECT rowid FROM t", false},
  };
  for (const auto& [sql, esperado] : casos)
    EXPECT_EQ(NombraHistoriaDeConexion(sql), esperado) << sql;
}

}  // namespace

}  // namespace orvan
