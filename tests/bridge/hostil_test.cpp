// Hostile input over real sockets: broken, oversized, deeply nested or
// strangely encoded requests end in a 4xx answer (or the answer the bridge
// specifies for that body) or a closed connection, and the server keeps
// serving others. The slow cases (deadlines, 1,000 idle connections) live
// in bench/fiabilidad/hostil.py.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/conexion.h"
#include "support/servidor_prueba.h"

namespace orvan {

namespace {

const std::string kInvalida = R"({"error":"Petición inválida o vacía"})";

std::string PeticionJson(const std::string& ruta, const std::string& cuerpo) {
  return "POST " + ruta + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
}

std::string Repetir(const std::string& trozo, size_t n) {
  std::string r;
  r.reserve(trozo.size() * n);
  for (size_t i = 0; i < n; ++i) r += trozo;
  return r;
}

// Turns the MCP endpoint on and waits until the server has re-read its ini.
void ActivarMcp(TServidorPrueba& s) {
  s.config().McpActivo = true;
  s.config().Guardar();
  for (int i = 0; i < 50; ++i) {
    if (Post(s.puerto(), "/mcp", R"({"id":1,"method":"ping"})").status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  FAIL() << "MCP no se activo";
}

struct Caso {
  std::string nombre;
  std::string crudo;
  int status;
  std::string cuerpo;  // exact body when not empty
};

void Comprobar(TServidorPrueba& s, const std::vector<Caso>& casos) {
  for (const auto& c : casos) {
    auto r = EnviarCrudo(s.puerto(), c.crudo, 15000);
    EXPECT_EQ(r.status, c.status) << c.nombre << ": " << r.crudo.substr(0, 200);
    if (!c.cuerpo.empty()) EXPECT_EQ(r.cuerpo, c.cuerpo) << c.nombre;
  }
  // The same server still answers.
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
}

TEST(HostilTest, DeeplyNestedBodies) {
  TServidorPrueba s;
  ActivarMcp(s);
  const std::string t = s.Token();
  constexpr size_t n = 100000;
  const std::string abre = Repetir("[", n), cierra = Repetir("]", n);
  Comprobar(
      s, {
             {"array", PeticionJson("/proxy", abre + cierra), 400, kInvalida},
             {"objects", PeticionJson("/proxy", Repetir(R"({"a":)", n) + "1" + Repetir("}", n)),
              400, kInvalida},
             {"unclosed", PeticionJson("/proxy", abre), 400, kInvalida},
             {"order items",
              PeticionJson("/proxy", R"({"action":"crear_pedido","token":")" + t + R"(","items":)" +
                                         abre + cierra + "}"),
              400, ""},
             // Not a list of query objects: no query at all.
             {"queries",
              PeticionJson("/proxy", R"({"action":"query","token":")" + t + R"(","queries":)" +
                                         abre + cierra + "}"),
              200, "[]"},
             {"parameter",
              PeticionJson("/proxy", R"({"action":"query","token":")" + t +
                                         R"(","queries":[{"Query":"SELECT @a","Parameters":{"a":)" +
                                         abre + cierra + "}}]}"),
              500,
              R"({"error":"Error SQLite Server (query) : Cannot convert data from array value"})"},
         });
  // MCP refuses deep bodies as unparsable JSON-RPC.
  auto r = EnviarCrudo(
      s.puerto(),
      PeticionJson("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)" + abre +
                               cierra + "}"),
      15000);
  EXPECT_EQ(r.status, 200);
  auto j = nlohmann::json::parse(r.cuerpo, nullptr, false);
  ASSERT_TRUE(j.is_object()) << r.cuerpo;
  EXPECT_EQ(j["error"]["code"], -32700);
}

TEST(HostilTest, InvalidUtf8AndNulBytes) {
  TServidorPrueba s;
  ActivarMcp(s);
  const std::string t = s.Token();
  s.Proxy(R"({"action":"nonquery","token":")" + t +
          R"J(","queries":[{"Query":"CREATE TABLE testigo(x)"}]})J");
  Comprobar(
      s,
      {
          {"invalid string", PeticionJson("/proxy", "{\"action\":\"ping\",\"x\":\"\xff\xfe\xc3\"}"),
           400, kInvalida},
          {"overlong action", PeticionJson("/proxy", "{\"action\":\"\xc0\x80\"}"), 400, kInvalida},
          {"NUL inside a string",
           PeticionJson("/proxy", std::string("{\"action\":\"pi\0ng\"}", 18)), 400, kInvalida},
          // An escaped NUL ends the statement text: the rest never runs.
          {"escaped NUL in SQL",
           PeticionJson("/proxy",
                        R"({"action":"nonquery","token":")" + t +
                            R"(","queries":[{"Query":"SELECT 1\u0000; DROP TABLE testigo"}]})"),
           200, ""},
          {"NUL in the path", std::string("GET /\0x HTTP/1.1\r\nHost: a\r\n\r\n", 30), 400, ""},
          {"NUL in a header", std::string("GET / HTTP/1.1\r\nHost: a\r\nX-A: a\0b\r\n\r\n", 38),
           400, ""},
          {"invalid UTF-8 in the MCP method",
           PeticionJson("/mcp", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\xff\"}"), 200, ""},
      });
  auto r = s.Proxy(R"({"action":"scalar","token":")" + t +
                   R"(","queries":[{"Query":"SELECT COUNT(*) FROM testigo"}]})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, "0");
}

