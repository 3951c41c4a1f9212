#include "cliente_http.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <boost/asio.hpp>

namespace orvan {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string Baja(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return s;
}

tcp::endpoint Destino(uint16_t puerto) {
  return tcp::endpoint(asio::ip::address_v4::loopback(), puerto);
}

// Splits one HTTP answer off the front of `texto`; false when incomplete.
void Analizar(TRespuestaHttp& r) {
  std::string resto = r.crudo;
  if (resto.rfind("HTTP/1.1 100", 0) == 0) {
    auto fin = resto.find("\r\n\r\n");
    if (fin == std::string::npos) return;
    r.interino100 = true;
    resto.erase(0, fin + 4);
  }
  auto finCabeza = resto.find("\r\n\r\n");
  if (finCabeza == std::string::npos || resto.rfind("HTTP/", 0) != 0) return;
  std::string cabeza = resto.substr(0, finCabeza);
  r.cuerpo = resto.substr(finCabeza + 4);
  size_t pos = cabeza.find("\r\n");
  std::string linea = cabeza.substr(0, pos);
  auto esp = linea.find(' ');
  r.status = esp == std::string::npos ? 0 : std::atoi(linea.c_str() + esp + 1);
  while (pos != std::string::npos) {
    size_t sig = cabeza.find("\r\n", pos + 2);
    std::string campo = cabeza.substr(pos + 2, sig == std::string::npos ? std::string::npos
                                                                          : sig - pos - 2);
    auto dos = campo.find(':');
    if (dos != std::string::npos) {
      std::string valor = campo.substr(dos + 1);
      while (!valor.empty() && valor.front() == ' ') valor.erase(0, 1);
      r.cabeceras.emplace_back(campo.substr(0, dos), valor);
    }
    pos = sig;
  }
}

}  // namespace

std::string TRespuestaHttp::Cabecera(const std::string& nombre) const {
  for (const auto& [k, v] : cabeceras) {
    if (Baja(k) == Baja(nombre)) return v;
  }
  return {};
}

TRespuestaHttp EnviarCrudo(uint16_t puerto, const std::string& crudo, int esperaMs) {
  return EnviarCrudoDesde("", puerto, crudo, esperaMs);
}

TRespuestaHttp EnviarCrudoDesde(const std::string& origen, uint16_t puerto,
                                const std::string& crudo, int esperaMs) {
  asio::io_context io;
  tcp::socket s(io);
  boost::system::error_code ec;
  if (!origen.empty()) {
    s.open(tcp::v4(), ec);
    if (!ec) s.bind(tcp::endpoint(asio::ip::make_address_v4(origen, ec), 0), ec);
    if (ec) throw std::runtime_error("no se pudo usar la dirección de origen " + origen);
  }
  s.connect(Destino(puerto), ec);
  if (ec) throw std::runtime_error("no se pudo conectar al puerto " + std::to_string(puerto));
  // Sending and reading overlap: the server may answer and close before
  // taking the whole request, and a send it never takes must not hang us.
  asio::async_write(s, asio::buffer(crudo), [](boost::system::error_code, size_t) {});
  TRespuestaHttp r;
  std::array<char, 65536> buf;
  for (;;) {
    bool listo = false;
    size_t n = 0;
    s.async_read_some(asio::buffer(buf), [&](boost::system::error_code e, size_t leidos) {
      ec = e;
      n = leidos;
      listo = true;
    });
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(esperaMs);
    io.restart();
    while (!listo && io.run_one_until(limite) > 0) {
    }
    if (!listo || ec) break;  // quiet too long, closed or failed
    r.crudo.append(buf.data(), n);
  }
  s.close(ec);  // cancels what is still pending
  io.restart();
  io.run();
  Analizar(r);
  return r;
}

TRespuestaHttp Post(uint16_t puerto, const std::string& ruta, const std::string& cuerpo,
                    const std::vector<std::pair<std::string, std::string>>& cabeceras) {
  std::string req = "POST " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) +
                    "\r\n";
  bool tipo = false;
  for (const auto& [k, v] : cabeceras) {
    req += k + ": " + v + "\r\n";
    if (Baja(k) == "content-type") tipo = true;
  }
  if (!tipo) req += "Content-Type: application/json\r\n";
  req += "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
  return EnviarCrudo(puerto, req);
}

TRespuestaHttp Get(uint16_t puerto, const std::string& ruta, const std::string& metodo) {
  return EnviarCrudo(puerto, metodo + " " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                 std::to_string(puerto) + "\r\n\r\n");
}

uint16_t PuertoEfimero() {
  asio::io_context io;
  tcp::acceptor a(io);  // no address reuse: the port must be really free
  a.open(tcp::v4());
  a.bind(Destino(0));
  return a.local_endpoint().port();
}

}  // namespace orvan
