// Boost.Beast lives in this translation unit only: it costs ~15 s to compile.
#include "bridge/listener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "foundation/json_text.h"
#include "platform/platform.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Reloj = std::chrono::steady_clock;

namespace {

constexpr auto kPlazoCabecera = std::chrono::seconds(30);
constexpr auto kPlazoInactivo = std::chrono::seconds(30);
constexpr auto kPlazoMinimo = std::chrono::seconds(60);
constexpr uint64_t kBytesPorSegundo = 64 * 1024;
constexpr uint64_t kLimiteCuerpo = 1ull << 30;
constexpr uint64_t kCuerpoGrande = 16ull << 20;
constexpr uint64_t kPresupuestoTotal = 2ull << 30;
constexpr uint32_t kLimiteCabecera = 32 * 1024;
constexpr int kColaEscucha = 30;

// Bytes of large bodies being held by requests right now, process-wide.
std::atomic<uint64_t> g_presupuestoUsado{0};

// Holds part of the large-body budget for the life of one request.
class TReservaCuerpo {
 public:
  bool Reservar(uint64_t n) {
    uint64_t usado = g_presupuestoUsado.load();
    do {
      if (usado + n > kPresupuestoTotal) return false;
    } while (!g_presupuestoUsado.compare_exchange_weak(usado, usado + n));
    bytes_ = n;
    return true;
  }
  ~TReservaCuerpo() {
    if (bytes_) g_presupuestoUsado.fetch_sub(bytes_);
  }

 private:
  uint64_t bytes_ = 0;
};

// Whole budget a transfer of `bytes` gets: at least 60 s, else 64 KiB/s.
Reloj::duration PlazoTotal(uint64_t bytes) {
  auto s = std::chrono::seconds(bytes / kBytesPorSegundo);
  return s > kPlazoMinimo ? Reloj::duration(s) : Reloj::duration(kPlazoMinimo);
}

bool EsperaContinuar(std::string_view v) {
  while (!v.empty() && static_cast<unsigned char>(v.front()) <= 32) v.remove_prefix(1);
  while (!v.empty() && static_cast<unsigned char>(v.back()) <= 32) v.remove_suffix(1);
  return beast::iequals(v, "100-continue");
}

// One accepted connection: its own io_context, so every read and write can
// run under a deadline while the thread otherwise works synchronously.
struct TConexion {
  explicit TConexion(std::shared_ptr<net::io_context> c, tcp::socket s)
      : ioc(std::move(c)), stream(std::move(s)), espera(*ioc) {}
  std::shared_ptr<net::io_context> ioc;
  beast::tcp_stream stream;
  net::steady_timer espera;  // holds a delayed answer; cancelled by a stop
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
beast::error_code Correr(TConexion& c, Reloj::duration plazo, Inicio&& inicio) {
  beast::error_code resultado = net::error::operation_aborted;
  c.stream.expires_after(plazo);
  inicio([&resultado](beast::error_code ec, std::size_t) { resultado = ec; });
  c.ioc->restart();
  c.ioc->run();
  return resultado;
}

template <class Cuerpo>
void Escribir(TConexion& c, http::response<Cuerpo>& res, uint64_t tam) {
  http::response_serializer<Cuerpo> sr{res};
  const auto limite = Reloj::now() + PlazoTotal(tam);
  while (!sr.is_done()) {
    auto resto = limite - Reloj::now();
    if (resto <= Reloj::duration::zero()) return;
    auto plazo = std::min<Reloj::duration>(resto, kPlazoInactivo);
    auto ec = Correr(c, plazo, [&](auto h) { http::async_write_some(c.stream, sr, h); });
    if (ec) return;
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
    Escribir(c, res, 0);
    return;
  }
  http::response<http::string_body> res;
  PonerCabeceras(res, r);
  const uint64_t tam = r.cuerpo.size();
  res.body() = std::move(r.cuerpo);
  res.prepare_payload();
  Escribir(c, res, tam);
}

void EnviarArchivo(TConexion& c, TRespuesta& r, bool cabeza) {
  http::response<http::file_body> res;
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
    Escribir(c, solo, 0);
    return;
  }
  Escribir(c, res, tam);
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
    size_t n = 0;
    auto e = Correr(c, std::chrono::seconds(1), [&](auto h) {
      c.stream.async_read_some(net::buffer(resto), [h, &n](beast::error_code er, size_t k) mutable {
        n = k;
        h(er, k);
      });
    });
    if (e) break;
    total += n;
  }
  c.stream.socket().close(ec);
}

}  // namespace

