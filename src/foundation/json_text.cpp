#include "foundation/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace orvan {

namespace {

constexpr size_t kCapacidadInicial = 4096;

bool NecesitaEscape(std::string_view texto) {
  for (unsigned char b : texto) {
    if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') return true;
  }
  return false;
}

void Escapar(std::string& destino, std::string_view texto, HexJson hex) {
  const char* const kHex = hex == HexJson::Mayusculas ? "0123456789ABCDEF" : "0123456789abcdef";
  size_t i = 0;
  while (i < texto.size()) {
    const auto b = static_cast<unsigned char>(texto[i]);
    switch (b) {
      case '"':
        destino += "\\\"";
        break;
      case '\\':
        destino += "\\\\";
        break;
      case 0x08:
        destino += "\\b";
        break;
      case 0x09:
        destino += "\\t";
        break;
      case 0x0A:
        destino += "\\n";
        break;
      case 0x0C:
        destino += "\\f";
        break;
      case 0x0D:
        destino += "\\r";
        break;
      default:
        if (b < 0x20) {
          const char u[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0x0F]};
          destino.append(u, sizeof u);
        } else if (b < 0x80) {
          destino.push_back(static_cast<char>(b));
        } else {
          const size_t largo = LargoUtf8(texto, i);
          if (largo > 0) {
            destino.append(texto.substr(i, largo));
            i += largo;
            continue;
          }
          destino += "\xEF\xBF\xBD";
        }
    }
    ++i;
  }
}

std::string SinCerosFinales(std::string cifras) {
  while (!cifras.empty() && cifras.back() == '0') cifras.pop_back();
  return cifras;
}

}  // namespace

size_t LargoUtf8(std::string_view texto, size_t pos) {
  const auto b = static_cast<unsigned char>(texto[pos]);
  if (b < 0x80) return 1;
  size_t largo = 0;
  if (b >= 0xC0 && b <= 0xDF)
    largo = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    largo = 3;
  else if (b >= 0xF0 && b <= 0xF7)
    largo = 4;
  if (largo == 0 || pos + largo > texto.size()) return 0;
  for (size_t i = 1; i < largo; ++i) {
    const auto c = static_cast<unsigned char>(texto[pos + i]);
    if (c < 0x80 || c > 0xBF) return 0;
  }
  return largo;
}

TDecimal15 Decimal15(double valor) {
  // to_chars never reads the process locale, unlike printf.
  char buf[64];
  auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::scientific, 14);
  (void)ec;
  std::string_view texto(buf, static_cast<size_t>(fin - buf));
  // Just below the largest double, rounding to 15 digits names a number no
  // double reaches (1.79769313486232e308), which JSON readers reject: cut
  // the 17-digit form to 15 digits there instead.
  double comprobado = 0;
  if (std::fabs(valor) > 1e308 &&
      std::from_chars(texto.data(), texto.data() + texto.size(), comprobado).ec ==
          std::errc::result_out_of_range) {
    auto [fin17, ec17] =
        std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::scientific, 16);
    (void)ec17;
    const std::string_view largo(buf, static_cast<size_t>(fin17 - buf));
    const size_t e = largo.find('e');
    const size_t cifras = (largo[0] == '-' ? 1 : 0) + 16;  // sign, digit, ".", 14 digits
    std::memmove(buf + cifras, buf + e, largo.size() - e);
    texto = std::string_view(buf, cifras + largo.size() - e);
  }
  TDecimal15 d;
  if (!texto.empty() && texto[0] == '-') {
    d.negativo = true;
    texto.remove_prefix(1);
  }
  const size_t e = texto.find('e');
  for (char c : texto.substr(0, e)) {
    if (c != '.') d.cifras.push_back(c);
  }
  std::string_view exp = texto.substr(e + 1);
  if (!exp.empty() && exp[0] == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), d.exponente);
  return d;
}

namespace json_text_internal {

// The general float format with 15 significant digits, written with "e".
std::string FormatoGeneral(double valor) {
  const TDecimal15 d = Decimal15(valor);
  std::string texto = d.negativo ? "-" : "";
  if (d.exponente >= 15 || d.exponente < -5) {
    texto.push_back(d.cifras[0]);
    const std::string resto = SinCerosFinales(d.cifras.substr(1));
    if (!resto.empty()) texto += "." + resto;
    texto += "e" + std::to_string(d.exponente);
    return texto;
  }
  std::string entera;
  std::string fraccion;
  if (d.exponente >= 0) {
    entera = d.cifras.substr(0, static_cast<size_t>(d.exponente) + 1);
    fraccion = d.cifras.substr(static_cast<size_t>(d.exponente) + 1);
  } else {
    entera = "0";
    fraccion = std::string(static_cast<size_t>(-d.exponente - 1), '0') + d.cifras;
  }
  texto += entera;
  fraccion = SinCerosFinales(fraccion);
  if (!fraccion.empty()) texto += "." + fraccion;
  return texto;
}

char* EscribirFloat(char* destino, double valor) {
  // JSON has no infinity; "null" keeps the text valid, as for NaN.
  if (std::isnan(valor) || std::isinf(valor)) {
    std::memcpy(destino, "null", 4);
    return destino + 4;
  }
  if (valor == 0.0) {
    *destino = '0';
    return destino + 1;
  }
  const double magnitud = std::fabs(valor);
  if (magnitud >= 0.0001 && magnitud < 1e15) {
    if (std::trunc(valor) == valor) {
      return std::to_chars(destino, destino + kLargoFloat, static_cast<int64_t>(valor)).ptr;
    }
    // Most values of a result: printf's %.15g, which to_chars writes
    // without the locale or a heap string, is the same text as long as it
    // chose the fixed form.
    const auto [fin, ec] =
        std::to_chars(destino, destino + kLargoFloat, valor, std::chars_format::general, 15);
    if (ec == std::errc() && std::find(destino, fin, 'e') == fin) return fin;
  }
  const std::string texto = FormatoGeneral(valor);
  std::memcpy(destino, texto.data(), texto.size());
  return destino + texto.size();
}

}  // namespace json_text_internal