TEST(HostilTest, HugeNumbers) {
  TServidorPrueba s;
  const std::string t = s.Token();
  auto consulta = [&](const std::string& valor) {
    return PeticionJson("/proxy", R"({"action":"query","token":")" + t +
                                      R"(","queries":[{"Query":"SELECT @n","Parameters":{"n":)" +
                                      valor + "}}]}");
  };
  Comprobar(
      s,
      {
          {"1e999999", consulta("1e999999"), 400, kInvalida},
          {"400 digits", consulta(std::string(400, '9')), 400, kInvalida},
          {"largest double", consulta("1.7976931348623157e308"), 200,
           R"([{"@n":1.79769313486231e308}])"},
          {"quantity -1e400",
           PeticionJson("/proxy", R"({"action":"crear_pedido","token":")" + t +
                                      R"(","items":[{"codigo":"TOR-14","cantidad":-1e400}]})"),
           400, kInvalida},
          {"quantity 1e308",
           PeticionJson("/proxy",
                        R"({"action":"crear_pedido","token":")" + t +
                            R"(","items":[{"codigo":"TOR-14","cantidad":1e308,"valor":1e308}]})"),
           400, ""},
          {"Content-Length with leading zeros",
           "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: 00000000000000000000017\r\n\r\n"
           R"({"action":"ping"})",
           200, R"({"success":"Pong"})"},
          {"Content-Length beyond 64 bits",
           "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n",
           400, ""},
      });
}

TEST(HostilTest, PipelinedAndChunkedRequests) {
  TServidorPrueba s;
  const std::string ping = PeticionJson("/proxy", R"({"action":"ping"})");
  // Every answer closes the connection: one answer, the rest is dropped.
  auto r = EnviarCrudo(s.puerto(), Repetir(ping, 50), 15000);
  EXPECT_EQ(r.status, 200);
  size_t respuestas = 0;
  for (size_t p = r.crudo.find("HTTP/1.1 "); p != std::string::npos;
       p = r.crudo.find("HTTP/1.1 ", p + 1)) {
    ++respuestas;
  }
  EXPECT_EQ(respuestas, 1u);

  const std::string base =
      "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  Comprobar(
      s,
      {
          {"extension and trailer", base + "11;x=y\r\n{\"action\":\"ping\"}\r\n0\r\nX-T: 1\r\n\r\n",
           200, R"({"success":"Pong"})"},
          {"size not hex", base + "zz\r\nabc\r\n0\r\n\r\n", 400, ""},
          {"size overflow", base + "ffffffffffffffffffff\r\nabc\r\n0\r\n\r\n", 400, ""},
          {"chunk over the limit", base + "80000000\r\nabc", 413, ""},
          {"chunked and Content-Length",
           "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nTransfer-Encoding: chunked"
           "\r\n\r\n5\r\n{\"act\r\n0\r\n\r\n",
           400, ""},
      });
}

TEST(HostilTest, ShortBodyThenCloseGetsNoAnswer) {
  TServidorPrueba s;
  TConexion so(s.puerto());
  ASSERT_TRUE(so.conectada());
  so.Enviar("POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{\"action\":");
  so.CerrarEscritura();
  bool cerrada = false;
  // Far below any deadline: the peer's end of stream ends the request.
  EXPECT_EQ(so.LeerHastaCierre(10000, &cerrada), "");
  EXPECT_TRUE(cerrada);
  so.Cerrar();
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
}

TEST(HostilTest, IdleConnectionsDoNotStopOthers) {
  TServidorPrueba s;
  std::vector<TConexion> ociosas;
  for (int i = 0; i < 300; ++i) {
    TConexion so(s.puerto());
    if (so.conectada()) ociosas.push_back(std::move(so));
  }
  EXPECT_EQ(ociosas.size(), 300u);
  const std::string t = s.Token();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
  auto r = s.Proxy(R"({"action":"scalar","token":")" + t +
                   R"(","queries":[{"Query":"SELECT COUNT(*) > 0 FROM inventario"}]})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, "1");
  ociosas.clear();
}

}  // namespace

}  // namespace orvan