struct TServidorHTTP::Impl {
  Impl(uint16_t p, Manejador m) : puerto(p), manejador(std::move(m)), reintento(aceptaIoc) {}

  void Aceptar();
  void Lanzar(std::shared_ptr<net::io_context> ioc, tcp::socket s);
  void Atender(const std::shared_ptr<TConexion>& c);
  void Servir(TConexion& c);
  void Terminar();

  const uint16_t puerto;
  const Manejador manejador;
  net::io_context aceptaIoc{1};
  std::unique_ptr<tcp::acceptor> aceptador;  // accept thread only
  net::steady_timer reintento;               // accept thread only
  std::atomic<bool> activo{false};
  std::atomic<uint16_t> puertoReal{0};

  mutable std::mutex mu;
  std::condition_variable cv;
  bool parando = false;                          // guarded by mu
  int enCurso = 0;                               // guarded by mu
  std::set<std::shared_ptr<TConexion>> vivas;    // guarded by mu
};

void TServidorHTTP::Impl::Aceptar() {
  auto ioc = std::make_shared<net::io_context>(1);
  aceptador->async_accept(*ioc, [this, ioc](beast::error_code ec, tcp::socket s) {
    {
      std::scoped_lock lk(mu);
      if (parando) return;
    }
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors or a connection reset before accept: that one
      // connection is lost, the loop goes on after a short pause.
      reintento.expires_after(std::chrono::milliseconds(50));
      reintento.async_wait([this](beast::error_code e) {
        if (!e) Aceptar();
      });
      return;
    }
    Lanzar(ioc, std::move(s));
    Aceptar();
  });
}

void TServidorHTTP::Impl::Lanzar(std::shared_ptr<net::io_context> ioc, tcp::socket s) {
  beast::error_code ec;
  s.set_option(tcp::no_delay(true), ec);
  auto c = std::make_shared<TConexion>(std::move(ioc), std::move(s));
  {
    std::scoped_lock lk(mu);
    if (parando) {
      c->stream.socket().close(ec);
      return;
    }
    ++enCurso;
    vivas.insert(c);
  }
  try {
    std::thread([this, c]() mutable {
      Atender(c);
      c.reset();
      Terminar();
    }).detach();
  } catch (...) {
    // No thread for this connection: drop it, keep accepting.
    {
      std::scoped_lock lk(mu);
      vivas.erase(c);
    }
    c->stream.socket().close(ec);
    Terminar();
  }
}

void TServidorHTTP::Impl::Terminar() {
  std::scoped_lock lk(mu);
  --enCurso;
  cv.notify_all();
}

void TServidorHTTP::Impl::Atender(const std::shared_ptr<TConexion>& c) {
  try {
    Servir(*c);
  } catch (...) {
    // Nothing may leave a connection thread; the peer just loses the socket.
  }
  std::scoped_lock lk(mu);
  vivas.erase(c);
}

