#include "foundation/formato_numeros.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orvan {

namespace {

std::string Agrupar(const std::string& digitos, const std::string& miles) {
  std::string res;
  const size_t n = digitos.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) res += miles;
    res += digitos[i];
  }
  return res;
}

}  // namespace

plataforma::TFormatoRegional SeparadoresRegionales() { return plataforma::FormatoRegional(); }

std::string FormatoMiles(double valor) { return FormatoMiles(valor, SeparadoresRegionales()); }

std::string FormatoMiles(double valor, const plataforma::TFormatoRegional& sep) {
  if (!std::isfinite(valor)) return "0";
  const double r = std::round(valor);  // halves away from zero
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(r), std::chars_format::fixed, 0);
  const std::string digitos(buf, res.ptr);
  const bool negativo = r < 0;
  return (negativo ? "-" : "") + Agrupar(digitos, sep.miles);
}

std::string FormatoUmbral(double valor) { return FormatoUmbral(valor, SeparadoresRegionales()); }

std::string FormatoUmbral(double valor, const plataforma::TFormatoRegional& sep) {
  if (!std::isfinite(valor)) return "0";
  if (valor == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::general, 15);
  std::string t(buf, res.ptr);
  std::string salida;
  size_t e = t.find('e');
  std::string mantisa = t.substr(0, e);
  for (char c : mantisa) {
    if (c == '.') {
      salida += sep.decimal;
    } else {
      salida += c;
    }
  }
  if (e != std::string::npos) {
    // "1e+20" -> "1E20", "1e-05" -> "1E-5"
    const char signo = t[e + 1];
    const int exponente = std::atoi(t.c_str() + e + 2);
    salida += "E";
    if (signo == '-') salida += "-";
    salida += std::to_string(exponente);
  }
  return salida;
}

}  // namespace orvan
