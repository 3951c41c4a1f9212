// Boost.Beast lives in this translation unit only: it costs ~15 s to compile.
#include "http/listener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "foundation/cadenas.h"
#include "foundation/json_text.h"
#include "foundation/log.h"
#include "platform/platform.h"

namespace orvan {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Reloj = std::chrono::steady_clock;

namespace {

constexpr uint32_t kLimiteCabecera = 32 * 1024;
constexpr int kColaEscucha = 30;
// What one connection may hold open: its socket, the epoll, eventfd and
// timerfd of its thread's io_context, and the database files its request
// opens. Idle threads keep their io_context, but there are never more
// threads than connections were open at once, plus one.
constexpr uint64_t kDescriptoresPorConexion = 8;
// Kept for the rest of the program: standard streams, the log, the listener
// and its io_context, backups, downloads, the ini file.
constexpr uint64_t kDescriptoresReservados = 64;
// Far more than an office needs, and a bound on threads where descriptors
// are plentiful.
constexpr int kTopeMaximo = 1024;
// Idle connection threads kept whatever their idle time, so the next few
// connections of a quiet office find one ready.
constexpr size_t kHilosRetenidos = 4;
constexpr auto kPausaTrasFallo = std::chrono::milliseconds(100);
constexpr auto kPausaLleno = std::chrono::milliseconds(20);
constexpr uint64_t kAvisoCadaMs = 60000;

constexpr char kMuchasConexiones[] = "Servidor ocupado: demasiadas conexiones";
constexpr char kCuerposGrandes[] = "Servidor ocupado: demasiados cuerpos grandes en curso";
constexpr char kRespuestasGrandes[] = "Servidor ocupado: demasiadas respuestas grandes sin enviar";

// Connections that may exist beyond the cap for a moment: those being
// closed to make room and those being refused with 503.
int Holgura(int tope) { return std::max(2, tope / 8); }

bool EsperaContinuar(std::string_view v) {
  return beast::iequals(RecortarVista(v), "100-continue");
}

// An error of the listening socket itself (closed, not listening): no
// later accept can succeed. Anything else (out of descriptors, memory or
// buffers, a peer that reset before it was accepted) passes.
bool ErrorDeEscucha(const beast::error_code& ec) {
  return ec == net::error::bad_descriptor || ec == net::error::not_socket ||
         ec == net::error::invalid_argument || ec == net::error::fault;
}

// Logs `texto` unless a line of the same kind (one `ultimo` stamp per kind)
// went out less than a minute ago: a flood must not flood the log too. Any
// thread: the stamp is claimed before the line is written.
void Avisar(std::atomic<uint64_t>& ultimo, const std::string& texto) {
  uint64_t antes = ultimo.load();
  const uint64_t ahora = std::max<uint64_t>(plataforma::TickMs(), 1);
  if (antes != 0 && ahora - antes < kAvisoCadaMs) return;
  if (!ultimo.compare_exchange_strong(antes, ahora)) return;
  EscribirLog(texto);
}

// Where a connection stands, for the accept thread choosing one to close at
// the cap: only one still reading its request may be closed. The step to
// kServida and the close are both a compare-and-swap, so a request that has
// started being served is never closed under it.
enum class TFase { kCabeza, kCuerpo, kServida, kDesalojada };

std::string DireccionRemota(const tcp::socket& s) {
  beast::error_code ec;
  auto remoto = s.remote_endpoint(ec);
  return ec ? std::string() : remoto.address().to_string();
}

// One accepted connection, served on its thread's io_context, so every read
// and write can run under a deadline while the thread otherwise works
// synchronously.
struct TConexion {
  TConexion(std::shared_ptr<net::io_context> c, tcp::socket s, const TLimitesEscucha& l)
      : ioc(std::move(c)),
        stream(std::move(s)),
        espera(*ioc),
        limites(l),
        direccion(DireccionRemota(stream.socket())) {}
  std::shared_ptr<net::io_context> ioc;
  beast::tcp_stream stream;
  net::steady_timer espera;  // holds a delayed answer; cancelled by a stop
  const TLimitesEscucha& limites;
  const std::string direccion;  // the peer's address; empty when unknown
  // Set before the connection's thread starts.
  uint64_t orden = 0;
  bool rechazada = false;  // over the cap with no room to make: answer 503
  // Read by the accept thread to pick a connection to close.
  std::atomic<TFase> fase{TFase::kCabeza};
  std::atomic<uint64_t> recibidos{0};  // body bytes so far
};

// Moves a connection still reading its request to kServida; false when the
// accept thread closed it first (it then goes without an answer).
bool Servida(TConexion& c) {
  TFase f = c.fase.load();
  while (f == TFase::kCabeza || f == TFase::kCuerpo) {
    if (c.fase.compare_exchange_weak(f, TFase::kServida)) return true;
  }
  return f == TFase::kServida;
}

// Runs `tarea` on the connection's own io_context, the only place its
// socket may be touched from another thread.
template <class Tarea>
void EnSuHilo(const std::shared_ptr<TConexion>& c, Tarea tarea) {
  // Weak: a handler left queued in a connection's own io_context must not
  // keep that connection (and so the io_context) alive.
  net::post(*c->ioc, [debil = std::weak_ptr<TConexion>(c), tarea = std::move(tarea)] {
    if (auto c = debil.lock()) tarea(*c);
  });
}

// Shuts a connection down from another thread.
void CerrarDesdeFuera(const std::shared_ptr<TConexion>& c) {
  EnSuHilo(c, [](TConexion& c) {
    beast::error_code ec;
    c.stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    c.stream.cancel();
    c.espera.cancel();
  });
}

// Ends the read a connection waits in, from another thread; the connection
// itself decides what follows.
void InterrumpirDesdeFuera(const std::shared_ptr<TConexion>& c) {
  EnSuHilo(c, [](TConexion& c) { c.stream.cancel(); });
}

// Logs why a body or answer of `bytes` from `cupo`'s address gets 503: its
// draw was cut for another address, or `p` had no room (one line a minute
// at most of each kind, on the stamps given).
void AvisarRechazo(const char* que, const TPresupuesto& p, const TCupo& cupo, uint64_t bytes,
                   std::atomic<uint64_t>& avisoCorte, std::atomic<uint64_t>& avisoRechazo) {
  const std::string cabeza = std::string("Presupuesto de ") + que + ": 503 a " + cupo.Direccion() +
                             " por " + std::to_string(bytes) + " bytes";
  if (cupo.Cortado()) {
    return Avisar(avisoCorte,
                  cabeza + "; su dirección pasaba de su parte y otra dirección necesitaba sitio");
  }
  Avisar(avisoRechazo, cabeza + " (en uso " + std::to_string(p.Usado()) + " de " +
                           std::to_string(p.Total()) + ", " +
                           std::to_string(p.DeDireccion(cupo.Direccion())) + " de esa dirección)");
}

// One connection thread and its io_context, reused connection after
// connection. The listener owns it until its thread has been joined; the
// accept handler holds it too, so the io_context a socket is being accepted
// into outlives that accept whatever the thread does meanwhile.
struct TObrero : std::enable_shared_from_this<TObrero> {
  TObrero() : ioc(std::make_shared<net::io_context>(1)) {}
  const std::shared_ptr<net::io_context> ioc;
  std::thread hilo;            // set once under mu; joined by whoever takes it out of the list
  std::condition_variable cv;  // a connection handed over, or the stop
  // Guarded by TServidorHTTP::Impl::mu.
  std::shared_ptr<TConexion> conexion;  // handed over, not yet taken
  bool ocioso = false;                  // in the idle list
  Reloj::time_point hasta;              // while idle: the end of its idle time
  bool terminar = false;                // the listener stops
  bool acabado = false;                 // the thread has left its loop: join it
};

struct TResultado {
  beast::error_code ec = net::error::operation_aborted;
  size_t bytes = 0;
};

// While the handler runs nobody reads the socket: a peek without blocking
// tells whether the peer has closed (end of stream) or reset it.
bool PeerSeFue(TConexion& c) {
  auto& s = c.stream.socket();
  beast::error_code ec;
  s.non_blocking(true, ec);
  if (ec) return false;
  char byte;
  s.receive(net::buffer(&byte, 1), tcp::socket::message_peek, ec);
  beast::error_code ignorado;
  s.non_blocking(false, ignorado);
  return ec && ec != net::error::would_block && ec != net::error::try_again &&
         ec != net::error::interrupted;
}

// Holds the answer `retraso` on the connection's own timer (the thread runs
// the connection's io_context meanwhile, so a stop cancels the wait).
void Retener(TConexion& c, std::chrono::milliseconds retraso) {
  if (retraso <= std::chrono::milliseconds(0)) return;
  c.espera.expires_after(retraso);
  c.espera.async_wait([](beast::error_code) {});
  c.ioc->restart();
  c.ioc->run();
}

// Starts one asynchronous operation and runs the connection's io_context
// until it completes or its deadline expires (beast::error::timeout).
template <class Inicio>
TResultado Correr(TConexion& c, Reloj::duration plazo, Inicio&& inicio) {
  TResultado r;
  c.stream.expires_after(plazo);
  inicio([&r](beast::error_code ec, std::size_t n) {
    r.ec = ec;
    r.bytes = n;
  });
  c.ioc->restart();
  c.ioc->run();
  return r;
}

template <class Cuerpo>
void Escribir(TConexion& c, http::response<Cuerpo>& res) {
  http::response_serializer<Cuerpo> sr{res};
  TRitmo ritmo(c.limites);
  while (!sr.is_done()) {
    const auto plazo = ritmo.Plazo(Reloj::now());
    if (plazo <= Reloj::duration::zero()) return;
    auto r = Correr(c, plazo, [&](auto h) { http::async_write_some(c.stream, sr, h); });
    if (r.ec) return;
    ritmo.Contar(r.bytes, Reloj::now());
  }
}

template <class Cuerpo>
void PonerCabeceras(http::response<Cuerpo>& res, const TRespuesta& r) {
  res.result(static_cast<unsigned>(r.status));
  if (!r.contentType.empty()) res.set(http::field::content_type, r.contentType);
  for (const auto& [nombre, valor] : r.cabeceras) res.insert(nombre, valor);
}

void EnviarTexto(TConexion& c, TRespuesta& r, bool cabeza) {
  if (cabeza) {
    // HEAD: the headers of the answer, no content.
    http::response<http::empty_body> res;
    PonerCabeceras(res, r);
    res.content_length(r.cuerpo.size());
    std::string().swap(r.cuerpo);  // not sent: not kept either
    Escribir(c, res);
    return;
  }
  http::response<http::string_body> res;
  PonerCabeceras(res, r);
  res.body() = std::move(r.cuerpo);
  res.prepare_payload();
  Escribir(c, res);
}

// The download body streams Beast's native file for this system: POSIX
// open(2) here, the Win32 file (which the Windows build selects) there. Both
// take the UTF-8 path as it is (Win32 converts it to UTF-16 for CreateFileW)
// and count sizes in 64 bits. Beast's stdio fallback, its default with
// mingw, would open through the ANSI code page and measure with a 32-bit
// ftell: no accented folders, nothing of 2 GiB or more.
using CuerpoArchivo = http::basic_file_body<beast::file>;
static_assert(!std::is_same_v<beast::file, beast::file_stdio>,
              "the download needs Beast's native file, not stdio");

void EnviarArchivo(TConexion& c, TRespuesta& r, bool cabeza) {
  http::response<CuerpoArchivo> res;
  beast::error_code ec;
  res.body().open(r.archivo.c_str(), beast::file_mode::scan, ec);
  if (ec) {
    TRespuesta error;
    ResponderJson(error, 500, ErrorJson(ec.message()));
    EnviarTexto(c, error, cabeza);
    return;
  }
  PonerCabeceras(res, r);
  const uint64_t tam = res.body().size();
  res.prepare_payload();
  if (cabeza) {
    http::response<http::empty_body> solo;
    PonerCabeceras(solo, r);
    solo.content_length(tam);
    Escribir(c, solo);
    return;
  }
  Escribir(c, res);
}

// An answer of the listener itself (limits, unparsable requests).
void EnviarError(TConexion& c, int status, std::string_view mensaje) {
  TRespuesta r;
  ResponderJson(r, status, ErrorJson(mensaje));
  EnviarTexto(c, r, false);
}

// After the answer: stop sending and let the peer read it before the socket
// goes away (closing with unread input would reset the connection).
void CerrarOrdenado(TConexion& c) {
  beast::error_code ec;
  c.stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return;
  char resto[4096];
  const auto limite = Reloj::now() + std::chrono::seconds(2);
  size_t total = 0;
  while (total < 256 * 1024 && Reloj::now() < limite) {
    auto r = Correr(c, std::chrono::seconds(1),
                    [&](auto h) { c.stream.async_read_some(net::buffer(resto), h); });
    if (r.ec) break;
    total += r.bytes;
  }
  c.stream.socket().close(ec);
}

// 503 for a request the listener has no room for; the peer may still be
// sending, so what it sent is read away before the close.
void Rechazar(TConexion& c, std::string_view mensaje) {
  EnviarError(c, 503, mensaje);
  CerrarOrdenado(c);
}

}  // namespace

int TopeConexiones(uint64_t limiteDescriptores, int maximo) {
  uint64_t tope = kTopeMaximo;
  if (limiteDescriptores > 0) {
    const uint64_t libres = limiteDescriptores > kDescriptoresReservados
                                ? limiteDescriptores - kDescriptoresReservados
                                : 0;
    // An eighth of what the descriptors allow stays for the holgura.
    tope = std::min<uint64_t>(tope, libres / kDescriptoresPorConexion * 7 / 8);
  }
  if (maximo > 0) tope = std::min<uint64_t>(tope, static_cast<uint64_t>(maximo));
  return std::max(1, static_cast<int>(tope));
}

struct TServidorHTTP::Impl {
  Impl(uint16_t p, Manejador m, TLimitesEscucha l)
      : puerto(p),
        manejador(std::move(m)),
        limites(l),
        presupuesto(l.presupuestoCuerpos, std::max(l.limiteCuerpo, l.presupuestoCuerpos / 2),
                    l.umbralCuerpos),
        respuestas(l.presupuestoRespuestas, l.presupuestoRespuestas / 2, l.umbralRespuestas),
        pausa(aceptaIoc) {}

