// The HTTP gate of /mcp: path matching, the answer of every step in order,
// and its log lines.
#include "bridge/ruta_mcp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/log.h"

namespace orvan {

namespace {

const char kTipo[] = "application/json; charset=utf-8";

TPeticion Peticion(const std::string& metodo, std::vector<std::pair<std::string, std::string>> cab,
                   const std::string& cuerpo = R"({"id":1,"method":"ping"})") {
  TPeticion p;
  p.metodo = metodo;
  p.url = "/mcp";
  p.remoto = "10.0.0.9";
  p.cabeceras = std::move(cab);
  p.cuerpo = cuerpo;
  return p;
}

TEST(McpGateTest, PathMatching) {
  for (const char* url : {"/mcp", "/mcp/", "/MCP?x=1", "/mcp//", "/Mcp/?a=/b"}) {
    EXPECT_TRUE(EsRutaMcp(url)) << url;
  }
  for (const char* url : {"/", "/mcpx", "/proxy", "/mcp/x", "mcp", "/?/mcp"}) {
    EXPECT_FALSE(EsRutaMcp(url)) << url;
  }
}

TEST(McpGateTest, AnswersOfEveryStep) {
  const std::string pong = R"({ "jsonrpc" : "2.0", "id" : 1, "result" : {} })";
  const std::string e405 = R"({"error":"use POST con JSON-RPC; este servidor MCP no ofrece SSE"})";
  const std::string e415 = R"({"error":"Content-Type debe ser application/json"})";
  const std::string e404 =
      R"J({"error":"el servidor MCP esta desactivado ([mcp] Activo=1 en orvanserver.ini)"})J";
  const std::string e401 = R"({"error":"token requerido o invalido"})";
  const std::string e403 = R"({"error":"origen no permitido"})";
  using Cab = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* nombre;
    TPeticion req;
    bool activo;
    const char* token;
    int status;
    std::string cuerpo;
  } casos[] = {
      {"get", Peticion("GET", {}), true, "", 405, e405},
      {"head lower", Peticion("head", {}), true, "", 405, e405},
      {"get disabled", Peticion("GET", {}), false, "", 405, e405},
      {"options", Peticion("OPTIONS", {}), true, "", 200, pong},
      {"put", Peticion("PUT", {}), true, "", 200, pong},
      {"no content type", Peticion("POST", {}), true, "", 200, pong},
      {"json type", Peticion("POST", Cab{{"content-type", " Application/JSON; charset=utf-8 "}}),
       true, "", 200, pong},
      {"text type", Peticion("POST", Cab{{"Content-Type", "text/plain"}}), true, "", 415, e415},
      {"blank type", Peticion("POST", Cab{{"Content-Type", " \t"}}), true, "", 200, pong},
      {"disabled", Peticion("POST", Cab{{"Authorization", "Bearer t0k"}}), false, "t0k", 404, e404},
      {"bearer", Peticion("POST", Cab{{"Authorization", "Bearer t0k"}}), true, "t0k", 200, pong},
      {"bare token", Peticion("POST", Cab{{"Authorization", "t0k"}}), true, "t0k", 200, pong},
      {"lower bearer", Peticion("POST", Cab{{"Authorization", "bearer t0k"}}), true, "t0k", 401,
       e401},
      {"no header", Peticion("POST", {}), true, "t0k", 401, e401},
      {"any header, no token", Peticion("POST", Cab{{"Authorization", "Basic xyz"}}), true, "", 200,
       pong},
      {"same origin",
       Peticion("POST", Cab{{"Host", "192.168.1.5:8080"}, {"Origin", "http://192.168.1.5:8080"}}),
       true, "", 200, pong},
      {"same origin default port",
       Peticion("POST", Cab{{"Host", "LocalHost"}, {"Origin", "http://localhost:80"}}), true, "",
       200, pong},
      {"other origin",
       Peticion("POST", Cab{{"Host", "127.0.0.1:8080"}, {"Origin", "http://evil.example"}}), true,
       "", 403, e403},
      {"other port",
       Peticion("POST", Cab{{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:9090"}}), true,
       "", 403, e403},
      {"https origin",
       Peticion("POST", Cab{{"Host", "127.0.0.1"}, {"Origin", "https://127.0.0.1"}}), true, "", 403,
       e403},
      {"null origin", Peticion("POST", Cab{{"Host", "127.0.0.1:8080"}, {"Origin", "null"}}), true,
       "", 403, e403},
      {"origin without host", Peticion("POST", Cab{{"Origin", "http://127.0.0.1:8080"}}), true, "",
       403, e403},
      {"ipv6 origin",
       Peticion("POST", Cab{{"Host", "[::1]:8080"}, {"Origin", "http://[::1]:8080"}}), true, "",
       200, pong},
  };
  for (const auto& c : casos) {
    const TRespuestaMcp r = AtenderMcp(c.req, c.activo, c.token, "no.db");
    EXPECT_EQ(r.status, c.status) << c.nombre;
    EXPECT_EQ(r.cuerpo, c.cuerpo) << c.nombre;
    EXPECT_EQ(r.contentType, kTipo) << c.nombre;
    const bool allow =
        !r.cabeceras.empty() && r.cabeceras[0].first == "Allow" && r.cabeceras[0].second == "POST";
    EXPECT_EQ(allow, c.status == 405) << c.nombre;
  }
  const TRespuestaMcp nota = AtenderMcp(Peticion("POST", {}, R"({"method":"ping"})"), true, "", "");
  EXPECT_EQ(nota.status, 202);
  EXPECT_EQ(nota.cuerpo, "");
}

TEST(McpGateTest, LogLinesNameTheClientButNeverTheToken) {
  // Refusals fold per address: start with no fold open.
  SoltarAvisosPlegados();
  TomarLogPendiente();
  using Cab = std::vector<std::pair<std::string, std::string>>;
  AtenderMcp(Peticion("GET", {}), true, "", "");
  AtenderMcp(Peticion("POST", {}), false, "", "");
  AtenderMcp(Peticion("POST", Cab{{"Authorization", "Bearer clave-ultra-1"}}), true,
             "clave-ultra-2", "");
  AtenderMcp(Peticion("POST", Cab{{"Authorization", "Bearer clave-ultra-2"}}), true,
             "clave-ultra-2", "");
  AtenderMcp(Peticion("POST", Cab{{"Content-Type", "text/plain"}}), true, "", "");
  AtenderMcp(Peticion("POST", Cab{{"Host", "a:1"}, {"Origin", "http://b:1\r\n[falso] linea"}}),
             true, "", "");
  const std::string log = TomarLogPendiente();
  for (const char* linea :
       {"] GET /mcp no permitido desde 10.0.0.9\r\n", "] MCP desactivado: 10.0.0.9\r\n",
        "] MCP 401 desde 10.0.0.9\r\n", "] MCP 200 desde 10.0.0.9\r\n",
        "] Origen rechazado: http://b:1??[falso] linea (Host a:1) desde 10.0.0.9\r\n"}) {
    EXPECT_NE(log.find(linea), std::string::npos) << linea << "\n" << log;
  }
  EXPECT_EQ(log.find("clave-ultra"), std::string::npos);
  EXPECT_EQ(log.find("415"), std::string::npos);  // the content type refusal is not logged
}

}  // namespace

}  // namespace orvan
