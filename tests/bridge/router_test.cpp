// The bridge over real HTTP: a server on a loopback port, a temporary demo
// database, raw requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "bridge/freno.h"
#include "bridge/status_page.h"
#include "bridge/tokens.h"
#include "foundation/direccion.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "sqlite/db.h"
#include "support/conexion.h"
#include "support/servidor_prueba.h"

namespace orvan {

namespace {

std::string Consulta(const std::string& accion, const std::string& token, const std::string& sql,
                     const std::string& params = "{}") {
  return json({{"action", accion},
               {"token", token},
               {"queries", json::array({{{"Query", sql}, {"Parameters", json::parse(params)}}})}})
      .dump();
}

TEST(RouterTest, JsonAnswersCarryCorsAndClose) {
  TServidorPrueba s;
  auto r = s.Proxy(R"({"action":"ping"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, R"({"success":"Pong"})");
  EXPECT_EQ(r.Cabecera("Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(r.Cabecera("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(r.Cabecera("Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(r.Cabecera("Access-Control-Allow-Headers"), "Content-Type");
  EXPECT_EQ(r.Cabecera("Connection"), "close");
  // A browser preflight is a bridge request with an empty body.
  auto o = EnviarCrudo(s.puerto(), "OPTIONS /proxy HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(o.status, 400);
  EXPECT_EQ(o.cuerpo, R"({"error":"Petición inválida o vacía"})");
  EXPECT_EQ(o.Cabecera("Access-Control-Allow-Origin"), "*");
}

TEST(RouterTest, InvalidBodies) {
  TServidorPrueba s;
  struct Caso {
    const char* cuerpo;
    bool registraJsonInvalido;
  } casos[] = {{"", false},
               {"[]", false},
               {"{}", false},
               {"no es json", true},
               {R"({"pass":"x"})", false},
               {"{\"action\":\"ping\"", true}};
  for (const auto& c : casos) {
    const auto antes = s.TextoLog().size();
    auto r = s.Proxy(c.cuerpo);
    EXPECT_EQ(r.status, 400) << c.cuerpo;
    EXPECT_EQ(r.cuerpo, R"({"error":"Petición inválida o vacía"})") << c.cuerpo;
    const std::string nuevo = s.TextoLog().substr(antes);
    EXPECT_EQ(nuevo.find("JSON inválido: ") != std::string::npos, c.registraJsonInvalido)
        << c.cuerpo << "\n"
        << nuevo;
    EXPECT_NE(nuevo.find("POST /proxy [-] -> 400  ("), std::string::npos) << nuevo;
    // The next case's access line opens a fold of its own.
    SoltarAvisosPlegados();
  }
}

TEST(RouterTest, PasswordAndTokenChecks) {
  TServidorPrueba s;
  const std::string token = s.Token();
  ASSERT_EQ(token.size(), 89u);
  struct Caso {
    std::string cuerpo;
    int status;
    std::string esperado;
  } casos[] = {
      {R"({"action":"validepass","pass":"mi_clave_de_prueba"})", 200, R"({"success":"ok"})"},
      {R"({"action":"validepass","pass":"otra"})", 401, R"({"error":"error"})"},
      {R"({"action":"validepass"})", 401, R"({"error":"error"})"},
      {R"({"action":"login","pass":"Mi_clave_de_prueba"})", 401,
       R"({"error":"Credenciales incorrectas"})"},
      {R"({"action":"PING"})", 401, R"({"error":"Token no proporcionado"})"},
      {R"({"action":"query"})", 401, R"({"error":"Token no proporcionado"})"},
      {R"({"action":"query","token":null})", 401, R"({"error":"Formato de token inválido"})"},
      {R"({"action":"query","token":"a.b.c"})", 401, R"({"error":"Formato de token inválido"})"},
      {R"({"action":"query","token":")" + token.substr(0, 88) + (token.back() == '0' ? "1" : "0") +
           "\"}",
       401, R"({"error":"Token inválido o expirado"})"},
      {R"({"action":null,"token":")" + token + "\"}", 400, R"({"error":"Acción desconocida"})"},
      {R"({"action":"borrar_todo","token":")" + token + "\"}", 400,
       R"({"error":"Acción desconocida"})"},
  };
  for (const auto& c : casos) {
    auto r = s.Proxy(c.cuerpo);
    EXPECT_EQ(r.status, c.status) << c.cuerpo;
    EXPECT_EQ(r.cuerpo, c.esperado) << c.cuerpo;
  }
  const std::string log = s.TextoLog();
  EXPECT_NE(log.find("Login correcto desde 127.0.0.1; token emitido"), std::string::npos);
  EXPECT_NE(log.find("Login rechazado desde 127.0.0.1"), std::string::npos);
  // Neither the password nor a token ever reaches the log.
  EXPECT_EQ(log.find("mi_clave_de_prueba"), std::string::npos);
  EXPECT_EQ(log.find(token.substr(0, 24)), std::string::npos);
}

TEST(RouterTest, ExpiredTokenIsRejected) {
  TServidorPrueba s;
  const std::string viejo = IssueToken(s.config().Pass, AhoraUnix() - 259200 - 2);
  auto r = s.Proxy(Consulta("scalar", viejo, "SELECT 1"));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.cuerpo, R"({"error":"Token inválido o expirado"})");
}

TEST(RouterTest, SqlActionsEndToEnd) {
  TServidorPrueba s;
  const std::string t = s.Token();
  auto r =
      s.Proxy(Consulta("nonquery", t, "CREATE TABLE p(id INTEGER PRIMARY KEY, n TEXT, v REAL)"));
  EXPECT_EQ(r.cuerpo, "0");
  r = s.Proxy(
      json({{"action", "transaction"},
            {"token", t},
            {"queries", json::array({{{"Query", "INSERT INTO p VALUES (@i, @n, @v)"},
                                      {"Parameters", {{"i", 1}, {"n", "ñandú \"x\""}, {"v", 2.5}}}},
                                     {{"Query", "INSERT INTO p VALUES (2, 'b', 4.0)"}}})}})
          .dump());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, "2");
  r = s.Proxy(Consulta("query", t, "SELECT * FROM p ORDER BY id"));
  EXPECT_EQ(r.cuerpo, R"([{"id":1,"n":"ñandú \"x\"","v":2.5},{"id":2,"n":"b","v":4}])");
  r = s.Proxy(Consulta("scalar", t, "SELECT SUM(v) FROM p WHERE id >= :d", R"({"d":1})"));
  EXPECT_EQ(r.cuerpo, "6.5");
  r = s.Proxy(Consulta("query", t, "SELEC mal"));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.cuerpo.rfind(R"({"error":"Error SQLite Server (query) : )", 0), 0u) << r.cuerpo;
  EXPECT_NE(s.TextoLog().find("Error SQLite Server (query) : "), std::string::npos);
}

TEST(RouterTest, TransactionWhoseThirdStatementFailsLeavesNothing) {
  TServidorPrueba s;
  const std::string t = s.Token();
  s.Proxy(Consulta("nonquery", t, "CREATE TABLE q(id INTEGER PRIMARY KEY)"));
  TDB otro(s.base());
  auto r = s.Proxy(json({{"action", "transaction"},
                         {"token", t},
                         {"queries", json::array({{{"Query", "INSERT INTO q VALUES (1)"}},
                                                  {{"Query", "INSERT INTO q VALUES (2)"}},
                                                  {{"Query", "INSERT INTO q VALUES (1)"}}})}})
                       .dump());
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.cuerpo.find("Error SQLite Server (transaction) : "), std::string::npos);
  TStmt st = otro.Prepare("SELECT COUNT(*) FROM q");
  st.Step();
  EXPECT_EQ(st.ColumnInt64(0), 0);
}

