// The listener's limits over real sockets, with short limits where the
// production ones would take minutes: the connection cap and who gets
// closed or refused at it, the body budget counted by bytes received and
// shared between addresses, the budget of unsent answers, the pace rule
// for slow bodies, and the reuse and end of connection threads.
#include "http/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "support/cliente_http.h"
#include "support/conexion.h"

namespace orvan {

namespace {

using namespace std::chrono_literals;

const std::string kMuchasConexiones = R"({"error":"Servidor ocupado: demasiadas conexiones"})";
const std::string kCuerposGrandes =
    R"({"error":"Servidor ocupado: demasiados cuerpos grandes en curso"})";
const std::string kRespuestasGrandes =
    R"({"error":"Servidor ocupado: demasiadas respuestas grandes sin enviar"})";
const std::string kMediaCabeza = "POST /proxy HTTP/1.1\r\nHost: x\r\n";

// A listener on an ephemeral port, run on a thread of its own. POST /espera
// holds its answer until Soltar (at most 30 s); POST /grande answers as many
// bytes as its body says; anything else answers at once with the size of
// the body it got.
class TEscucha {
 public:
  explicit TEscucha(TLimitesEscucha limites)
      : http_(
            0, [this](const TPeticion& p, TRespuesta& r) { Atender(p, r); }, limites) {
    hilo_ = std::thread([this] {
      try {
        http_.Activar();
      } catch (const std::exception&) {
      }
    });
    for (int i = 0; i < 250 && !http_.Activo(); ++i) std::this_thread::sleep_for(20ms);
  }
  ~TEscucha() {
    Soltar();
    http_.Desactivar();
    hilo_.join();
  }

  uint16_t puerto() const { return http_.Puerto(); }
  TServidorHTTP& http() { return http_; }

  // Waits (at most 10 s) until `n` requests are held in /espera.
  bool EsperarRetenidas(int n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, 10s, [&] { return retenidas_ >= n; });
  }
  void Soltar() {
    std::scoped_lock lk(mu_);
    soltar_ = true;
    cv_.notify_all();
  }

 private:
  void Atender(const TPeticion& p, TRespuesta& r) {
    if (p.url == "/grande") {
      return Responder(r, 200, "text/plain", std::string(std::stoull(p.cuerpo), 'a'));
    }
    if (p.url == "/espera") {
      std::unique_lock lk(mu_);
      ++retenidas_;
      cv_.notify_all();
      cv_.wait_for(lk, 30s, [&] { return soltar_; });
    }
    ResponderJson(r, 200, "{\"bytes\":" + std::to_string(p.cuerpo.size()) + "}");
  }

