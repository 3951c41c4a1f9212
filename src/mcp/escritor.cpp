#include "mcp/escritor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/json_text.h"

namespace orvan {

namespace {

void EscribirNumeroEntero(int64_t v, std::string& destino) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  destino.append(buf, r.ptr);
}

void EscribirNumeroSinSigno(uint64_t v, std::string& destino) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  destino.append(buf, r.ptr);
}

constexpr size_t kDecimales = 10;

// Adds one unit of the last decimal to the decimal number entera.fraccion
// (both plain digit strings), carrying into the integer part.
void Incrementar(std::string& entera, std::string& fraccion) {
  for (size_t i = fraccion.size(); i-- > 0;) {
    if (fraccion[i] != '9') {
      ++fraccion[i];
      return;
    }
    fraccion[i] = '0';
  }
  for (size_t i = entera.size(); i-- > 0;) {
    if (entera[i] != '9') {
      ++entera[i];
      return;
    }
    entera[i] = '0';
  }
  entera.insert(0, "1");
}

}  // namespace

std::string TJSONNumeroPlano::AsJson() const {
  if (!std::isfinite(valor_)) return "null";
  // The pattern works on the 15 significant digits of the value, never on
  // its exact binary expansion (1234567.6 is 1234567.6000000000931...).
  const TDecimal15 d = Decimal15(valor_);
  std::string entera, fraccion;
  if (d.exponente >= 0) {
    const size_t n = static_cast<size_t>(d.exponente) + 1;
    entera = n <= d.cifras.size() ? d.cifras.substr(0, n)
                                  : d.cifras + std::string(n - d.cifras.size(), '0');
    if (n < d.cifras.size()) fraccion = d.cifras.substr(n);
  } else {
    entera = "0";
    fraccion = std::string(static_cast<size_t>(-d.exponente - 1), '0') + d.cifras;
  }
  // At most ten decimals, the dropped part rounded half away from zero.
  if (fraccion.size() > kDecimales) {
    const bool arriba = fraccion[kDecimales] >= '5';
    fraccion.resize(kDecimales);
    if (arriba) Incrementar(entera, fraccion);
  }
  while (!fraccion.empty() && fraccion.back() == '0') fraccion.pop_back();
  std::string texto = entera;
  if (!fraccion.empty()) texto += "." + fraccion;
  if (d.negativo && texto != "0") texto.insert(0, "-");
  return texto;
}

std::string TJSONNumeroPlano::AsString() const {
  if (std::isnan(valor_)) return "Nan";
  if (std::isinf(valor_)) return valor_ > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, valor_, std::chars_format::scientific, 16);
  std::string texto(buf, r.ptr);
  // to_chars writes at least two exponent digits in lower case; the text
  // form always has "E", a sign and three digits.
  size_t e = texto.find('e');
  std::string mantisa = texto.substr(0, e);
  char signo = texto[e + 1];
  int exponente = std::atoi(texto.c_str() + e + 2);
  char exp[8];
  std::snprintf(exp, sizeof exp, "%03d", exponente);
  return mantisa + "E" + signo + exp;
}

size_t LargoEscapado(std::string_view texto) {
  size_t n = 0;
  size_t i = 0;
  while (i < texto.size()) {
    const auto c = static_cast<unsigned char>(texto[i]);
    if (c == '"' || c == '\\' || c == 8 || c == 9 || c == 10 || c == 12 || c == 13) {
      n += 2;
    } else if (c < 32) {
      n += 6;
    } else if (c < 128) {
      n += 1;
    } else {
      const size_t largo = LargoUtf8(texto, i);
      if (largo == 0) {
        n += 3;
      } else {
        n += largo;
        i += largo;
        continue;
      }
    }
    ++i;
  }
  return n;
}

void EscribirJson(const json& valor, std::string& destino) {
  switch (valor.type()) {
    case json::value_t::object: {
      if (valor.empty()) {
        destino += "{}";
        break;
      }
      destino += "{ ";
      bool primero = true;
      for (auto it = valor.begin(); it != valor.end(); ++it) {
        if (!primero) destino += ", ";
        primero = false;
        destino += '"';
        JsonEscapeAppend(destino, it.key(), HexJson::Mayusculas);
        destino += "\" : ";
        EscribirJson(it.value(), destino);
      }
      destino += " }";
      break;
    }
    case json::value_t::array: {
      destino += '[';
      bool primero = true;
      for (const auto& item : valor) {
        if (!primero) destino += ", ";
        primero = false;
        EscribirJson(item, destino);
      }
      destino += ']';
      break;
    }
    case json::value_t::string:
      destino += '"';
      JsonEscapeAppend(destino, valor.get_ref<const std::string&>(), HexJson::Mayusculas);
      destino += '"';
      break;
    case json::value_t::boolean:
      destino += valor.get<bool>() ? "true" : "false";
      break;
    case json::value_t::number_integer:
      EscribirNumeroEntero(valor.get<int64_t>(), destino);
      break;
    case json::value_t::number_unsigned:
      EscribirNumeroSinSigno(valor.get<uint64_t>(), destino);
      break;
    case json::value_t::number_float:
      destino += TJSONNumeroPlano(valor.get<double>()).AsJson();
      break;
    default:  // null, discarded, binary
      destino += "null";
      break;
  }
}

std::string TextoJsonMcp(const json& valor) {
  std::string texto;
  EscribirJson(valor, texto);
  return texto;
}

}  // namespace orvan