TEST(RouterTest, EscapedExceptionIsAnswered500WithAccessLine) {
  TServidorPrueba s;
  auto r = s.Proxy(R"({"action":["ping"]})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.cuerpo, R"({"error":"Cannot convert data from array value"})");
  EXPECT_NE(s.TextoLog().find("POST /proxy [-] -> 500  ("), std::string::npos);
}

TEST(RouterTest, ExpectContinueGetsInterimAnswerFirst) {
  TServidorPrueba s;
  const std::string cuerpo = R"({"action":"ping"})";
  auto r = EnviarCrudo(s.puerto(),
                       "POST /proxy HTTP/1.1\r\nHost: x\r\nExpect:  100-Continue \r\n"
                       "Content-Length: " +
                           std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo);
  EXPECT_TRUE(r.interino100);
  EXPECT_EQ(r.crudo.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200", 0), 0u) << r.crudo;
  EXPECT_EQ(r.cuerpo, R"({"success":"Pong"})");
  auto sin = s.Proxy(cuerpo);
  EXPECT_FALSE(sin.interino100);
}

TEST(RouterTest, RoutesByMethodAndPath) {
  TServidorPrueba s;
  for (const char* ruta : {"/", "/proxy", "/favicon.ico", "/mcpx", "/?a=1"}) {
    auto r = Get(s.puerto(), ruta);
    EXPECT_EQ(r.status, 200) << ruta;
    EXPECT_EQ(r.Cabecera("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.Cabecera("Cache-Control"), "no-store");
    EXPECT_NE(r.cuerpo.find("<title>Orvan Server - Conectado</title>"), std::string::npos);
  }
  auto h = Get(s.puerto(), "/", "HEAD");
  EXPECT_EQ(h.status, 200);
  EXPECT_TRUE(h.cuerpo.empty());
  EXPECT_GT(std::stoul(h.Cabecera("Content-Length")), 1000u);
  for (const char* ruta : {"/mcp", "/MCP/", "/mcp?x=1"}) {
    auto g = Get(s.puerto(), ruta);
    EXPECT_EQ(g.status, 405) << ruta;
    EXPECT_EQ(g.cuerpo, R"({"error":"use POST con JSON-RPC; este servidor MCP no ofrece SSE"})");
    EXPECT_TRUE(g.Cabecera("Access-Control-Allow-Origin").empty());
  }
  // POST to /mcp goes to the MCP gate, never to the bridge (disabled here).
  auto p = Post(s.puerto(), "/MCP?x=1", R"({"action":"ping"})");
  EXPECT_EQ(p.status, 404);
  const std::string log = s.TextoLog();
  EXPECT_NE(log.find("GET / desde 127.0.0.1"), std::string::npos);
  EXPECT_NE(log.find("GET /mcp no permitido desde 127.0.0.1"), std::string::npos);
}

TEST(RouterTest, StatusPageBytes) {
  TServidorPrueba s;
  Get(s.puerto(), "/");
  auto r = Get(s.puerto(), "/");
  const std::string esperado_tabla =
      "</style></head><body><div class=\"t\"><div class=\"m\">OrvanServer - puente SQLite para "
      "KardexOrvan</div><h1>Orvan Server</h1><div class=\"ok\"><span class=\"p\"></span>Conectado "
      "OK</div><table><tr><td>Est&aacute; entrando desde</td><td><code>127.0.0.1</code></td></tr>"
      "<tr><td>URL para los clientes</td><td><code>http://" +
      DireccionLocal() + ":" + std::to_string(s.puerto()) +
      "/proxy</code></td></tr><tr><td>Base de datos</td><td>conectada &middot; kardex.db</td></tr>"
      "<tr><td>Peticiones atendidas</td><td>2</td></tr><tr><td>Servidor encendido</td><td>" +
      TextoInicio(s.servidor().Inicio()) +
      " (hace menos de un minuto)</td></tr><tr><td>Versi&oacute;n</td><td>OrvanServer 1.0</td>"
      "</tr></table><div class=\"f\">Esta p&aacute;gina solo confirma que el servidor responde "
      "desde este equipo. La aplicaci&oacute;n KardexOrvan usa <code>/proxy</code> por POST; el "
      "resto de rutas, como esta, devuelven este estado.</div></div></body></html>";
  ASSERT_GT(r.cuerpo.size(), esperado_tabla.size());
  EXPECT_EQ(r.cuerpo.substr(r.cuerpo.size() - esperado_tabla.size()), esperado_tabla);
  EXPECT_EQ(r.cuerpo.rfind("<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\">", 0),
            0u);
  const std::string estilo =
      "body{margin:0;font-family:Segoe "
      "UI,system-ui,Arial,sans-serif;background:#f4f6f8;color:#1f2d3d;display:flex;min-height:"
      "100vh;align-items:center;justify-content:center;padding:24px}.t{background:#fff;border:1px "
      "solid #dde3ea;border-radius:14px;max-width:560px;width:100%;box-shadow:0 8px 30px "
      "rgba(16,42,67,.08);padding:26px "
      "30px}.m{font-size:12px;letter-spacing:.14em;text-transform:uppercase;color:#7b8794}h1{font-"
      "size:28px;margin:6px 0 "
      "16px}.ok{display:inline-flex;align-items:center;gap:10px;background:#e8f7ee;color:#0f7b3f;"
      "border:1px solid #b7e4c9;border-radius:999px;padding:8px "
      "16px;font-weight:700}.p{width:10px;height:10px;border-radius:50%;background:#12a150;box-"
      "shadow:0 0 0 4px "
      "#cdeedd}table{width:100%;border-collapse:collapse;font-size:14px;margin-top:18px}td{padding:"
      "7px 0;border-top:1px solid "
      "#eef1f4;vertical-align:top}td:first-child{color:#6b7785;width:46%}code{font-family:Consolas,"
      "monospace;font-size:13px;overflow-wrap:anywhere}.f{margin-top:16px;font-size:12px;color:#"
      "8b96a3;line-height:1.5}";
  EXPECT_EQ(
      r.cuerpo,
      "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Orvan Server - "
      "Conectado</title><style>" +
          estilo + esperado_tabla);
}

TEST(RouterTest, SettingsReReadWhileRunning) {
  TServidorPrueba s;
  const std::string t = s.Token();
  ASSERT_EQ(s.Proxy(Consulta("scalar", t, "SELECT 1")).status, 200);
  // New password: old tokens fail, the new password logs in.
  TConfiguracion c(s.ini());
  c.Cargar();
  c.Pass = "nueva clave";
  c.Puerto = s.puerto() == 65535 ? 65534 : s.puerto() + 1;
  c.BaseDatos = "";  // an emptied path keeps the current database
  c.Guardar();
  s.SaltarEsperaRelectura();
  auto r = s.Proxy(Consulta("scalar", t, "SELECT 1"));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.cuerpo, R"({"error":"Token inválido o expirado"})");
  r = s.Proxy(R"({"action":"login","pass":"nueva clave"})");
  ASSERT_EQ(r.status, 200);
  const std::string nuevo = json::parse(r.cuerpo)["token"];
  r = s.Proxy(
      Consulta("scalar", nuevo, "SELECT COUNT(*) FROM sqlite_master WHERE name='inventario'"));
  EXPECT_EQ(r.cuerpo, "1");
  const std::string log = s.TextoLog();
  EXPECT_NE(log.find("Configuracion releida: base de datos kardex.db"), std::string::npos);
  EXPECT_NE(log.find("El puerto cambio a " + std::to_string(c.Puerto) +
                     " en la configuracion: reinicie el servicio para aplicarlo."),
            std::string::npos);
  // Still serving on the old port.
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
}

TEST(RouterTest, ConcurrentClients) {
  TServidorPrueba s;
  const std::string t = s.Token();
  s.Proxy(Consulta("nonquery", t, "CREATE TABLE c(id INTEGER PRIMARY KEY, hilo INTEGER)"));
  std::atomic<int> fallos{0};
  std::vector<std::thread> hilos;
  constexpr int kHilos = 16, kPeticiones = 25;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([&, h] {
      for (int i = 0; i < kPeticiones; ++i) {
        auto r = s.Proxy(Consulta("transaction", t, "INSERT INTO c(hilo) VALUES (@h)",
                                  "{\"h\":" + std::to_string(h) + "}"));
        if (r.status != 200 || r.cuerpo != "1") ++fallos;
        auto q = s.Proxy(Consulta("scalar", t, "SELECT COUNT(*) >= 0 FROM c"));
        if (q.status != 200 || q.cuerpo != "1") ++fallos;
      }
    });
  }
  for (auto& h : hilos) h.join();
  EXPECT_EQ(fallos.load(), 0);
  auto r = s.Proxy(Consulta("scalar", t, "SELECT COUNT(*) FROM c"));
  EXPECT_EQ(r.cuerpo, std::to_string(kHilos * kPeticiones));
}

// ---- Hardening: browsers' Origin, password guessing, the log ----

std::string Crudo(const std::string& metodo, const std::string& ruta, const std::string& host,
                  const std::string& origen, const std::string& cuerpo) {
  std::string r = metodo + " " + ruta + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (!origen.empty()) r += "Origin: " + origen + "\r\n";
  // What a page may send without a preflight: text/plain (the MCP gate
  // wants JSON).
  r += std::string("Content-Type: ") + (ruta == "/mcp" ? "application/json" : "text/plain") +
       "\r\nContent-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
  return r;
}

size_t Cuenta(const std::string& texto, const std::string& trozo) {
  size_t n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

// A page whose name an attacker points at this PC (DNS rebinding) sends an
// Origin that matches Host; only names no attacker can own pass.
TEST(RouterTest, OriginRuleOnProxyAndMcp) {
  TServidorPrueba s;
  s.config().McpActivo = true;
  s.config().Guardar();
  s.SaltarEsperaRelectura();
  const std::string p = std::to_string(s.puerto());
  const std::string ping = R"({"action":"ping"})";
  const std::string mcp = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  struct Caso {
    const char* caso;
    std::string ruta, host, origen, cuerpo;
    int status;
  } casos[] = {
      {"native client, no Origin", "/proxy", "127.0.0.1:" + p, "", ping, 200},
      {"same origin by IP", "/proxy", "127.0.0.1:" + p, "http://127.0.0.1:" + p, ping, 200},
      {"localhost", "/proxy", "localhost:" + p, "http://LOCALHOST:" + p, ping, 200},
      {"rebinding name", "/proxy", "evil.example:" + p, "http://evil.example:" + p, ping, 403},
      {"another site", "/proxy", "127.0.0.1:" + p, "http://evil.example", ping, 403},
      {"null", "/proxy", "127.0.0.1:" + p, "null", ping, 403},
      {"MCP by IP", "/mcp", "127.0.0.1:" + p, "http://127.0.0.1:" + p, mcp, 200},
      {"MCP rebinding name", "/mcp", "evil.example:" + p, "http://evil.example:" + p, mcp, 403},
  };
  for (const auto& c : casos) {
    auto r = EnviarCrudo(s.puerto(), Crudo("POST", c.ruta, c.host, c.origen, c.cuerpo));
    EXPECT_EQ(r.status, c.status) << c.caso << ": " << r.crudo.substr(0, 300);
    if (c.ruta == "/proxy") {
      // The CORS headers stay as they were, refusals included.
      EXPECT_EQ(r.Cabecera("Access-Control-Allow-Origin"), "*") << c.caso;
      if (c.status == 403) EXPECT_EQ(r.cuerpo, R"({"error":"Origen no permitido"})") << c.caso;
    }
  }
  const std::string log = s.TextoLog();
  EXPECT_NE(log.find("Origen rechazado: http://evil.example:" + p + " (Host evil.example:" + p +
                     ") desde 127.0.0.1"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("POST /proxy [-] -> 403"), std::string::npos);

  // An office that reaches the server by a DNS name lists it.
  // The key is set by hand in the file (the window never writes it).
  {
    std::ifstream entrada(s.ini(), std::ios::binary);
    std::string texto((std::istreambuf_iterator<char>(entrada)), {});
    entrada.close();
    const size_t seccion = texto.find("[seguridad]");
    ASSERT_NE(seccion, std::string::npos);
    texto.insert(texto.find('\n', seccion) + 1, "HostsPermitidos=Evil.Example\n");
    std::ofstream(s.ini(), std::ios::binary | std::ios::trunc) << texto;
  }
  s.SaltarEsperaRelectura();
  auto r = EnviarCrudo(
      s.puerto(), Crudo("POST", "/proxy", "evil.example:" + p, "http://evil.example:" + p, ping));
  EXPECT_EQ(r.status, 200) << r.crudo.substr(0, 300);
}

// 20,000 requests with a refused Origin once rewrote both log files in 12 s,
// pushing "Login rechazado" lines out. Refusals that need no login now fold
// per address and minute; a token holder's errors are still logged each.
TEST(RouterTest, RefusedRequestsFoldInTheLog) {
  TServidorPrueba s;
  const std::string token = s.Token();
  struct Caso {
    std::string remoto;
    bool origen;
    std::string cuerpo;
    int status;
    size_t lineas;  // lines written, the count lines included
    std::vector<std::string> cuentas;
  } casos[] = {
      {"10.0.0.7", true, R"({"action":"ping"})", 403, 4,
       {"Avisos repetidos desde 10.0.0.7 (Origen rechazado): 299 más en el minuto siguiente al "
        "primero",
        "Avisos repetidos desde 10.0.0.7 (Respuesta sin token, código 403): 299 más en el "
        "minuto siguiente al primero"}},
      {"10.0.0.8", false, R"({"action":"login","pass":"adivina"})", 401, 4,
       {"Avisos repetidos desde 10.0.0.8 (Login rechazado): 299 más en el minuto siguiente al "
        "primero",
        "Avisos repetidos desde 10.0.0.8 (Respuesta sin token, código 401): 299 más en el "
        "minuto siguiente al primero"}},
      {"10.0.0.9", false, R"({"action":"query"})", 401, 2,
       {"Avisos repetidos desde 10.0.0.9 (Respuesta sin token, código 401): 299 más en el "
        "minuto siguiente al primero"}},
      {"10.0.0.9", false, R"({"pass":"x"})", 400, 2,
       {"Avisos repetidos desde 10.0.0.9 (Respuesta sin token, código 400): 299 más en el "
        "minuto siguiente al primero"}},
      {"10.0.0.10", false, R"({"action":"nada","token":")" + token + "\"}", 400, 300, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cuerpo);
    const size_t antes = Cuenta(s.TextoLog(), "\r\n");
    for (int i = 0; i < 300; ++i) {
      TPeticion req;
      req.metodo = "POST";
      req.url = "/proxy";
      req.remoto = c.remoto;
      req.cuerpo = c.cuerpo;
      if (c.origen) {
        req.cabeceras = {{"Host", "127.0.0.1:8080"}, {"Origin", "http://evil.example"}};
      }
      TRespuesta resp;
      s.servidor().AtenderPeticion(req, resp);
      ASSERT_EQ(resp.status, c.status);
    }
    SoltarAvisosPlegados();
    const std::string log = s.TextoLog();
    EXPECT_EQ(Cuenta(log, "\r\n") - antes, c.lineas) << log.substr(log.size() - 2000);
    for (const std::string& cuenta : c.cuentas) EXPECT_EQ(Cuenta(log, cuenta + "\r\n"), 1u) << cuenta;
  }
}

// A password check as the listener hands it over (no socket involved).
TRespuesta Comprobar(TServidorPrueba& s, const std::string& remoto, const std::string& cuerpo) {
  TPeticion req;
  req.metodo = "POST";
  req.url = "/proxy";
  req.remoto = remoto;
  req.cuerpo = cuerpo;
  TRespuesta resp;
  s.servidor().AtenderPeticion(req, resp);
  return resp;
}

const std::string kClaveMala = R"({"action":"validepass","pass":"adivina"})";

// Guesses from one address are held back more and more; the status and body
// stay what they were, and nothing sleeps in the handler.
TEST(RouterTest, PasswordBackoffPerAddress) {
  TServidorPrueba s;
  // A guesser who waits for each answer, and a second before the next guess.
  auto pedir = [&s](const std::string& remoto, const std::string& cuerpo) {
    TRespuesta r = Comprobar(s, remoto, cuerpo);
    s.Adelantar(r.retraso + std::chrono::seconds(1));
    return r;
  };
  const long esperados[] = {0, 0, 0, 0, 0, 250, 500, 1000, 2000, 3000, 3000};
  for (long ms : esperados) {
    const TRespuesta r = pedir("10.0.0.5", kClaveMala);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.cuerpo, R"({"error":"error"})");
    EXPECT_EQ(r.retraso.count(), ms);
  }
  // Login failures count against the same address, and keep their answer.
  TRespuesta r = pedir("10.0.0.5", R"({"action":"login","pass":"otra"})");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.cuerpo, R"({"error":"Credenciales incorrectas"})");
  EXPECT_EQ(r.retraso.count(), 3000);
  // Another address is not slowed.
  EXPECT_EQ(pedir("10.0.0.6", kClaveMala).retraso.count(), 0);
  // The right password is held like a failure, then the address is clear.
  r = pedir("10.0.0.5", R"({"action":"validepass","pass":"mi_clave_de_prueba"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, R"({"success":"ok"})");
  EXPECT_EQ(r.retraso.count(), 3000);
  EXPECT_EQ(pedir("10.0.0.5", kClaveMala).retraso.count(), 0);
  // Other actions are never held.
  EXPECT_EQ(pedir("10.0.0.6", R"({"action":"ping"})").retraso.count(), 0);

  // Failed validepass is logged like a failed login, folded per address,
  // and so are the access lines of the refusals.
  SoltarAvisosPlegados();
  const std::string log = s.TextoLog();
  EXPECT_EQ(Cuenta(log, "Login rechazado desde 10.0.0.5"), 1u) << log;
  EXPECT_EQ(Cuenta(log, "Login rechazado desde 10.0.0.5 (validepass)\r\n"), 1u) << log;
  EXPECT_EQ(Cuenta(log, "Avisos repetidos desde 10.0.0.5 (Login rechazado): 12 más en el "
                        "minuto siguiente al primero\r\n"),
            1u)
      << log;
  EXPECT_EQ(Cuenta(log, "POST /proxy [validepass] -> 401"), 2u) << log;  // .5 and .6
  EXPECT_EQ(Cuenta(log, "Avisos repetidos desde 10.0.0.5 (Respuesta sin token, código 401): 12 "
                        "más en el minuto siguiente al primero\r\n"),
            1u)
      << log;
  EXPECT_EQ(Cuenta(log, "POST /proxy [validepass] -> 200"), 1u) << log;
  EXPECT_EQ(Cuenta(log, "Login rechazado desde 10.0.0.6 (validepass)"), 1u);
}

// Parallel guesses once got all their answers within the longest delay (200
// in 4 s), and each other address started fresh. Checks come here at once
// from many threads, as the listener's connection threads hand them over.
TEST(RouterTest, ConcurrentGuessesTakeTurns) {
  TServidorPrueba s;
  const std::string buena = R"({"action":"validepass","pass":"mi_clave_de_prueba"})";
  auto aLaVez = [&s](const std::vector<std::string>& remotos, const std::string& cuerpo) {
    std::vector<TRespuesta> respuestas(remotos.size());
    std::vector<std::thread> hilos;
    for (size_t i = 0; i < remotos.size(); ++i) {
      hilos.emplace_back([&, i] { respuestas[i] = Comprobar(s, remotos[i], cuerpo); });
    }
    for (auto& h : hilos) h.join();
    return respuestas;
  };
  auto enCinco = [](const std::vector<TRespuesta>& rs) {
    return std::count_if(rs.begin(), rs.end(), [](const TRespuesta& r) {
      return r.retraso <= std::chrono::seconds(5);
    });
  };
  std::vector<std::string> direcciones;
  for (int d = 0; d < 50; ++d) direcciones.push_back("10.3.0." + std::to_string(d));
  // The free failures of fifty addresses, one at a time each.
  for (int i = 0; i < TFrenoIntentos::kFallosLibres; ++i) {
    aLaVez(direcciones, kClaveMala);
    s.Adelantar(std::chrono::seconds(20));
  }
  // Twenty guesses at once from one address: at most three heard within 5 s.
  const std::vector<TRespuesta> una = aLaVez(std::vector<std::string>(20, "10.3.0.0"), kClaveMala);
  EXPECT_LE(enCinco(una), 3);
  for (const TRespuesta& r : una) EXPECT_EQ(r.status, 401);
  // Four at once from each of the fifty: they share one rate.
  std::vector<std::string> todas;
  for (int i = 0; i < 4; ++i) todas.insert(todas.end(), direcciones.begin(), direcciones.end());
  const std::vector<TRespuesta> corrida = aLaVez(todas, kClaveMala);
  EXPECT_LE(enCinco(corrida),
            std::chrono::seconds(5) / TFrenoIntentos::kPasoGlobal + 1);
  // Meanwhile an office PC with the right password is heard at once, and
  // one that mistyped it earlier within five seconds.
  const TRespuesta oficina = Comprobar(s, "10.4.0.1", buena);
  EXPECT_EQ(oficina.status, 200);
  EXPECT_EQ(oficina.retraso.count(), 0);
  EXPECT_EQ(Comprobar(s, "10.4.0.3", kClaveMala).status, 401);
  s.Adelantar(std::chrono::seconds(1));
  const TRespuesta errada = Comprobar(s, "10.4.0.3", buena);
  EXPECT_EQ(errada.status, 200);
  EXPECT_LE(errada.retraso, std::chrono::seconds(5));
}

// The listener holds a delayed answer on the connection's own timer; each
// loopback address is a client of its own.
TEST(RouterTest, DelayedAnswerIsHeldThenSent) {
  TServidorPrueba s;
  for (int i = 0; i < TFrenoIntentos::kFallosLibres + 3; ++i) {
    s.Adelantar(Comprobar(s, "127.0.0.1", kClaveMala).retraso + std::chrono::seconds(1));
  }
  // The next answer to 127.0.0.1 waits two seconds.
  TConexion c(s.puerto());
  ASSERT_TRUE(c.Enviar("POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                       std::to_string(kClaveMala.size()) + "\r\n\r\n" + kClaveMala));
  // Meanwhile 127.0.0.2 logs in at once.
  const std::string buena = R"({"action":"validepass","pass":"mi_clave_de_prueba"})";
  TConexion otra(s.puerto(), 0, "127.0.0.2");
  ASSERT_TRUE(otra.Enviar("POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                          std::to_string(buena.size()) + "\r\n\r\n" + buena));
  const std::string suya = otra.LeerHastaCierre(10000);
  EXPECT_EQ(suya.rfind("HTTP/1.1 200", 0), 0u) << suya;
  EXPECT_EQ(c.LeerHastaCierre(300), "");  // nothing yet
  const std::string respuesta = c.LeerHastaCierre(10000);
  EXPECT_EQ(respuesta.rfind("HTTP/1.1 401", 0), 0u) << respuesta;
  EXPECT_NE(respuesta.find(R"({"error":"error"})"), std::string::npos);
  SoltarAvisosPlegados();
  EXPECT_NE(s.TextoLog().find("POST /proxy [validepass] -> 200"), std::string::npos);
}

// CR LF in an action once forged a "Login correcto" line; 30 KB URLs pushed
// every earlier line out; a broken body put the parser's quote of a password
// and a token into the log.
TEST(RouterTest, OutsideTextReachesTheLogAsOneShortLine) {
  TServidorPrueba s;
  const std::string token = s.Token();
  s.Proxy(R"({"action":"x\r\n[2024-01-01 00:00:00] Login correcto desde 10.0.0.99"})");
  const std::string larga(30000, 'a');
  Post(s.puerto(), "/proxy?" + larga, R"({"action":"ping"})");
  s.Proxy(R"({"action":"login","pass":"mi_clave_de_prue)");
  s.Proxy(R"({"action":"query","token":")" + token + R"(","queries":[{"Query":)");
  const std::string log = s.TextoLog();
  size_t inicio = 0;
  while (inicio < log.size()) {
    const size_t fin = log.find("\r\n", inicio);
    ASSERT_NE(fin, std::string::npos);
    const std::string linea = log.substr(inicio, fin - inicio);
    EXPECT_EQ(linea.find('\n'), std::string::npos) << linea;
    EXPECT_NE(linea.rfind("[20", 0), std::string::npos) << linea;
    // No line of its own made of the forged text.
    EXPECT_NE(linea.find("] Login correcto desde 10.0.0.99"), 20u) << linea;
    EXPECT_LT(linea.size(), 400u) << linea.substr(0, 100);
    inicio = fin + 2;
  }
  EXPECT_NE(log.find("POST /proxy [x??[2024-01-01 00:00:00] Login correcto desde 10.0.0.99]"),
            std::string::npos);
  EXPECT_NE(log.find("POST /proxy?" + std::string(193, 'a') + "... [ping] -> 200"),
            std::string::npos);
  EXPECT_NE(log.find("JSON inválido: error de sintaxis en el byte"), std::string::npos);
  EXPECT_EQ(log.find("mi_clave_de_prue"), std::string::npos);
  EXPECT_EQ(log.find(token.substr(0, 24)), std::string::npos);
  EXPECT_EQ(log.find(token.substr(token.size() - 24)), std::string::npos);
}

// SQLite reads a parameter name up to a NUL: "a\u0000b" bound @a.
TEST(RouterTest, ParameterNameHoldingNulIsRefused) {
  TServidorPrueba s;
  const std::string t = s.Token();
  auto r = s.Proxy(R"({"action":"query","token":")" + t +
                   R"(","queries":[{"Query":"SELECT @a AS r","Parameters":{"a\u0000b":1}}]})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(
      r.cuerpo,
      R"({"error":"Error SQLite Server (query) : Parámetro no encontrado en la consulta: a\\u0000b"})");
}

}  // namespace

}  // namespace orvan