  std::mutex mu_;
  std::condition_variable cv_;
  int retenidas_ = 0;    // guarded by mu_
  bool soltar_ = false;  // guarded by mu_
  TServidorHTTP http_;
  std::thread hilo_;
};

TLimitesEscucha ConTope(int tope) {
  TLimitesEscucha l;
  l.maxConexiones = tope;
  return l;
}

std::string Peticion(const std::string& ruta, const std::string& cuerpo) {
  return "POST " + ruta +
         " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" +
         cuerpo;
}

std::string Trozo(size_t n) {
  char tam[32];
  std::snprintf(tam, sizeof tam, "%zx\r\n", n);
  return tam + std::string(n, 'a') + "\r\n";
}

const std::string kCabezaTroceada =
    "POST /proxy HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";

// A request held in /espera until Soltar, sent on a thread of its own.
std::future<TRespuestaHttp> Retenida(TEscucha& e) {
  return std::async(std::launch::async,
                    [&e] { return EnviarCrudo(e.puerto(), Peticion("/espera", "x"), 40000); });
}

// Polls `cumplida` (bounded: 10 s).
template <class Condicion>
bool Llega(Condicion cumplida) {
  for (int i = 0; i < 500; ++i) {
    if (cumplida()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return cumplida();
}

// Until the listener handles at most, or at least, `n` connections.
bool BajaA(TServidorHTTP& http, int n) {
  return Llega([&] { return http.Conexiones() <= n; });
}
bool SubeA(TServidorHTTP& http, int n) {
  return Llega([&] { return http.Conexiones() >= n; });
}

TEST(ListenerTest, ConnectionCapFromTheDescriptorLimit) {
  struct Caso {
    uint64_t descriptores;
    int maximo;
    int tope;
  } casos[] = {
      {0, 0, 1024},                                   // no limit known: the ceiling
      {0, 10, 10},                                    // the setting lowers it
      {1024, 0, 105},                                 // Linux's usual soft limit
      {256, 0, 21},     {256, 100, 21},               // the setting cannot raise it
      {20000, 0, 1024}, {20000, 50, 50}, {64, 0, 1},  // never below one
      {10, -5, 1},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TopeConexiones(c.descriptores, c.maximo), c.tope)
        << c.descriptores << " descriptores, maximo " << c.maximo;
  }
}

TEST(ListenerTest, HalfHeadFloodClosesTheOldestAndOthersAreServed) {
  TEscucha e(ConTope(8));
  ASSERT_NE(e.puerto(), 0);
  EXPECT_EQ(e.http().Tope(), 8);
  std::vector<TConexion> inundacion;
  for (int i = 0; i < 40; ++i) {
    inundacion.emplace_back(e.puerto());
    ASSERT_TRUE(inundacion.back().Enviar(kMediaCabeza)) << i;
    if (i % 10 == 9) {
      auto r = Post(e.puerto(), "/proxy", R"({"action":"ping"})");
      EXPECT_EQ(r.status, 200) << "durante la inundación, tras " << i + 1;
    }
  }
  // At most the cap of them stays open, the newest: every older one was
  // closed by the server without an answer.
  for (int i = 0; i < 32; ++i) {
    bool cerrada = false;
    EXPECT_EQ(inundacion[i].LeerHastaCierre(10000, &cerrada), "") << i;
    EXPECT_TRUE(cerrada) << i;
  }
  bool cerrada = true;
  inundacion.back().LeerHastaCierre(200, &cerrada);
  EXPECT_FALSE(cerrada) << "the newest half head is still waited for";
  EXPECT_TRUE(BajaA(e.http(), 8));

  inundacion.clear();
  EXPECT_TRUE(BajaA(e.http(), 0));
  EXPECT_EQ(Post(e.puerto(), "/proxy", R"({"action":"ping"})").status, 200);
}

TEST(ListenerTest, BusyOnlyWhenEveryConnectionHasItsRequest) {
  TEscucha e(ConTope(3));
  ASSERT_NE(e.puerto(), 0);
  auto a = Retenida(e);
  auto b = Retenida(e);
  ASSERT_TRUE(e.EsperarRetenidas(2));
  // Two requests in the handler and one half head fill the cap: a newcomer
  // takes the half head's place.
  TConexion media(e.puerto());
  media.Enviar(kMediaCabeza);
  ASSERT_TRUE(SubeA(e.http(), 3));
  EXPECT_EQ(Post(e.puerto(), "/proxy", "{}").status, 200);
  bool cerrada = false;
  EXPECT_EQ(media.LeerHastaCierre(10000, &cerrada), "");
  EXPECT_TRUE(cerrada);

  // Three requests in the handler: nothing to close, the newcomer gets 503.
  ASSERT_TRUE(BajaA(e.http(), 2));
  auto c = Retenida(e);
  ASSERT_TRUE(e.EsperarRetenidas(3));
  auto ocupado = Post(e.puerto(), "/proxy", "{}");
  EXPECT_EQ(ocupado.status, 503);
  EXPECT_EQ(ocupado.cuerpo, kMuchasConexiones);
  EXPECT_EQ(ocupado.Cabecera("Connection"), "close");

  e.Soltar();
  for (auto* f : {&a, &b, &c}) EXPECT_EQ(f->get().status, 200);
  // Answered connections are still closing for a moment, counted at the cap.
  ASSERT_TRUE(BajaA(e.http(), 0));
  EXPECT_EQ(Post(e.puerto(), "/proxy", "{}").status, 200);
}

TEST(ListenerTest, BodyBytesReceivedCountAgainstTheBudget) {
  constexpr size_t kPresupuesto = 1 << 20;
  TLimitesEscucha l;
  l.presupuestoCuerpos = kPresupuesto;
  l.umbralCuerpos = 64 * 1024;  // every body below is over it
  TEscucha e(l);
  ASSERT_NE(e.puerto(), 0);

  // A declared length larger than the budget is refused before its body.
  auto r = EnviarCrudo(e.puerto(),
                       "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                           std::to_string(2 * kPresupuesto) + "\r\n\r\n",
                       10000);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.cuerpo, kCuerposGrandes);

  // Declared lengths alone hold nothing: two peers that announce the whole
  // budget and send nothing leave room for a real body.
  {
    const std::string anuncio =
        "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kPresupuesto) +
        "\r\n\r\n";
    TConexion p1(e.puerto()), p2(e.puerto());
    p1.Enviar(anuncio);
    p2.Enviar(anuncio);
    std::this_thread::sleep_for(200ms);
    r = EnviarCrudo(e.puerto(), Peticion("/proxy", std::string(600 * 1024, 'a')), 10000);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.cuerpo, "{\"bytes\":614400}");
  }

