// The endpoint inside the real server: MCP tool calls from many clients at
// once while bridge transactions write to the same database.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/json.h"
#include "sqlite/db.h"
#include "support/servidor_prueba.h"

namespace orvan {

namespace {

json Llamar(uint16_t puerto, int id, const std::string& herramienta, const json& args) {
  json msg = {{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "tools/call"},
              {"params", {{"name", herramienta}, {"arguments", args}}}};
  const TRespuestaHttp r = Post(puerto, "/mcp", msg.dump(), {{"Content-Type", "application/json"}});
  if (r.status != 200) return json{{"status", r.status}, {"cuerpo", r.cuerpo}};
  return json::parse(r.cuerpo);
}

void ActivarMcp(TServidorPrueba& s) {
  s.config().McpActivo = true;
  s.config().Guardar();
  // The server picks up the changed ini at the start of a request.
  for (int i = 0; i < 50; ++i) {
    if (Post(s.puerto(), "/mcp", R"({"id":1,"method":"ping"})").status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  FAIL() << "MCP no se activo";
}

TEST(McpServidorTest, ParallelToolCallsWhileTransactionsWrite) {
  TServidorPrueba s;
  {
    TDB db(s.base());
    db.Exec("CREATE TABLE carga (id INTEGER PRIMARY KEY, lote INTEGER, nota TEXT)");
  }
  ActivarMcp(s);
  const std::string token = s.Token();
  auto contarPedidos = [&] {
    TDB db(s.base());
    TStmt st = db.Prepare("SELECT COUNT(*) FROM pedidos");
    st.Step();
    return st.ColumnInt64(0);
  };
  const int64_t pedidosAntes = contarPedidos();

  constexpr int kClientes = 16;
  constexpr int kLlamadas = 6;
  constexpr int kTransacciones = 20;
  std::atomic<int> fallos{0};
  std::atomic<int> pedidos{0};
  std::vector<std::string> errores(kClientes + 2);

  std::vector<std::thread> hilos;
  for (int w = 0; w < 2; ++w) {
    hilos.emplace_back([&, w] {
      for (int i = 0; i < kTransacciones; ++i) {
        const int lote = w * 1000 + i;
        json q = {
            {"action", "transaction"},
            {"token", token},
            {"queries", json::array({{{"Query", "INSERT INTO carga (lote, nota) VALUES (@l, 'a')"},
                                      {"Parameters", {{"l", lote}}}},
                                     {{"Query", "INSERT INTO carga (lote, nota) VALUES (@l, 'b')"},
                                      {"Parameters", {{"l", lote}}}}})}};
        const TRespuestaHttp r = s.Proxy(q.dump());
        if (r.status != 200) {
          fallos++;
          errores[kClientes + w] = r.cuerpo;
        }
      }
    });
  }
  for (int c = 0; c < kClientes; ++c) {
    hilos.emplace_back([&, c] {
      for (int i = 0; i < kLlamadas; ++i) {
        const int id = c * 100 + i;
        json r;
        std::string texto;
        switch ((c + i) % 4) {
          case 0: {
            r = Llamar(s.puerto(), id, "consultar_sql",
                       {{"sql", "SELECT COUNT(*) AS n FROM carga"}});
            texto = r["result"]["content"][0]["text"];
            // Transactions insert rows in pairs: a read never sees half of one.
            const json filas = json::parse(texto.substr(texto.find("\n\n") + 2));
            if (filas[0]["n"].get<int64_t>() % 2 != 0) texto = "par roto: " + texto;
            break;
          }
          case 1:
            r = Llamar(s.puerto(), id, "describir_tabla", {{"tabla", "carga"}});
            break;
          case 2:
            r = Llamar(s.puerto(), id, "listar_tablas", json::object());
            break;
          default:
            r = Llamar(s.puerto(), id, "crear_pedido",
                       {{"items", json::array({{{"codigo", "MAR-16"}, {"cantidad", 1}}})}});
            pedidos++;
            break;
        }
        const bool ok = r.contains("result") && r["id"] == id && r["result"]["isError"] == false &&
                        texto.rfind("par roto", 0) == std::string::npos;
        if (!ok) {
          fallos++;
          errores[c] = r.dump();
        }
      }
    });
  }
  for (auto& h : hilos) h.join();

  EXPECT_EQ(fallos.load(), 0);
  for (const auto& e : errores) EXPECT_EQ(e, "");
  TDB db(s.base());
  TStmt st = db.Prepare("SELECT COUNT(*) FROM carga");
  ASSERT_EQ(st.Step(), 100);
  EXPECT_EQ(st.ColumnInt64(0), 2 * 2 * kTransacciones);
  EXPECT_EQ(contarPedidos(), pedidosAntes + pedidos.load());
}

}  // namespace

}  // namespace orvan
