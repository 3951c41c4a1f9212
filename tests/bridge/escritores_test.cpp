// Writers of this process queue in the server's writers' turn: many at once
// all get through, readers pass a held turn, and a writer whose time runs
// out in the queue hears exactly what a busy database would have said.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "bridge/router.h"
#include "bridge/tokens.h"
#include "foundation/json.h"
#include "sqlite/cache_conexiones.h"
#include "sqlite/db.h"
#include "sqlite/turno_escritura.h"
#include "support/demo_db.h"
#include "support/servidor_prueba.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

using std::chrono::milliseconds;

int64_t Escalar(const std::string& base, const std::string& sql) {
  TDB db(base);
  TStmt st = db.Prepare(sql);
  st.Step();
  return st.ColumnInt64(0);
}

std::string PrimerProducto(const std::string& base) {
  TDB db(base);
  TStmt st = db.Prepare("SELECT codigo FROM inventario ORDER BY codigo LIMIT 1");
  st.Step();
  return st.ColumnText(0);
}

bool EsperarQue(const std::function<bool()>& condicion) {
  for (int i = 0; i < 20000; ++i) {
    if (condicion()) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return condicion();
}

std::string Accion(const std::string& accion, const std::string& token,
                   const std::vector<std::string>& sqls) {
  json consultas = json::array();
  for (const auto& sql : sqls) consultas.push_back({{"Query", sql}});
  return json({{"action", accion}, {"token", token}, {"queries", consultas}}).dump();
}

std::string Pedido(const std::string& token, const std::string& codigo) {
  return json({{"action", "crear_pedido"},
               {"token", token},
               {"items", json::array({{{"codigo", codigo}, {"cantidad", 1}, {"valor", 1190}}})}})
      .dump();
}

// The router on a demo database with a writers' turn of its own, whose
// time can be short.
class TRouterPrueba {
 public:
  explicit TRouterPrueba(milliseconds espera = milliseconds(kEsperaOcupadaMs))
      : dir_("orvan-escritores"), turno(espera) {
    base = dir_.file("kardex.db");
    CrearBaseDemo(base, true);
    TDB db(base);
    db.Exec("CREATE TABLE marcas (n INTEGER)");
    auto a = std::make_shared<TAjustes>();
    a->RutaBase = base;
    a->Pass = "clave de prueba";
    a->McpActivo = true;
    a->BackupsActivo = false;
    ajustes_ = a;
    token = IssueToken(a->Pass);
    codigo = PrimerProducto(base);
  }

  // `seFue` plays TPeticion::clienteSeFue.
  TRespuesta Post(const std::string& url, const std::string& cuerpo,
                  std::function<bool()> seFue = {}) {
    TPeticion req;
    req.metodo = "POST";
    req.url = url;
    req.remoto = "127.0.0.1";
    req.cuerpo = cuerpo;
    req.clienteSeFue = std::move(seFue);
    TRespuesta resp;
    Enrutar(req, resp, TContextoRuta{ajustes_, freno_, cerrojoBase_, turno, 1, 0, conexiones_});
    return resp;
  }

 private:
  TempDir dir_;
  std::shared_ptr<const TAjustes> ajustes_;
  TFrenoIntentos freno_;
  std::mutex cerrojoBase_;
  TCacheConexiones conexiones_;  // closed before dir_ goes

 public:
  TTurnoEscritura turno;
  std::string base;
  std::string token;
  std::string codigo;
};

}  // namespace

TEST(EscritoresConcurrentTest, ManyWritersAtOnceAllGetThrough) {
  TServidorPrueba s;
  const std::string token = s.Token();
  const std::string codigo = PrimerProducto(s.base());
  {
    TDB db(s.base());
    db.Exec("CREATE TABLE marcas (hilo INTEGER, n INTEGER)");
  }
  const int64_t pedidos = Escalar(s.base(), "SELECT COUNT(*) FROM pedidos");
  constexpr int kHilos = 16;
  constexpr int kVueltas = 3;
  std::mutex cerrojo;
  std::vector<std::string> fallos;  // guarded by cerrojo
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([&, h] {
      for (int v = 0; v < kVueltas; ++v) {
        const std::string fila = std::to_string(h) + ", " + std::to_string(v);
        for (const std::string& cuerpo :
             {Pedido(token, codigo),
              Accion("transaction", token,
                     {"INSERT INTO marcas VALUES (" + fila + ")",
                      "UPDATE marcas SET n = n WHERE hilo = " + std::to_string(h)}),
              Accion("nonquery", token, {"INSERT INTO marcas VALUES (" + fila + ")"})}) {
          auto r = s.Proxy(cuerpo);
          if (r.status != 200) {
            std::scoped_lock lk(cerrojo);
            fallos.push_back(std::to_string(r.status) + " " + r.cuerpo);
          }
        }
      }
    });
  }
  for (auto& h : hilos) h.join();
  EXPECT_TRUE(fallos.empty()) << fallos.size() << " fallos, el primero: " << fallos.front();
  EXPECT_EQ(Escalar(s.base(), "SELECT COUNT(*) FROM pedidos"), pedidos + kHilos * kVueltas);
  EXPECT_EQ(Escalar(s.base(), "SELECT COUNT(DISTINCT documento) FROM pedidos"),
            Escalar(s.base(), "SELECT COUNT(*) FROM pedidos"));
  EXPECT_EQ(Escalar(s.base(), "SELECT COUNT(*) FROM marcas"), 2 * kHilos * kVueltas);
  EXPECT_EQ(s.servidor().TurnoEscritura().EnCola(), 0u);
}

