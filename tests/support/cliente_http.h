// A small HTTP/1.1 client over loopback for the integration tests: it sends
// raw bytes and reads until the server closes the connection, so tests see
// exactly what went over the wire (interim 100 answers included).
//
// Thread rule: any thread; every call uses its own socket. Throws
// std::runtime_error when it cannot connect.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvan {

struct TRespuestaHttp {
  int status = 0;                 // 0 when nothing (or no status line) came back
  bool interino100 = false;       // an "HTTP/1.1 100 Continue" came first
  std::vector<std::pair<std::string, std::string>> cabeceras;
  std::string cuerpo;
  std::string crudo;              // every byte received

  // First header of that name, ASCII case ignored; empty when absent.
  std::string Cabecera(const std::string& nombre) const;
};

// Sends `crudo` to 127.0.0.1:puerto and reads the answer until the server
// closes (or `esperaMs` passes without data).
TRespuestaHttp EnviarCrudo(uint16_t puerto, const std::string& crudo, int esperaMs = 15000);
// The same from another loopback address (`origen`, such as "127.0.0.2"),
// as a second machine would connect.
TRespuestaHttp EnviarCrudoDesde(const std::string& origen, uint16_t puerto,
                                const std::string& crudo, int esperaMs = 15000);

TRespuestaHttp Post(uint16_t puerto, const std::string& ruta, const std::string& cuerpo,
                    const std::vector<std::pair<std::string, std::string>>& cabeceras = {});
TRespuestaHttp Get(uint16_t puerto, const std::string& ruta, const std::string& metodo = "GET");

// A port nobody listens on right now (bound and released).
uint16_t PuertoEfimero();

}  // namespace orvan