  // The accept loop (accept thread only).
  void Aceptar();
  std::shared_ptr<TObrero> Reservar();
  void Continuar();
  void Recibida(const std::shared_ptr<TObrero>& w, beast::error_code ec, tcp::socket s);
  void Admitir(const std::shared_ptr<TObrero>& w, tcp::socket s);
  bool Desalojar(const std::string& llega);
  void FalloAceptar(const std::string& motivo);
  void Esperar(Reloj::duration pausa);
  void Fatal(const std::string& mensaje);

  // A connection thread.
  void Trabajar(TObrero& w);
  bool EsperarConexion(TObrero& w, std::unique_lock<std::mutex>& lk);
  bool Atender(const std::shared_ptr<TConexion>& c);
  void Servir(const std::shared_ptr<TConexion>& conexion);
  void Quitar(const TConexion& c);

  // Constant after construction.
  const uint16_t puerto;
  const Manejador manejador;
  const TLimitesEscucha limites;

  TPresupuesto presupuesto;  // bodies
  TPresupuesto respuestas;   // answers not yet sent
  // Accept thread only: the thread the pending accept is for. Declared before
  // aceptaIoc so that it outlives an accept destroyed with that io_context:
  // the operation destroys its handler before the socket it holds in the
  // thread's io_context.
  std::shared_ptr<TObrero> reservado;
  net::io_context aceptaIoc{1};
  std::unique_ptr<tcp::acceptor> aceptador;  // accept thread only
  net::steady_timer pausa;                   // accept thread only
  std::string errorEscucha;                  // accept thread only; ends Activar
  // Stamps of the log lines kept to one a minute.
  std::atomic<uint64_t> avisoAceptar{0};
  std::atomic<uint64_t> avisoTope{0};
  std::atomic<uint64_t> avisoCorteCuerpos{0};
  std::atomic<uint64_t> avisoCuerpos{0};
  std::atomic<uint64_t> avisoRespuestas{0};
  std::atomic<bool> activo{false};
  std::atomic<uint16_t> puertoReal{0};
  std::atomic<int> tope{0};

