#include "foundation/cadenas.h"

#include <charconv>
#include <system_error>

namespace orvan {

namespace {

bool Blanco(char c) { return static_cast<unsigned char>(c) <= 0x20; }

char MayusculaAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One part of a date: a decimal number with an optional sign; 0 when it is
// anything else.
int ParteFecha(std::string_view texto, size_t desde, size_t largo) {
  if (desde >= texto.size()) return 0;
  std::string_view parte = texto.substr(desde, largo);
  if (!parte.empty() && parte[0] == '+') parte.remove_prefix(1);
  int valor = 0;
  const auto [fin, error] = std::from_chars(parte.data(), parte.data() + parte.size(), valor);
  if (error != std::errc() || fin != parte.data() + parte.size()) return 0;
  return valor;
}

}  // namespace

char MinusculaAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string MinusculasAscii(std::string_view texto) {
  std::string r(texto);
  for (char& c : r) c = MinusculaAscii(c);
  return r;
}

std::string MayusculasAscii(std::string_view texto) {
  std::string r(texto);
  for (char& c : r) c = MayusculaAscii(c);
  return r;
}

bool IgualesSinMayusculas(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (MinusculaAscii(a[i]) != MinusculaAscii(b[i])) return false;
  }
  return true;
}

bool EmpiezaSinMayusculas(std::string_view texto, std::string_view prefijo) {
  return texto.size() >= prefijo.size() &&
         IgualesSinMayusculas(texto.substr(0, prefijo.size()), prefijo);
}

std::string_view RecortarVista(std::string_view texto) {
  while (!texto.empty() && Blanco(texto.front())) texto.remove_prefix(1);
  while (!texto.empty() && Blanco(texto.back())) texto.remove_suffix(1);
  return texto;
}

std::string Recortar(std::string_view texto) { return std::string(RecortarVista(texto)); }

bool IgualesTiempoConstante(std::string_view a, std::string_view b) {
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diferencia = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diferencia |= x ^ y;
  }
  return diferencia == 0;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string texto(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    texto[2 * i] = kDigitos[b >> 4];
    texto[2 * i + 1] = kDigitos[b & 0x0F];
  }
  return texto;
}

std::optional<std::chrono::year_month_day> LeerDiaAAAAMMDD(std::string_view texto) {
  using namespace std::chrono;
  const int anio = ParteFecha(texto, 0, 4);
  const int mes = ParteFecha(texto, 5, 2);
  const int dia = ParteFecha(texto, 8, 2);
  if (anio < 1 || anio > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > 31) return std::nullopt;
  const year_month_day ymd{year{anio}, month{static_cast<unsigned>(mes)},
                           day{static_cast<unsigned>(dia)}};
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

}  // namespace orvan
