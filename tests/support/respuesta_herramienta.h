// Small helpers for tests of the MCP tools: split a tool result into its
// header and rows text, build a day's local midnight, and write a grouped
// total the way the tools do on this machine.
//
// Thread rule: pure helpers, any thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mcp/resultados.h"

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

}  // namespace orvan::prueba_mcp