  std::mutex muParada;  // one Desactivar at a time
  mutable std::mutex mu;
  bool parando = false;    // guarded by mu
  int enCurso = 0;         // guarded by mu: connections being handled
  int abiertas = 0;        // guarded by mu: of those, the ones counted against the cap
  uint64_t siguiente = 0;  // guarded by mu
  std::map<uint64_t, std::shared_ptr<TConexion>> vivas;  // guarded by mu; oldest first
  std::vector<std::shared_ptr<TObrero>> obreros;         // guarded by mu: threads not yet joined
  std::vector<std::shared_ptr<TObrero>> ociosos;         // guarded by mu: idle, the latest last
  int hilos = 0;                                         // guarded by mu: threads in their loop
  uint64_t creados = 0;                                  // guarded by mu
};

void TServidorHTTP::Impl::Aceptar() {
  try {
    // The thread comes first: the socket is born in its io_context.
    if (!reservado) reservado = Reservar();
    if (!reservado) return;  // stopping
    // The handler holds the thread, and so its io_context, until Asio is
    // done with it: a stop may end and join the thread while the accept is
    // pending, and the socket object Asio hands over is destroyed after the
    // handler returns (on Windows that locks a mutex of the io_context's
    // socket service).
    aceptador->async_accept(*reservado->ioc,
                            [this, w = reservado](beast::error_code ec, tcp::socket s) {
                              Recibida(w, ec, std::move(s));
                            });
  } catch (const std::exception& e) {
    // Out of threads, descriptors or memory for the next connection.
    FalloAceptar(e.what());
  }
}

// An idle connection thread, the latest to become idle (the others may
// then reach their idle time), or a new one; none while stopping. Threads
// that ended on their idle time are joined here.
std::shared_ptr<TObrero> TServidorHTTP::Impl::Reservar() {
  std::vector<std::shared_ptr<TObrero>> acabados;
  std::shared_ptr<TObrero> w;
  {
    std::scoped_lock lk(mu);
    if (parando) return nullptr;
    for (size_t i = 0; i < obreros.size();) {
      if (!obreros[i]->acabado) {
        ++i;
        continue;
      }
      acabados.push_back(std::move(obreros[i]));
      obreros[i] = std::move(obreros.back());
      obreros.pop_back();
    }
    if (!ociosos.empty()) {
      w = std::move(ociosos.back());
      ociosos.pop_back();
      w->ocioso = false;
    }
  }
  for (auto& a : acabados) a->hilo.join();
  if (w) return w;

  auto nuevo = std::make_shared<TObrero>();
  std::scoped_lock lk(mu);
  if (parando) return nullptr;
  // Room first: once the thread runs, nothing below may throw.
  obreros.reserve(obreros.size() + 1);
  ociosos.reserve(obreros.size() + 1);
  nuevo->hilo = std::thread([this, o = nuevo.get()] { Trabajar(*o); });
  obreros.push_back(nuevo);
  ++hilos;
  ++creados;
  return nuevo;
}

void TServidorHTTP::Impl::Recibida(const std::shared_ptr<TObrero>& w, beast::error_code ec,
                                   tcp::socket s) {
  {
    std::scoped_lock lk(mu);
    if (parando) return;
  }
  if (ec == net::error::operation_aborted) return;
  if (ec && ErrorDeEscucha(ec)) return Fatal("El socket de escucha falló: " + ec.message());
  if (ec) return FalloAceptar(ec.message());
  try {
    Admitir(w, std::move(s));
  } catch (const std::exception& e) {
    return FalloAceptar(e.what());
  }
  Continuar();
}

// The next accept, unless the connections being closed or refused are still
// over the holgura: then the newcomers wait in the listen queue.
void TServidorHTTP::Impl::Continuar() {
  bool lleno = false;
  {
    std::scoped_lock lk(mu);
    if (parando) return;
    const int t = tope.load();
    lleno = static_cast<int>(vivas.size()) >= t + Holgura(t);
  }
  if (lleno) return Esperar(kPausaLleno);
  Aceptar();
}

void TServidorHTTP::Impl::FalloAceptar(const std::string& motivo) {
  Avisar(avisoAceptar, "No se pudo aceptar una conexión (" + motivo + "); se sigue escuchando");
  Esperar(kPausaTrasFallo);
}

void TServidorHTTP::Impl::Esperar(Reloj::duration espera) {
  try {
    pausa.expires_after(espera);
    pausa.async_wait([this](beast::error_code e) {
      if (!e) Continuar();
    });
  } catch (const std::exception& e) {
    // Not even a timer: the loop cannot go on; the host restarts the process.
    Fatal(std::string("El bucle de aceptación no puede continuar: ") + e.what());
  }
}

void TServidorHTTP::Impl::Fatal(const std::string& mensaje) {
  errorEscucha = mensaje;
  beast::error_code ec;
  if (aceptador) aceptador->close(ec);
}

void TServidorHTTP::Impl::Admitir(const std::shared_ptr<TObrero>& w, tcp::socket s) {
  beast::error_code ec;
  s.set_option(tcp::no_delay(true), ec);
  auto c = std::make_shared<TConexion>(w->ioc, std::move(s), limites);
  bool desalojo = false;
  bool rechazada = false;
  {
    std::scoped_lock lk(mu);
    if (parando) {
      c->stream.socket().close(ec);
      return;
    }
    if (abiertas >= tope.load()) {
      desalojo = Desalojar(c->direccion);
      c->rechazada = !desalojo;
    }
    rechazada = c->rechazada;
    c->orden = siguiente++;
    vivas.emplace(c->orden, c);
    if (!rechazada) ++abiertas;
    ++enCurso;
    // The thread was reserved for this accept alone: it is serving nothing.
    w->conexion = std::move(c);
  }
  // Woken after the lock is let go, so it does not wake only to wait for it.
  w->cv.notify_one();
  reservado.reset();
  if (desalojo || rechazada) {
    Avisar(avisoTope, "Tope de " + std::to_string(tope.load()) +
                          (desalojo ? " conexiones: se cierran peticiones a medio llegar de la "
                                      "dirección con más conexiones"
                                    : " conexiones atendiendo peticiones: se responde 503"));
  }
}

// At the cap, under mu: closes one connection still reading its request,
// from the address holding the most connections (the newcomer from `llega`
// counted too), so one machine's flood costs that machine: the oldest still
// sending its head, else the body that has brought the fewest bytes (a
// large upload in progress is the last to go). False when every connection
// is being served.
bool TServidorHTTP::Impl::Desalojar(const std::string& llega) {
  struct TDireccion {
    int conexiones = 0;
    const std::shared_ptr<TConexion>* cabeza = nullptr;
    const std::shared_ptr<TConexion>* cuerpo = nullptr;
  };
  // A connection that moves on while it is being chosen is looked for again.
  for (int intento = 0; intento < 4; ++intento) {
    std::map<std::string, TDireccion> direcciones;
    direcciones[llega].conexiones = 1;
    for (const auto& [orden, v] : vivas) {
      const TFase f = v->fase.load();
      if (v->rechazada || f == TFase::kDesalojada) continue;
      auto& d = direcciones[v->direccion];
      ++d.conexiones;
      if (f == TFase::kCabeza && !d.cabeza) d.cabeza = &v;
      const bool menos = !d.cuerpo || v->recibidos.load() < (*d.cuerpo)->recibidos.load();
      if (f == TFase::kCuerpo && menos) d.cuerpo = &v;
    }
    const TDireccion* elegida = nullptr;
    for (const auto& [direccion, d] : direcciones) {
      if ((d.cabeza || d.cuerpo) && (!elegida || d.conexiones > elegida->conexiones)) elegida = &d;
    }
    if (!elegida) return false;
    const auto& v = elegida->cabeza ? *elegida->cabeza : *elegida->cuerpo;
    TFase f = elegida->cabeza ? TFase::kCabeza : TFase::kCuerpo;
    if (!v->fase.compare_exchange_strong(f, TFase::kDesalojada)) continue;
    --abiertas;
    CerrarDesdeFuera(v);
    return true;
  }
  return false;
}

void TServidorHTTP::Impl::Quitar(const TConexion& c) {
  std::scoped_lock lk(mu);
  vivas.erase(c.orden);
  if (!c.rechazada && c.fase.load() != TFase::kDesalojada) --abiertas;
}

// A connection thread's life: serve what it is handed, then wait idle for
// the next, until the stop or its idle time ends it.
void TServidorHTTP::Impl::Trabajar(TObrero& w) {
  std::unique_lock lk(mu);
  while (EsperarConexion(w, lk)) {
    auto c = std::move(w.conexion);
    lk.unlock();
    bool limpio = Atender(c);
    c.reset();
    try {
      // Closes posted for the connection just served find it gone; run them
      // now so the next connection starts on an empty io_context.
      w.ioc->restart();
      w.ioc->poll();
    } catch (...) {
      limpio = false;
    }
    lk.lock();
    --enCurso;
    // After an escape the io_context may still hold operations of the dead
    // connection: the thread ends and takes it along, unreused.
    if (!limpio || parando) break;
    w.ocioso = true;
    w.hasta = Reloj::now() + limites.plazoOcioso;
    ociosos.push_back(w.shared_from_this());  // room reserved when the thread was made
  }
  --hilos;
  w.acabado = true;
}

// Waits for a connection (true) or for the end of this thread (false): the
// stop, or its idle time over while more than a few others are idle.
bool TServidorHTTP::Impl::EsperarConexion(TObrero& w, std::unique_lock<std::mutex>& lk) {
  while (!w.conexion && !w.terminar) {
    if (!w.ocioso) {
      w.cv.wait(lk);
    } else if (w.cv.wait_until(lk, w.hasta) == std::cv_status::timeout && w.ocioso && !w.conexion &&
               !w.terminar) {
      if (ociosos.size() > kHilosRetenidos) break;
      w.hasta = Reloj::now() + limites.plazoOcioso;
    }
  }
  // A connection handed over is served even during a stop: it was counted,
  // and the stop has shut its socket down.
  if (w.conexion) return true;
  if (w.ocioso) {
    std::erase_if(ociosos, [&w](const auto& o) { return o.get() == &w; });
    w.ocioso = false;
  }
  return false;
}

// Serves one connection; false when something escaped.
bool TServidorHTTP::Impl::Atender(const std::shared_ptr<TConexion>& c) {
  bool limpio = true;
  try {
    Servir(c);
  } catch (...) {
    // Nothing may leave a connection thread; the peer just loses the socket.
    limpio = false;
  }
  Quitar(*c);
  return limpio;
}

void TServidorHTTP::Impl::Servir(const std::shared_ptr<TConexion>& conexion) {
  TConexion& c = *conexion;
  if (c.rechazada) return Rechazar(c, kMuchasConexiones);

  // The listener's own answers to a request it will not serve; none when
  // the connection was closed to make room meanwhile.
  auto error = [&](int status, std::string_view mensaje) {
    if (Servida(c)) EnviarError(c, status, mensaje);
  };
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  parser.body_limit(limites.limiteCuerpo);
  parser.header_limit(kLimiteCabecera);

  auto r = Correr(c, limites.plazoCabecera,
                  [&](auto h) { http::async_read_header(c.stream, buffer, parser, h); });
  auto ec = r.ec;
  if (ec == http::error::body_limit) return error(413, "Cuerpo demasiado grande");
  if (ec == http::error::header_limit) return error(431, "Cabeceras demasiado grandes");
  if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
      ec == net::error::operation_aborted || ec == net::error::connection_reset) {
    return;
  }
  if (ec) return error(400, "Petición HTTP inválida");
  if (TFase f = TFase::kCabeza; !c.fase.compare_exchange_strong(f, TFase::kCuerpo)) return;

