#include "cliente_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

std::string Baja(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return s;
}

int Conectar(uint16_t puerto) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::runtime_error("socket");
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
    close(s);
    throw std::runtime_error("no se pudo conectar al puerto " + std::to_string(puerto));
  }
  return s;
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
  int s = Conectar(puerto);
  size_t enviado = 0;
  while (enviado < crudo.size()) {
    ssize_t n = send(s, crudo.data() + enviado, crudo.size() - enviado, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer and close before taking it all
    enviado += static_cast<size_t>(n);
  }
  TRespuestaHttp r;
  char buf[65536];
  for (;;) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, esperaMs) <= 0) break;
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    r.crudo.append(buf, static_cast<size_t>(n));
  }
  close(s);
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
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
  socklen_t largo = sizeof dir;
  getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo);
  close(s);
  return ntohs(dir.sin_port);
}