  // A chunked body declares nothing: it is stopped when what it sent runs
  // past the budget.
  {
    TConexion t(e.puerto());
    std::string datos = kCabezaTroceada;
    for (size_t n = 0; n < kPresupuesto + 128 * 1024; n += 64 * 1024) datos += Trozo(64 * 1024);
    t.Enviar(datos);
    const std::string respuesta = t.LeerHastaCierre(10000);
    EXPECT_EQ(respuesta.rfind("HTTP/1.1 503", 0), 0u) << respuesta.substr(0, 100);
    EXPECT_NE(respuesta.find(kCuerposGrandes), std::string::npos);
  }

  // Two chunked bodies of 600 KiB held open share the budget: whichever
  // runs past it gets 503, the other goes on and is served in full.
  TConexion a(e.puerto()), b(e.puerto());
  a.Enviar(kCabezaTroceada);
  b.Enviar(kCabezaTroceada);
  for (int i = 0; i < 10; ++i) {
    a.Enviar(Trozo(60 * 1024));
    b.Enviar(Trozo(60 * 1024));
  }
  const std::string ra = a.LeerHastaCierre(3000), rb = b.LeerHastaCierre(3000);
  const bool aFuera = ra.rfind("HTTP/1.1 503", 0) == 0;
  const bool bFuera = rb.rfind("HTTP/1.1 503", 0) == 0;
  EXPECT_NE(aFuera, bFuera) << "a: " << ra.substr(0, 40) << " b: " << rb.substr(0, 40);
  TConexion& sigue = aFuera ? b : a;
  EXPECT_EQ(aFuera ? rb : ra, "");
  sigue.Enviar("0\r\n\r\n");
  const std::string fin = sigue.LeerHastaCierre(10000);
  EXPECT_EQ(fin.rfind("HTTP/1.1 200", 0), 0u) << fin.substr(0, 100);
  EXPECT_NE(fin.find("{\"bytes\":614400}"), std::string::npos);

  // Everything given back: a body of most of the budget passes.
  r = EnviarCrudo(e.puerto(), Peticion("/proxy", std::string(900 * 1024, 'a')), 10000);
  EXPECT_EQ(r.status, 200);
}