  // Over the budget (its share given back): what was received goes before
  // the peer is answered and read away.
  TCupo cupo(presupuesto, c.direccion, c.orden, [debil = std::weak_ptr<TConexion>(conexion)] {
    if (auto c = debil.lock()) InterrumpirDesdeFuera(c);
  });
  auto sinPresupuesto = [&](uint64_t bytes) {
    { auto descartado = parser.release(); }
    if (!Servida(c)) return;
    // A cut read may have left its interruption queued: spent here, it
    // cannot cut the answer.
    c.ioc->restart();
    c.ioc->poll();
    AvisarRechazo("cuerpos", presupuesto, cupo, bytes, avisoCorteCuerpos, avisoCuerpos);
    Rechazar(c, kCuerposGrandes);
  };
  // A declared length that cannot fit is refused before any byte of it.
  if (const auto largo = parser.content_length(); largo && !cupo.Cabria(*largo)) {
    return sinPresupuesto(*largo);
  }

  if (EsperaContinuar(parser.get()[http::field::expect])) {
    static constexpr char kContinuar[] = "HTTP/1.1 100 Continue\r\n\r\n";
    r = Correr(c, limites.plazoInactivo, [&](auto h) {
      net::async_write(c.stream, net::buffer(kContinuar, sizeof kContinuar - 1), h);
    });
    if (r.ec) return;
  }

