#include "mcp/escritor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char kHex[] = "0123456789ABCDEF";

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

}  // namespace

std::string TJSONNumeroPlano::AsJson() const {
  if (!std::isfinite(valor_)) return "null";
  // Fixed notation needs up to 309 integral digits for the largest double.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, valor_, std::chars_format::fixed, 10);
  std::string texto(buf, r.ptr);
  size_t punto = texto.find('.');
  if (punto != std::string::npos) {
    size_t fin = texto.find_last_not_of('0');
    if (fin == punto) fin--;  // drop the point too
    texto.erase(fin + 1);
  }
  if (texto == "-0") texto = "0";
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

void EscaparJson(std::string_view texto, std::string& destino) {
  for (unsigned char c : texto) {
    switch (c) {
      case '"':
        destino += "\\\"";
        break;
      case '\\':
        destino += "\\\\";
        break;
      case 8:
        destino += "\\b";
        break;
      case 9:
        destino += "\\t";
        break;
      case 10:
        destino += "\\n";
        break;
      case 12:
        destino += "\\f";
        break;
      case 13:
        destino += "\\r";
        break;
      default:
        if (c < 32) {
          destino += "\\u00";
          destino += kHex[c >> 4];
          destino += kHex[c & 15];
        } else {
          destino += static_cast<char>(c);
        }
    }
  }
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
        EscaparJson(it.key(), destino);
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
      EscaparJson(valor.get_ref<const std::string&>(), destino);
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