// The pace rule with a short grace and window and a low rate: a body that
// keeps coming but too slowly is closed without an answer long before it
// would have ended, also when it started fast; one at a good pace is served
// even after the grace.
TEST(ListenerTest, SlowBodiesAreClosedOnTheirRateOverEachWindow) {
  TLimitesEscucha l;
  l.plazoGracia = 300ms;
  l.ventanaRitmo = 1s;
  l.bytesPorSegundo = 4000;
  TEscucha e(l);
  ASSERT_NE(e.puerto(), 0);

  struct Caso {
    const char* nombre;
    bool troceado;
    size_t primero;  // sent at once before the paced part
    size_t porEnvio;
    int envios;
    std::chrono::milliseconds pausa;
    bool servido;
  } casos[] = {
      // 200 bytes a second: 50 s for the whole body.
      {"lento", false, 0, 10, 1000, 50ms, false},
      {"lento troceado", true, 0, 10, 1000, 50ms, false},
      // 100 KB at once would pay for 25 s at the average rate; then 200
      // bytes a second.
      {"rápido y luego a gotas", false, 100000, 10, 100, 50ms, false},
      {"rápido y luego a gotas troceado", true, 100000, 10, 100, 50ms, false},
      // About 80 KB a second, for half a second.
      {"a buen ritmo", false, 0, 2000, 20, 25ms, true},
      {"a buen ritmo troceado", true, 0, 2000, 20, 25ms, true},
  };
  for (const auto& c : casos) {
    TConexion s(e.puerto());
    const size_t total = c.primero + c.porEnvio * static_cast<size_t>(c.envios);
    s.Enviar(c.troceado ? kCabezaTroceada
                        : "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(total) + "\r\n\r\n");
    if (c.primero) s.Enviar(c.troceado ? Trozo(c.primero) : std::string(c.primero, 'a'));
    bool cerrada = false;
    std::string recibido;
    for (int i = 0; i < c.envios && !cerrada; ++i) {
      if (!s.Enviar(c.troceado ? Trozo(c.porEnvio) : std::string(c.porEnvio, 'a'))) break;
      recibido += s.LeerHastaCierre(static_cast<int>(c.pausa.count()), &cerrada);
    }
    if (c.servido) {
      if (c.troceado) s.Enviar("0\r\n\r\n");
      if (!cerrada) recibido += s.LeerHastaCierre(10000, &cerrada);
      EXPECT_EQ(recibido.rfind("HTTP/1.1 200", 0), 0u) << c.nombre << ": " << recibido;
      EXPECT_NE(recibido.find("{\"bytes\":" + std::to_string(total) + "}"), std::string::npos)
          << c.nombre;
    } else {
      if (!cerrada) recibido += s.LeerHastaCierre(5000, &cerrada);
      EXPECT_TRUE(cerrada) << c.nombre;
      EXPECT_EQ(recibido, "") << c.nombre;
    }
  }
  EXPECT_EQ(Post(e.puerto(), "/proxy", "{}").status, 200);
}

// At the cap, the connection closed to make room comes from the address
// holding the most connections, not merely the oldest one.
TEST(ListenerTest, AtTheCapTheAddressWithMostConnectionsGivesOneUp) {
  TEscucha e(ConTope(4));
  ASSERT_NE(e.puerto(), 0);
  TConexion otra(e.puerto(), 0, "127.0.0.2");
  ASSERT_TRUE(otra.conectada());
  otra.Enviar(kMediaCabeza);
  ASSERT_TRUE(SubeA(e.http(), 1));
  std::vector<TConexion> medias;
  for (int i = 0; i < 3; ++i) {
    medias.emplace_back(e.puerto());
    medias.back().Enviar(kMediaCabeza);
    ASSERT_TRUE(SubeA(e.http(), 2 + i));
  }
  EXPECT_EQ(EnviarCrudoDesde("127.0.0.3", e.puerto(), Peticion("/proxy", "{}")).status, 200);
  bool cerrada = false;
  EXPECT_EQ(medias[0].LeerHastaCierre(10000, &cerrada), "");
  EXPECT_TRUE(cerrada) << "the oldest of the address with three";
  for (auto* viva : {&otra, &medias[1], &medias[2]}) {
    viva->LeerHastaCierre(200, &cerrada);
    EXPECT_FALSE(cerrada);
  }
}

// Complete heads with a trickling body, many more than the cap, all from
// one address: others are still answered, because the flood's own address
// gives up a connection each time, and the requests of that address being
// served are never the ones closed.
TEST(ListenerTest, TricklingBodiesFromOneAddressLeaveRoomForOthers) {
  TEscucha e(ConTope(8));
  ASSERT_NE(e.puerto(), 0);
  auto a = Retenida(e);
  auto b = Retenida(e);
  ASSERT_TRUE(e.EsperarRetenidas(2));
  std::vector<TConexion> goteo;
  int respondidos = 0;
  for (int i = 0; i < 40; ++i) {
    goteo.emplace_back(e.puerto());
    goteo.back().Enviar("POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\na");
    if (i % 5 == 4) {
      const auto r = EnviarCrudoDesde("127.0.0.2", e.puerto(), Peticion("/proxy", "{}"));
      EXPECT_EQ(r.status, 200) << "tras " << i + 1 << ": " << r.cuerpo;
      respondidos += r.status == 200;
    }
  }
  EXPECT_EQ(respondidos, 8);
  bool cerrada = false;
  EXPECT_EQ(goteo.front().LeerHastaCierre(10000, &cerrada), "");
  EXPECT_TRUE(cerrada) << "the oldest trickling body made room";
  e.Soltar();
  EXPECT_EQ(a.get().status, 200);
  EXPECT_EQ(b.get().status, 200);
}

// Bodies up to the threshold never draw from the budget; while one address
// holds more than its share, another address's body takes the room of that
// address's newest body, which gets the budget's 503; the same address gets
// no such room.
TEST(ListenerTest, BodyBudgetIsSharedBetweenAddresses) {
  TLimitesEscucha l;
  l.presupuestoCuerpos = 1 << 20;
  l.limiteCuerpo = 512 * 1024;  // the share: half the budget
  l.umbralCuerpos = 64 * 1024;
  TEscucha e(l);
  ASSERT_NE(e.puerto(), 0);
  const std::string cabeza =
      "POST /proxy HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(l.limiteCuerpo) +
      "\r\n\r\n";
  constexpr size_t kEnviado = 520000;
  TConexion vieja(e.puerto()), nueva(e.puerto());
  vieja.Enviar(cabeza + std::string(kEnviado, 'a'));
  ASSERT_TRUE(Llega([&] { return e.http().BytesCuerpos() == kEnviado; }));
  nueva.Enviar(cabeza + std::string(kEnviado, 'a'));
  ASSERT_TRUE(Llega([&] { return e.http().BytesCuerpos() == 2 * kEnviado; }));

  struct Caso {
    const char* nombre;
    const char* origen;
    size_t bytes;
    int status;
  } casos[] = {
      {"small body, full budget", "127.0.0.1", 10 * 1024, 200},
      {"large body, same address", "127.0.0.1", 100 * 1024, 503},
      {"large body, another address", "127.0.0.2", 200 * 1024, 200},
  };
  for (const auto& c : casos) {
    const auto r = EnviarCrudoDesde(c.origen, e.puerto(),
                                    Peticion("/proxy", std::string(c.bytes, 'a')), 10000);
    EXPECT_EQ(r.status, c.status) << c.nombre;
    EXPECT_EQ(r.cuerpo,
              c.status == 200 ? "{\"bytes\":" + std::to_string(c.bytes) + "}" : kCuerposGrandes)
        << c.nombre;
  }
  const std::string cortada = nueva.LeerHastaCierre(10000);
  EXPECT_EQ(cortada.rfind("HTTP/1.1 503", 0), 0u) << cortada.substr(0, 100);
  EXPECT_NE(cortada.find(kCuerposGrandes), std::string::npos);
  vieja.Enviar(std::string(l.limiteCuerpo - kEnviado, 'a'));
  const std::string servida = vieja.LeerHastaCierre(10000);
  EXPECT_EQ(servida.rfind("HTTP/1.1 200", 0), 0u) << servida.substr(0, 100);
  EXPECT_NE(servida.find("{\"bytes\":" + std::to_string(l.limiteCuerpo) + "}"), std::string::npos);
  EXPECT_TRUE(Llega([&] { return e.http().BytesCuerpos() == 0; }));
}

// Peers that never read large answers hold at most their address's share
// of the budget of unsent answers: beyond it a new large answer gets 503
// and a log line. Others are served, small answers always, and a lone
// answer larger than the share still goes out whole.
TEST(ListenerTest, UnreadAnswersHoldAtMostTheirShare) {
  constexpr uint64_t kGrande = 12 << 20;  // well over what the kernel buffers
  TLimitesEscucha l;
  l.presupuestoRespuestas = 4 * kGrande;  // the share: two of them
  TEscucha e(l);
  ASSERT_NE(e.puerto(), 0);
  TomarLogPendiente();
  const std::string pide = Peticion("/grande", std::to_string(kGrande));
  // Peers that read nothing, so the answers stay unsent.
  std::vector<TConexion> sordas;
  auto sorda = [&](const char* origen) {
    sordas.emplace_back(e.puerto(), 4096, origen);
    sordas.back().Enviar(pide);
  };
  sorda("127.0.0.1");
  ASSERT_TRUE(Llega([&] { return e.http().BytesRespuestas() == kGrande; }));
  sorda("127.0.0.1");
  ASSERT_TRUE(Llega([&] { return e.http().BytesRespuestas() == 2 * kGrande; }));
  auto r = EnviarCrudo(e.puerto(), pide, 10000);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.cuerpo.substr(0, 100), kRespuestasGrandes);
  EXPECT_EQ(EnviarCrudo(e.puerto(), Peticion("/proxy", "{}")).status, 200);
  EXPECT_NE(TomarLogPendiente().find("Presupuesto de respuestas sin enviar: 503 a 127.0.0.1"),
            std::string::npos);

  sorda("127.0.0.2");
  ASSERT_TRUE(Llega([&] { return e.http().BytesRespuestas() == 3 * kGrande; }));
  r = EnviarCrudoDesde("127.0.0.2", e.puerto(), Peticion("/grande", "1000000"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo.size(), 1000000u);

  const std::string leida = sordas[0].LeerHastaCierre(10000);
  EXPECT_EQ(leida.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_GT(leida.size(), kGrande);
  sordas.clear();
  ASSERT_TRUE(Llega([&] { return e.http().BytesRespuestas() == 0; }));
  r = EnviarCrudo(e.puerto(), Peticion("/grande", std::to_string(3 * kGrande)), 10000);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo.size(), 3 * kGrande);
}

// One connection after another is served by the same few threads.
TEST(ListenerTest, SequentialConnectionsReuseTheirThreads) {
  TEscucha e(TLimitesEscucha{});
  ASSERT_NE(e.puerto(), 0);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(Post(e.puerto(), "/proxy", "{}").status, 200) << i;
  }
  EXPECT_LE(e.http().HilosCreados(), 20u);
}