  TRitmo ritmo(limites);
  while (!parser.is_done()) {
    const auto plazo = ritmo.Plazo(Reloj::now());
    if (plazo <= Reloj::duration::zero()) return;
    r = Correr(c, plazo, [&](auto h) { http::async_read_some(c.stream, buffer, parser, h); });
    ritmo.Contar(r.bytes, Reloj::now());
    const uint64_t recibidos = parser.get().body().size();
    c.recibidos.store(recibidos);
    // Its share was taken for another address: the read was cut short.
    if (cupo.Cortado()) return sinPresupuesto(recibidos);
    ec = r.ec;
    if (ec == http::error::body_limit) return error(413, "Cuerpo demasiado grande");
    if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
        ec == http::error::partial_message || ec == net::error::eof ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset) {
      return;
    }
    if (ec) return error(400, "Petición HTTP inválida");
    // The bytes received count, whatever was declared (chunked declares nothing).
    if (!cupo.Llevar(recibidos)) return sinPresupuesto(recibidos);
  }
  const uint64_t recibidos = parser.get().body().size();
  if (!cupo.Llevar(recibidos) || !cupo.Fijar()) return sinPresupuesto(recibidos);
  if (!Servida(c)) return;

  auto req = parser.release();
  TPeticion p;
  p.metodo = std::string(req.method_string());
  p.url = std::string(req.target());
  {
    beast::error_code e;
    auto remoto = c.stream.socket().remote_endpoint(e);
    p.remoto = e ? std::string() : remoto.address().to_string();
  }
  p.cabeceras.reserve(8);
  for (const auto& campo : req) {
    p.cabeceras.emplace_back(std::string(campo.name_string()), std::string(campo.value()));
  }
  p.cuerpo = std::move(req.body());
  p.clienteSeFue = [&c] { return PeerSeFue(c); };

  TRespuesta resp;
  try {
    manejador(p, resp);
  } catch (const std::exception& e) {
    ResponderJson(resp, 500, ErrorJson(e.what()));
  } catch (...) {
    ResponderJson(resp, 500, ErrorJson("Error interno"));
  }
  // Release the request body before sending: a large upload need not stay,
  // nor hold its share of the budget.
  p = TPeticion();
  cupo.Soltar();

  // A temporary file goes as soon as it has been sent, or when sending
  // failed (the client went away); also if anything below throws.
  struct TBorrado {
    const TRespuesta& r;
    void operator()() const {
      if (r.borrarArchivo && !r.archivo.empty()) {
        std::error_code e;
        std::filesystem::remove(plataforma::Ruta(r.archivo), e);
      }
    }
    ~TBorrado() { (*this)(); }
  } borrado{resp};

  // An answer kept in memory holds its share until it has been sent; one
  // that does not fit is not kept at all.
  const bool cabeza = req.method() == http::verb::head;
  TCupo cupoRespuesta(respuestas, c.direccion, c.orden);
  if (const uint64_t tam = resp.archivo.empty() && !cabeza ? resp.cuerpo.size() : 0;
      !cupoRespuesta.Reservar(tam)) {
    AvisarRechazo("respuestas sin enviar", respuestas, cupoRespuesta, tam, avisoRespuestas,
                  avisoRespuestas);
    resp = TRespuesta();
    ResponderJson(resp, 503, ErrorJson(kRespuestasGrandes));
  }

  Retener(c, resp.retraso);
  if (!resp.archivo.empty()) {
    EnviarArchivo(c, resp, cabeza);
    borrado();
  } else {
    EnviarTexto(c, resp, cabeza);
  }
  cupoRespuesta.Soltar();
  CerrarOrdenado(c);
}