TEST(EscritoresConcurrentTest, ReadersPassAHeldTurnAndWritingQueriesWaitForIt) {
  TRouterPrueba p;
  auto ajeno = std::make_unique<TTurnoTomado>(p.turno, TTurnoEscritura::TReloj::now());
  ASSERT_TRUE(ajeno->Tomado());

  auto r = p.Post("/proxy", Accion("query", p.token, {"SELECT COUNT(*) AS n FROM marcas"}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, R"([{"n":0}])");
  r = p.Post("/proxy", Accion("scalar", p.token, {"SELECT COUNT(*) FROM marcas"}));
  EXPECT_EQ(r.cuerpo, "0");
  // A read sent as "nonquery" (it once held the turn for as long as it ran).
  r = p.Post("/proxy", Accion("nonquery", p.token, {"SELECT COUNT(*) FROM marcas"}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, "0");
  // Statements that do not run take no turn either.
  r = p.Post("/proxy", Accion("query", p.token, {"INSERT INTO marcas VALUES (9)"}));
  EXPECT_EQ(r.cuerpo, "[]");
  r = p.Post("/mcp",
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"listar_tablas"}})");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.cuerpo.find("marcas"), std::string::npos) << r.cuerpo;

  TRespuesta escrita;
  std::thread escritor([&] {
    escrita = p.Post("/proxy", Accion("query", p.token, {"INSERT INTO marcas VALUES (7) RETURNING n"}));
  });
  ASSERT_TRUE(EsperarQue([&] { return p.turno.EnCola() == 1; }));
  ajeno.reset();
  escritor.join();
  EXPECT_EQ(escrita.status, 200);
  EXPECT_EQ(escrita.cuerpo, R"([{"n":7}])");
  EXPECT_EQ(Escalar(p.base, "SELECT COUNT(*) FROM marcas"), 1);
}

// A long statement whose client hung up ran on (holding the writers' turn,
// when it had it) until done. It stops now, rolled back, and the turn goes
// on; while the client is there nothing is stopped.
TEST(EscritoresTest, AStatementStopsOnceItsClientHasGone) {
  TRouterPrueba p;
  const std::string larga =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000000) ";
  struct Caso {
    const char* accion;
    std::vector<std::string> sql;
  } casos[] = {
      {"nonquery", {larga + "SELECT max(x) FROM c"}},
      {"query", {larga + "SELECT max(x) AS m FROM c"}},
      {"scalar", {larga + "SELECT max(x) FROM c"}},
      {"transaction",
       {"INSERT INTO marcas VALUES (1)", larga + "INSERT INTO marcas SELECT max(x) FROM c"}},
  };
  for (const auto& c : casos) {
    int preguntas = 0;
    const TRespuesta r = p.Post("/proxy", Accion(c.accion, p.token, c.sql), [&preguntas] {
      ++preguntas;
      return true;
    });
    EXPECT_EQ(r.status, 500) << c.accion;
    EXPECT_EQ(r.cuerpo, std::string(R"({"error":"Error SQLite Server ()") + c.accion +
                            R"() : la consulta se canceló: el cliente cerró la conexión"})")
        << c.accion;
    EXPECT_EQ(preguntas, 1) << c.accion;
    EXPECT_EQ(p.turno.EnCola(), 0u);
  }
  EXPECT_EQ(Escalar(p.base, "SELECT COUNT(*) FROM marcas"), 0);
  // The turn is free and the connections clean: a writer gets through.
  EXPECT_EQ(p.Post("/proxy", Accion("nonquery", p.token, {"INSERT INTO marcas VALUES (2)"})).cuerpo,
            "1");

  // A client still there: its statement runs to the end.
  const TRespuesta r = p.Post(
      "/proxy",
      Accion("scalar", p.token,
             {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) "
              "SELECT max(x) FROM c"}),
      [] { return false; });
  EXPECT_EQ(r.cuerpo, "3000000");
  EXPECT_EQ(p.Post("/proxy", Accion("scalar", p.token, {"SELECT 1"})).cuerpo, "1");
}