// A burst leaves idle threads behind: past their idle time all but a few
// end, the rest still serve, and the stop ends and joins every one.
TEST(ListenerTest, IdleThreadsEndAfterTheirIdleTimeAndAtTheStop) {
  TLimitesEscucha l;
  l.plazoOcioso = 200ms;
  TEscucha e(l);
  ASSERT_NE(e.puerto(), 0);
  constexpr int kRafaga = 12;
  std::vector<std::future<TRespuestaHttp>> retenidas;
  for (int i = 0; i < kRafaga; ++i) {
    retenidas.push_back(Retenida(e));
  }
  ASSERT_TRUE(e.EsperarRetenidas(kRafaga));
  ASSERT_GE(e.http().Hilos(), kRafaga);
  e.Soltar();
  for (auto& f : retenidas) EXPECT_EQ(f.get().status, 200);

  EXPECT_TRUE(Llega([&] { return e.http().Hilos() <= kRafaga / 2; })) << e.http().Hilos();
  EXPECT_EQ(Post(e.puerto(), "/proxy", "{}").status, 200);
  ASSERT_TRUE(BajaA(e.http(), 0));

  e.http().Desactivar();
  EXPECT_EQ(e.http().Hilos(), 0);
  EXPECT_EQ(e.http().Conexiones(), 0);
}

}  // namespace

}  // namespace orvan