TServidorHTTP::TServidorHTTP(uint16_t puerto, Manejador manejador, TLimitesEscucha limites)
    : impl_(std::make_unique<Impl>(puerto, std::move(manejador), limites)) {}

TServidorHTTP::~TServidorHTTP() { Desactivar(); }

void TServidorHTTP::Activar() {
  Impl& d = *impl_;
  {
    std::scoped_lock lk(d.mu);
    if (d.parando) return;
  }
  d.tope = TopeConexiones(plataforma::ElevarLimiteDescriptores(), d.limites.maxConexiones);
  d.aceptador = std::make_unique<tcp::acceptor>(d.aceptaIoc);
  tcp::endpoint punto(tcp::v4(), d.puerto);
  d.aceptador->open(punto.protocol());
  plataforma::PrepararEscucha(static_cast<std::uintptr_t>(d.aceptador->native_handle()));
  d.aceptador->bind(punto);
  d.aceptador->listen(kColaEscucha);
  d.puertoReal = d.aceptador->local_endpoint().port();
  d.activo = true;
  d.Aceptar();
  try {
    d.aceptaIoc.run();
  } catch (...) {
    d.activo = false;
    throw;
  }
  d.activo = false;
  if (!d.errorEscucha.empty()) throw std::runtime_error(d.errorEscucha);
}