using json_text_internal::EscribirFloat;
using json_text_internal::kLargoFloat;

std::string JsonEscape(std::string_view texto) {
  if (!NecesitaEscape(texto)) return std::string(texto);
  std::string destino;
  destino.reserve(texto.size() + 64);
  Escapar(destino, texto, HexJson::Minusculas);
  return destino;
}

void JsonEscapeAppend(std::string& destino, std::string_view texto, HexJson hex) {
  if (!NecesitaEscape(texto)) {
    destino.append(texto);
  } else {
    Escapar(destino, texto, hex);
  }
}

std::string JsonEscapeDropControls(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() + 8);
  for (char c : texto) {
    switch (c) {
      case '"':
        r += "\\\"";
        break;
      case '\\':
        r += "\\\\";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\r':
        r += "\\r";
        break;
      case '\t':
        r += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) r += c;
    }
  }
  return r;
}

std::string JsonFloat(double valor) {
  char texto[kLargoFloat];
  return std::string(texto, EscribirFloat(texto, valor));
}

namespace {

// The length of the last text taken on this thread. Connection threads serve
// one request after another, and a client tends to ask the same kind of
// question again: starting the next text at that size saves regrowing it by
// doubling, and copying it each time, up to the same length. Capped so one
// huge answer does not make every later one start huge.
thread_local size_t largoPrevio = 0;
constexpr size_t kTopeLargoPrevio = 1 << 20;

}  // namespace

TJsonBuf::TJsonBuf() {
  for (bool& f : firstAtLevel_) f = true;
  Reservar(std::clamp<size_t>(largoPrevio, 256, kTopeLargoPrevio));
}

void TJsonBuf::Reservar(size_t n) {
  const size_t necesario = data_.size() + n;
  if (necesario <= data_.capacity()) return;
  size_t capacidad = data_.capacity() < kCapacidadInicial ? kCapacidadInicial : data_.capacity();
  while (capacidad < necesario) capacidad *= 2;
  data_.reserve(capacidad);
}

// Past the nesting limit (or after an unbalanced end) the text is undefined,
// but the flags are never indexed out of range.
bool* TJsonBuf::Bandera() {
  return (depth_ >= 0 && depth_ < 32) ? &firstAtLevel_[depth_] : nullptr;
}

void TJsonBuf::Separador() {
  if (depth_ == 0) return;
  bool* primero = Bandera();
  if (!primero) return;
  if (!*primero) {
    Reservar(1);
    data_.push_back(',');
  }
  *primero = false;
}

void TJsonBuf::BeginObject() {
  Separador();
  Reservar(1);
  data_.push_back('{');
  ++depth_;
  if (bool* primero = Bandera()) *primero = true;
}

void TJsonBuf::EndObject() {
  Reservar(1);
  data_.push_back('}');
  --depth_;
}

void TJsonBuf::BeginArray() {
  Separador();
  Reservar(1);
  data_.push_back('[');
  ++depth_;
  if (bool* primero = Bandera()) *primero = true;
}

void TJsonBuf::EndArray() {
  Reservar(1);
  data_.push_back(']');
  --depth_;
}

void TJsonBuf::AddRawKey(std::string_view fragmento) {
  Separador();
  Reservar(fragmento.size());
  data_.append(fragmento);
  if (bool* primero = Bandera()) *primero = true;
}

void TJsonBuf::AddString(std::string_view texto) {
  Separador();
  Reservar(texto.size() + 2);
  data_.push_back('"');
  JsonEscapeAppend(data_, texto);
  data_.push_back('"');
}

void TJsonBuf::AddInt(int64_t valor) {
  Separador();
  char buf[24];
  auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, valor);
  (void)ec;
  Reservar(static_cast<size_t>(fin - buf));
  data_.append(buf, fin);
}

void TJsonBuf::AddFloat(double valor) {
  Separador();
  char texto[kLargoFloat];
  char* fin = EscribirFloat(texto, valor);
  Reservar(static_cast<size_t>(fin - texto));
  data_.append(texto, static_cast<size_t>(fin - texto));
}

void TJsonBuf::AddNull() {
  Separador();
  Reservar(4);
  data_.append("null", 4);
}

std::string TJsonBuf::GetText() const { return data_; }

std::string TJsonBuf::TakeText() {
  largoPrevio = data_.size() + data_.size() / 8;  // a little room to grow
  std::string texto = std::move(data_);
  data_ = std::string();
  depth_ = 0;
  for (bool& f : firstAtLevel_) f = true;
  return texto;
}

}  // namespace orvan