// Each writer three times: queued behind a held turn until its time is out,
// against another connection's write lock with the turn free, and alone.
TEST(EscritoresConcurrentTest, AWaitOutInTheQueueAnswersAsABusyDatabase) {
  TRouterPrueba p(milliseconds(200));
  const std::string mcpPedido =
      json({{"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "tools/call"},
            {"params",
             {{"name", "crear_pedido"},
              {"arguments", {{"items", json::array({{{"codigo", p.codigo}, {"cantidad", 1}}})}}}}}})
          .dump();
  struct Caso {
    const char* url;
    std::string cuerpo;
    int status;       // when busy
    std::string error;  // the body when busy; empty: only compared
  } casos[] = {
      {"/proxy", Pedido(p.token, p.codigo), 500, R"({"error":"database is locked"})"},
      {"/proxy", Accion("nonquery", p.token, {"INSERT INTO marcas VALUES (1)"}), 500,
       R"({"error":"Error SQLite Server (nonquery) : database is locked"})"},
      {"/proxy",
       Accion("transaction", p.token,
              {"INSERT INTO marcas VALUES (2)", "INSERT INTO marcas VALUES (3)"}),
       500, R"({"error":"Error SQLite Server (transaction) : database is locked"})"},
      {"/proxy", Accion("query", p.token, {"INSERT INTO marcas VALUES (4) RETURNING n"}), 500,
       R"({"error":"Error SQLite Server (query) : database is locked"})"},
      {"/proxy", Accion("scalar", p.token, {"INSERT INTO marcas VALUES (5) RETURNING n"}), 500,
       R"({"error":"Error SQLite Server (scalar) : database is locked"})"},
      {"/mcp", mcpPedido, 200, ""},
  };
  const int64_t pedidos = Escalar(p.base, "SELECT COUNT(*) FROM pedidos");
  for (const auto& c : casos) {
    TRespuesta enCola;
    {
      TTurnoTomado ajeno(p.turno, TTurnoEscritura::TReloj::now());
      ASSERT_TRUE(ajeno.Tomado());
      enCola = p.Post(c.url, c.cuerpo);
    }
    TRespuesta ocupada;
    {
      TDB otro(p.base);
      otro.Exec("BEGIN IMMEDIATE");
      ocupada = p.Post(c.url, c.cuerpo);
      otro.Exec("ROLLBACK");
    }
    EXPECT_EQ(enCola.status, c.status) << c.cuerpo;
    EXPECT_EQ(enCola.cuerpo, ocupada.cuerpo) << c.cuerpo;
    EXPECT_EQ(enCola.status, ocupada.status) << c.cuerpo;
    if (!c.error.empty()) EXPECT_EQ(enCola.cuerpo, c.error);
    EXPECT_NE(enCola.cuerpo.find("database is locked"), std::string::npos) << enCola.cuerpo;

    // The failures left the turn free: alone, the writer gets through.
    const TRespuesta sola = p.Post(c.url, c.cuerpo);
    EXPECT_EQ(sola.status, 200) << sola.cuerpo;
    EXPECT_EQ(sola.cuerpo.find("locked"), std::string::npos) << sola.cuerpo;
    EXPECT_EQ(p.turno.EnCola(), 0u);
  }
  // Only the runs alone wrote: one order each way, rows 1 to 5 once.
  EXPECT_EQ(Escalar(p.base, "SELECT COUNT(*) FROM pedidos"), pedidos + 2);
  EXPECT_EQ(Escalar(p.base, "SELECT COUNT(*) FROM marcas"), 5);
  EXPECT_EQ(Escalar(p.base, "SELECT SUM(n) FROM marcas"), 15);
}

// Another program's write lock is met with SQLite's busy timeout as always:
// the writer waits for it rather than failing at once.
TEST(EscritoresConcurrentTest, AnotherConnectionsLockIsWaitedFor) {
  TRouterPrueba p;
  TDB otro(p.base);
  otro.Exec("BEGIN IMMEDIATE");
  otro.Exec("INSERT INTO marcas VALUES (1)");
  std::atomic<bool> hecho{false};
  TRespuesta r;
  std::thread escritor([&] {
    r = p.Post("/proxy", Accion("nonquery", p.token, {"INSERT INTO marcas VALUES (2)"}));
    hecho = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(hecho);
  otro.Exec("COMMIT");
  escritor.join();
  EXPECT_EQ(r.status, 200) << r.cuerpo;
  EXPECT_EQ(r.cuerpo, "1");
  EXPECT_EQ(Escalar(p.base, "SELECT COUNT(*) FROM marcas"), 2);
}

}  // namespace orvan
