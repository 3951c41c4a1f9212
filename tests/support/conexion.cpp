#include "conexion.h"

#include <array>
#include <chrono>
#include <utility>

#include <boost/asio.hpp>

namespace orvan {

namespace asio = boost::asio;
using asio::ip::tcp;

struct TConexion::Estado {
  asio::io_context io;
  tcp::socket socket{io};
  bool conectada = false;
};

TConexion::TConexion(uint16_t puerto, int bufferRecepcion, const std::string& origen)
    : estado_(std::make_unique<Estado>()) {
  boost::system::error_code ec;
  estado_->socket.open(tcp::v4(), ec);
  if (ec) return;
  if (bufferRecepcion > 0) {
    estado_->socket.set_option(asio::socket_base::receive_buffer_size(bufferRecepcion), ec);
  }
  if (!origen.empty()) {
    estado_->socket.bind(tcp::endpoint(asio::ip::make_address_v4(origen, ec), 0), ec);
    if (ec) return;
  }
  estado_->socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), puerto), ec);
  estado_->conectada = !ec;
}

TConexion::~TConexion() {
  if (estado_) Cerrar();
}

TConexion::TConexion(TConexion&&) noexcept = default;
TConexion& TConexion::operator=(TConexion&&) noexcept = default;

bool TConexion::conectada() const { return estado_->conectada; }

bool TConexion::Enviar(const std::string& datos) {
  boost::system::error_code ec;
  asio::write(estado_->socket, asio::buffer(datos), ec);
  return !ec;
}

void TConexion::CerrarEscritura() {
  boost::system::error_code ec;
  estado_->socket.shutdown(tcp::socket::shutdown_send, ec);
}

std::string TConexion::LeerHastaCierre(int esperaMs, bool* cerrada) {
  std::string texto;
  std::array<char, 4096> buf;
  if (cerrada) *cerrada = false;
  auto& io = estado_->io;
  for (;;) {
    bool listo = false;
    size_t n = 0;
    boost::system::error_code ec;
    estado_->socket.async_read_some(asio::buffer(buf), [&](boost::system::error_code e, size_t l) {
      ec = e;
      n = l;
      listo = true;
    });
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(esperaMs);
    io.restart();
    while (!listo && io.run_one_until(limite) > 0) {
    }
    if (!listo) {
      // Quiet too long: drop the pending read but keep the connection.
      estado_->socket.cancel(ec);
      io.restart();
      io.run();
      if (!ec) texto.append(buf.data(), n);  // came in just before the cancel
      return texto;
    }
    if (ec) {
      if (cerrada) *cerrada = true;
      return texto;
    }
    texto.append(buf.data(), n);
  }
}

void TConexion::Cerrar() {
  boost::system::error_code ec;
  estado_->socket.close(ec);
}

struct TEscuchaPrueba::Estado {
  asio::io_context io;
  tcp::acceptor aceptor{io};
};

TEscuchaPrueba::TEscuchaPrueba() : estado_(std::make_unique<Estado>()) {
  boost::system::error_code ec;
  auto& a = estado_->aceptor;
  a.open(tcp::v4(), ec);
  if (!ec) a.bind(tcp::endpoint(asio::ip::address_v4::any(), 0), ec);
  if (!ec) a.listen(1, ec);
  if (!ec) puerto_ = a.local_endpoint(ec).port();
  if (ec) puerto_ = 0;
}

TEscuchaPrueba::~TEscuchaPrueba() {
  boost::system::error_code ec;
  estado_->aceptor.close(ec);
}

}  // namespace orvan