void TServidorHTTP::Desactivar() {
  Impl& d = *impl_;
  // A second caller waits here until the first has joined every thread.
  std::scoped_lock parada(d.muParada);
  std::vector<std::shared_ptr<TObrero>> obreros;
  {
    std::scoped_lock lk(d.mu);
    d.parando = true;
    for (const auto& [orden, c] : d.vivas) CerrarDesdeFuera(c);
    for (const auto& w : d.obreros) {
      w->terminar = true;
      w->cv.notify_one();
    }
    obreros.swap(d.obreros);
  }
  net::post(d.aceptaIoc, [&d] {
    beast::error_code ec;
    if (d.aceptador) d.aceptador->close(ec);
    d.pausa.cancel();
  });
  // Joined, not counted down: a thread that has been joined touches nothing
  // of ours any more, so the listener may be freed right after.
  for (auto& w : obreros) w->hilo.join();
}

bool TServidorHTTP::Activo() const { return impl_->activo.load(); }

uint16_t TServidorHTTP::Puerto() const { return impl_->puertoReal.load(); }

int TServidorHTTP::Conexiones() const {
  std::scoped_lock lk(impl_->mu);
  return impl_->enCurso;
}

int TServidorHTTP::Hilos() const {
  std::scoped_lock lk(impl_->mu);
  return impl_->hilos;
}

uint64_t TServidorHTTP::HilosCreados() const {
  std::scoped_lock lk(impl_->mu);
  return impl_->creados;
}

int TServidorHTTP::Tope() const { return impl_->tope.load(); }

uint64_t TServidorHTTP::BytesCuerpos() const { return impl_->presupuesto.Usado(); }

uint64_t TServidorHTTP::BytesRespuestas() const { return impl_->respuestas.Usado(); }

}  // namespace orvan