void TServidorHTTP::Impl::Servir(TConexion& c) {
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  parser.body_limit(kLimiteCuerpo);
  parser.header_limit(kLimiteCabecera);

  auto ec = Correr(c, kPlazoCabecera,
                   [&](auto h) { http::async_read_header(c.stream, buffer, parser, h); });
  if (ec == http::error::body_limit) return EnviarError(c, 413, "Cuerpo demasiado grande");
  if (ec == http::error::header_limit) return EnviarError(c, 431, "Cabeceras demasiado grandes");
  if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
      ec == net::error::operation_aborted || ec == net::error::connection_reset) {
    return;
  }
  if (ec) return EnviarError(c, 400, "Petición HTTP inválida");

  TReservaCuerpo reserva;
  const uint64_t largo = parser.content_length().value_or(0);
  if (largo > kCuerpoGrande && !reserva.Reservar(largo)) {
    return EnviarError(c, 503, "Servidor ocupado: demasiados cuerpos grandes en curso");
  }

  if (EsperaContinuar(parser.get()[http::field::expect])) {
    static constexpr char kContinuar[] = "HTTP/1.1 100 Continue\r\n\r\n";
    ec = Correr(c, kPlazoInactivo, [&](auto h) {
      net::async_write(c.stream, net::buffer(kContinuar, sizeof kContinuar - 1), h);
    });
    if (ec) return;
  }

  const auto inicio = Reloj::now();
  while (!parser.is_done()) {
    uint64_t recibidos = parser.get().body().size();
    auto limite = inicio + PlazoTotal(std::max(largo, recibidos));
    auto resto = limite - Reloj::now();
    if (resto <= Reloj::duration::zero()) return;
    auto plazo = std::min<Reloj::duration>(resto, kPlazoInactivo);
    ec = Correr(c, plazo, [&](auto h) { http::async_read_some(c.stream, buffer, parser, h); });
    if (ec == http::error::body_limit) return EnviarError(c, 413, "Cuerpo demasiado grande");
    if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
        ec == http::error::partial_message || ec == net::error::eof ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset) {
      return;
    }
    if (ec) return EnviarError(c, 400, "Petición HTTP inválida");
  }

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

  TRespuesta r;
  try {
    manejador(p, r);
  } catch (const std::exception& e) {
    ResponderJson(r, 500, ErrorJson(e.what()));
  } catch (...) {
    ResponderJson(r, 500, ErrorJson("Error interno"));
  }
  // Release the request body before sending: a large upload need not stay.
  p = TPeticion();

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
  } borrado{r};

  Retener(c, r.retraso);
  const bool cabeza = req.method() == http::verb::head;
  if (!r.archivo.empty()) {
    EnviarArchivo(c, r, cabeza);
    borrado();
  } else {
    EnviarTexto(c, r, cabeza);
  }
  CerrarOrdenado(c);
}

TServidorHTTP::TServidorHTTP(uint16_t puerto, Manejador manejador)
    : impl_(std::make_unique<Impl>(puerto, std::move(manejador))) {}

TServidorHTTP::~TServidorHTTP() { Desactivar(); }

void TServidorHTTP::Activar() {
  Impl& d = *impl_;
  {
    std::scoped_lock lk(d.mu);
    if (d.parando) return;
  }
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
}

void TServidorHTTP::Desactivar() {
  Impl& d = *impl_;
  {
    std::scoped_lock lk(d.mu);
    d.parando = true;
    for (const auto& c : d.vivas) {
      // Weak: a handler left queued in a connection's own io_context must not
      // keep that connection (and so the io_context) alive.
      net::post(*c->ioc, [debil = std::weak_ptr<TConexion>(c)] {
        auto c = debil.lock();
        if (!c) return;
        beast::error_code ec;
        c->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        c->stream.cancel();
        c->espera.cancel();
      });
    }
  }
  net::post(d.aceptaIoc, [&d] {
    beast::error_code ec;
    if (d.aceptador) d.aceptador->close(ec);
    d.reintento.cancel();
  });
  std::unique_lock lk(d.mu);
  d.cv.wait(lk, [&d] { return d.enCurso == 0; });
}

bool TServidorHTTP::Activo() const { return impl_->activo.load(); }

uint16_t TServidorHTTP::Puerto() const { return impl_->puertoReal.load(); }

int TServidorHTTP::Conexiones() const {
  std::scoped_lock lk(impl_->mu);
  return impl_->enCurso;
}
