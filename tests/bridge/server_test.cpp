// Server lifecycle and the listener's limits over real sockets.
#include "bridge/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "support/conexion.h"
#include "support/demo_db.h"
#include "support/servidor_prueba.h"

namespace orvan {

namespace {

using Reloj = std::chrono::steady_clock;

size_t Cuenta(const std::string& texto, const std::string& trozo) {
  size_t n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

TEST(ServerTest, StartTwiceStopTwice) {
  TServidorPrueba s;
  EXPECT_TRUE(s.servidor().Activo());
  const std::string antes = s.TextoLog();
  EXPECT_EQ(Cuenta(antes, "Servidor escuchando en el puerto " + std::to_string(s.puerto()) +
                              "  (SQLite 3."),
            1u);
  EXPECT_TRUE(s.servidor().Iniciar());
  EXPECT_EQ(s.TextoLog(), antes);
  s.servidor().Detener();
  s.servidor().Detener();
  EXPECT_EQ(Cuenta(s.TextoLog(), "Servidor detenido"), 1u);
  EXPECT_FALSE(s.servidor().Activo());
  EXPECT_FALSE(TConexion(s.puerto()).conectada());
}

TEST(ServerTest, StartFailures) {
  TempDir dir("orvan-ini");
  const std::string base = dir.file("kardex.db");
  CrearBaseDemo(base, false);
  // A port someone else listens on.
  TEscuchaPrueba ocupante;
  ASSERT_NE(ocupante.puerto(), 0);
  const int ocupado = ocupante.puerto();

  struct Caso {
    std::string base;
    int puerto;
    std::string error;
  } casos[] = {
      {dir.file("no-existe.db"), PuertoEfimero(),
       "No existe la base de datos: " + dir.file("no-existe.db")},
      {base, ocupado, "El puerto " + std::to_string(ocupado) + " está ocupado por otro programa"},
  };
  for (const auto& c : casos) {
    TConfiguracion config(dir.file("orvanserver.ini"));
    config.BaseDatos = c.base;
    config.Puerto = c.puerto;
    TKardexServer servidor(config);
    EXPECT_FALSE(servidor.Iniciar());
    EXPECT_EQ(servidor.UltimoError(), c.error);
    EXPECT_FALSE(servidor.Activo());
    EXPECT_NE(TomarLogPendiente().find(c.error), std::string::npos);
  }
}

TEST(ServerTest, StopDoesNotWaitForIdlePeers) {
  TServidorPrueba s;
  std::vector<TConexion> socks;
  for (int i = 0; i < 20; ++i) socks.emplace_back(s.puerto());
  // Half of them sent half a request head.
  for (size_t i = 0; i < socks.size(); i += 2) socks[i].Enviar("POST /proxy HTTP/1.1\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto t0 = Reloj::now();
  s.servidor().Detener();
  // Far below the 30 s head deadline: Detener shut the idle sockets down.
  EXPECT_LT(Reloj::now() - t0, std::chrono::seconds(10));
  for (TConexion& so : socks) EXPECT_EQ(so.LeerHastaCierre(5000), "");
}

TEST(ServerTest, BrokenAndOversizedRequests) {
  TServidorPrueba s;
  struct Caso {
    std::string crudo;
    int status;
  } casos[] = {
      {"BASURA\r\n\r\n", 400},
      {"POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", 400},
      {"POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000000\r\n\r\n", 413},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Grande: " + std::string(64 * 1024, 'a') + "\r\n\r\n", 431},
      {"POST /proxy HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\n{\"act\r\nC\r\nion\":\"ping\"}\r\n0\r\n\r\n",
       200},
  };
  for (const auto& c : casos) {
    auto r = EnviarCrudo(s.puerto(), c.crudo, 5000);
    EXPECT_EQ(r.status, c.status) << c.crudo.substr(0, 80);
  }
  // Still serving.
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
}

// Declared lengths hold none of the large-body budget (only bytes received
// do): two peers that announce 1000 MB and send nothing leave room for a
// third, which is waited for, and for everyone else.
TEST(ServerTest, DeclaredLengthsDoNotHoldTheBudget) {
  TServidorPrueba s;
  const std::string cabeza =
      "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n";
  TConexion a(s.puerto()), b(s.puerto()), c(s.puerto());
  a.Enviar(cabeza);
  b.Enviar(cabeza);
  c.Enviar(cabeza);
  bool cerrada = true;
  EXPECT_EQ(c.LeerHastaCierre(1000, &cerrada), "");  // waiting for its body, no 503
  EXPECT_FALSE(cerrada);
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
}

// What a request shows of the settings comes from the server's snapshot:
// the window may edit its configuration on its own thread meanwhile, and
// the status page gives the port actually listened on.
TEST(ServerTest, StatusPageShowsThePortListenedOn) {
  TServidorPrueba s;
  // Port 0 in the settings: the system picks one, and that one is shown.
  s.servidor().Detener();
  s.config().Puerto = 0;
  ASSERT_TRUE(s.servidor().Iniciar()) << s.servidor().UltimoError();
  const uint16_t puerto = s.servidor().PuertoEscucha();
  ASSERT_NE(puerto, 0);
  EXPECT_NE(s.TextoLog().find("Servidor escuchando en el puerto " + std::to_string(puerto) + "  "),
            std::string::npos);

  std::atomic<bool> fin{false};
  std::thread ventana([&] {
    for (int i = 0; !fin.load(); ++i) {
      s.config().Puerto = 9000 + i % 100;
      std::this_thread::yield();
    }
  });
  const std::string url = ":" + std::to_string(puerto) + "/proxy</code>";
  for (int i = 0; i < 20; ++i) {
    auto r = Get(puerto, "/");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.cuerpo.find(url), std::string::npos) << r.cuerpo;
  }
  fin = true;
  ventana.join();
}

// [servidor] MaxConexiones reaches the listener: with a cap of 2, newcomers
// close the oldest half heads.
TEST(ServerTest, MaxConexionesLowersTheCap) {
  TServidorPrueba s;
  s.servidor().Detener();
  s.config().MaxConexiones = 2;
  ASSERT_TRUE(s.servidor().Iniciar()) << s.servidor().UltimoError();
  std::vector<TConexion> medias;
  for (int i = 0; i < 4; ++i) {
    medias.emplace_back(s.puerto());
    medias.back().Enviar("POST /proxy HTTP/1.1\r\nHost: x\r\n");
  }
  for (int i = 0; i < 2; ++i) {
    bool cerrada = false;
    EXPECT_EQ(medias[i].LeerHastaCierre(10000, &cerrada), "") << i;
    EXPECT_TRUE(cerrada) << i;
  }
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
  EXPECT_NE(s.TextoLog().find("Tope de 2 conexiones"), std::string::npos);
}

// Slow or silent peers are dropped on their deadlines while others are
// served. Takes about 30 s: the head deadline.
TEST(ServerTest, SilentSlowAndNonReadingPeersAreDropped) {
  TServidorPrueba s;
  const std::string t = s.Token();
  const auto t0 = Reloj::now();
  TConexion silencioso(s.puerto());
  TConexion lento(s.puerto());
  // A peer that asks for a large answer and never reads it.
  s.Proxy(R"({"action":"nonquery","token":")" + t +
          R"J(","queries":[{"Query":"CREATE TABLE g(x TEXT)"}]})J");
  s.Proxy(
      R"({"action":"nonquery","token":")" + t +
      R"(","queries":[{"Query":"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 20000) INSERT INTO g SELECT printf('%0500d', i) FROM n"}]})");
  const std::string grande =
      R"({"action":"query","token":")" + t + R"(","queries":[{"Query":"SELECT x FROM g"}]})";
  TConexion sordo(s.puerto(), 4096);
  ASSERT_TRUE(sordo.conectada());
  sordo.Enviar("POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: " +
               std::to_string(grande.size()) + "\r\n\r\n" + grande);

  auto goteo = std::async(std::launch::async, [&] {
    const char* texto = "POST /proxy HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; texto[i] && Reloj::now() - t0 < std::chrono::seconds(45); ++i) {
      if (!lento.Enviar(std::string(1, texto[i]))) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  // Others are served meanwhile.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  EXPECT_EQ(silencioso.LeerHastaCierre(40000), "");
  const auto cierre = Reloj::now() - t0;
  EXPECT_GE(cierre, std::chrono::seconds(25));
  EXPECT_LT(cierre, std::chrono::seconds(40));
  // The dripping thread ends once the server has closed its connection;
  // only then is that connection read here (one socket, one thread).
  goteo.wait();
  EXPECT_EQ(lento.LeerHastaCierre(15000), "");
  // The non-reading peer was cut off by the write deadline: what it can
  // still read is only part of the answer (about 10 MB).
  while (Reloj::now() - t0 < std::chrono::seconds(38)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const std::string recibido = sordo.LeerHastaCierre(3000);
  EXPECT_LT(recibido.size(), 20000u * 500u);
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
}

// Anyone on the network can log in with the password every copy ships with.
TEST(ServerTest, WeakPasswordIsWarnedAtStart) {
  const std::string aviso = "AVISO: la clave remota ([seguridad] Pass) sigue siendo la de fábrica";
  {
    TServidorPrueba s;  // the built-in password
    EXPECT_EQ(Cuenta(s.TextoLog(), aviso), 1u) << s.TextoLog();
    // A strong password set while running brings no warning; an empty one does.
    TConfiguracion c(s.ini());
    c.Cargar();
    c.Pass = "una clave de verdad";
    c.Guardar();
    s.SaltarEsperaRelectura();
    s.Proxy(R"({"action":"ping"})");
    c.Pass = "";
    c.Guardar();
    s.SaltarEsperaRelectura();
    s.Proxy(R"({"action":"ping"})");
    const std::string log = s.TextoLog();
    EXPECT_EQ(Cuenta(log, "AVISO: la clave remota"), 2u) << log;
    EXPECT_EQ(Cuenta(log, "AVISO: la clave remota ([seguridad] Pass) está vacía"), 1u) << log;
  }
  TempDir dir("orvan-clave");
  CrearBaseDemo(dir.file("kardex.db"), false);
  TConfiguracion config(dir.file("orvanserver.ini"));
  config.BaseDatos = dir.file("kardex.db");
  config.Puerto = PuertoEfimero();
  config.Pass = "una clave de verdad";
  TomarLogPendiente();
  TKardexServer servidor(config);
  ASSERT_TRUE(servidor.Iniciar()) << servidor.UltimoError();
  EXPECT_EQ(TomarLogPendiente().find("AVISO"), std::string::npos);
}

// A free query of an MCP client that went away stopped only when it ended
// by itself (minutes, or never); now the client's going stops it.
TEST(ServerTest, McpQueryStopsWhenItsClientLeaves) {
  TServidorPrueba s;
  {
    std::ofstream ini(s.ini(), std::ios::app);
    ini << "\n[mcp]\nLimiteSegundos=3600\n";
  }
  s.config().McpActivo = true;
  s.config().Guardar();  // keeps LimiteSegundos: the window never writes it
  for (int i = 0; i < 50 && Post(s.puerto(), "/mcp", R"({"id":1,"method":"ping"})").status != 200;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string cuerpo =
      R"J({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"consultar_sql",)J"
      R"J("arguments":{"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c )J"
      R"J(WHERE x < 30000000000) SELECT max(x) AS m FROM c"}}})J";
  const std::string antes = s.TextoLog();
  {
    TConexion c(s.puerto());
    ASSERT_TRUE(
        c.Enviar("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                 "application/json\r\nContent-Length: " +
                 std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }  // the client hangs up
  // The request ends (its "MCP ..." line) soon after, not when the query would.
  bool terminada = false;
  for (int i = 0; i < 200 && !terminada; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminada = Cuenta(s.TextoLog(), "MCP 200 desde 127.0.0.1") > Cuenta(antes, "MCP 200 desde");
  }
  EXPECT_TRUE(terminada);
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
}

}  // namespace

}  // namespace orvan
