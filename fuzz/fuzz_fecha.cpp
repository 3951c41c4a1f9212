// LeerFecha on any text: it accepts exactly the real days of 1900..2200
// written in the positions it reads, and FechaATexto gives the same day back.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>

#include "comun.h"
#include "mcp/fechas.h"

namespace orvan {

namespace {

// A part of the date as LeerFecha reads it: decimal, optional sign, nothing
// else; anything else counts as 0 (never a valid part).
int64_t Parte(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return (r.ec == std::errc() && r.ptr == s.data() + s.size()) ? v : 0;
}

std::string Recortado(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return std::string(s.substr(a, b - a));
}

int Inicializar() {
  PrepararProceso();
  return 0;
}

int ProbarEntrada(const uint8_t* datos, size_t largo) {
  const std::string texto(reinterpret_cast<const char*>(datos), largo);
  int64_t segundos = -1;
  const bool ok = LeerFecha(texto, segundos);

  const std::string t = Recortado(texto);
  bool esperado = false;
  int64_t y = 0, m = 0, d = 0;
  if (t.size() >= 10) {
    y = Parte(std::string_view(t).substr(0, 4));
    m = Parte(std::string_view(t).substr(5, 2));
    d = Parte(std::string_view(t).substr(8, 2));
    const std::chrono::year_month_day dia{std::chrono::year(static_cast<int>(y)),
                                          std::chrono::month(static_cast<unsigned>(m)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    esperado = y >= 1900 && y <= 2200 && m >= 1 && m <= 12 && d >= 1 && d <= 31 && dia.ok();
  }
  if (ok != esperado)
    Fallo(ok ? "LeerFecha aceptó un día inexistente" : "LeerFecha rechazó un día real", texto);
  if (!ok) return 0;
  char esperadoTexto[16];
  std::snprintf(esperadoTexto, sizeof esperadoTexto, "%04d-%02d-%02d", static_cast<int>(y),
                static_cast<int>(m), static_cast<int>(d));
  // Days before 1970 have no text (FechaATexto gives "" for 0 or less).
  if (segundos > 0 && FechaATexto(segundos) != esperadoTexto) {
    Fallo("FechaATexto no devuelve el día leído", texto);
  }
  return 0;
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerInitialize(int*, char***) { return orvan::Inicializar(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  return orvan::ProbarEntrada(datos, largo);
}
