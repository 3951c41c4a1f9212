// Small helpers for tests of the MCP tools: split a tool result into its
// header and rows text, build a day's local midnight, write a grouped total
// the way the tools do on this machine, and run a test in a given time zone.
//
// Thread rule: pure helpers, any thread, except ZonaTemporal, which changes
// the zone of the whole process (the test's thread only).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/formato_numeros.h"
#include "mcp/fechas.h"
#include "support/entorno.h"

namespace orvan::prueba_mcp {

// Field separator of the tools' answer texts: " · ".
inline const std::string kSep = " \xC2\xB7 ";

struct Respuesta {
  bool error = false;
  std::string texto;
  std::string cabecera;  // the text before the first blank line
  std::string resto;     // the text after it ("" when there is none)
};

inline Respuesta Partir(const json& resultado) {
  Respuesta r;
  r.error = resultado.at("isError").get<bool>();
  r.texto = resultado.at("content").at(0).at("text").get<std::string>();
  const size_t corte = r.texto.find("\n\n");
  r.cabecera = r.texto.substr(0, corte);
  if (corte != std::string::npos) r.resto = r.texto.substr(corte + 2);
  return r;
}

// The rows of a result text ("Sin resultados." is no rows).
inline json Filas(const Respuesta& r) {
  if (r.resto == "Sin resultados.") return json::array();
  return json::parse(r.resto);
}

// The string member `nombre` of every row, in order.
inline std::vector<std::string> Columna(const Respuesta& r, const char* nombre) {
  std::vector<std::string> v;
  for (const auto& fila : Filas(r))
    v.push_back(fila.at(nombre).is_string() ? fila.at(nombre).get<std::string>() : "null");
  return v;
}

// Local midnight of an AAAA-MM-DD day, as the tools compute it.
inline int64_t Dia(const char* fecha) {
  int64_t s = 0;
  EXPECT_TRUE(LeerFecha(fecha, s)) << fecha;
  return s;
}

// Digit groups joined with the regional thousands separator: {"1", "234"}.
inline std::string Miles(const std::vector<std::string>& grupos) {
  std::string texto;
  for (const auto& g : grupos) texto += (texto.empty() ? "" : SeparadoresRegionales().miles) + g;
  return texto;
}

// Local time in the named zone for one test; the zone as the process started
// comes back afterwards.
class ZonaTemporal {
 public:
  explicit ZonaTemporal(const char* zona) : ok_(entorno::UsarZonaHoraria(zona)) {}
  ~ZonaTemporal() { entorno::RestaurarZonaHoraria(); }
  ZonaTemporal(const ZonaTemporal&) = delete;
  ZonaTemporal& operator=(const ZonaTemporal&) = delete;
  // False when this process cannot use the zone (see UsarZonaHoraria).
  bool ok() const { return ok_; }

 private:
  const bool ok_;
};

}  // namespace orvan::prueba_mcp

// The rest of the test runs in `zona`, or is skipped where this process
// cannot use it.
#define USAR_ZONA(zona)                       \
  ::orvan::prueba_mcp::ZonaTemporal tz(zona); \
  if (!tz.ok()) GTEST_SKIP() << "local time cannot follow " << zona << " in this process"
