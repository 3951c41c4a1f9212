#include "foundation/sha256_base64.h"

#include <algorithm>
#include <cstring>

#include "foundation/cadenas.h"

namespace orvan {

namespace {

constexpr uint32_t kRondas[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Bloque(uint32_t estado[8], const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = (uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) |
           (uint32_t{p[4 * i + 2]} << 8) | uint32_t{p[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = estado[0], b = estado[1], c = estado[2], d = estado[3];
  uint32_t e = estado[4], f = estado[5], g = estado[6], h = estado[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRondas[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  estado[0] += a;
  estado[1] += b;
  estado[2] += c;
  estado[3] += d;
  estado[4] += e;
  estado[5] += f;
  estado[6] += g;
  estado[7] += h;
}

// Hashes the concatenation of two pieces without joining them first, so
// HMAC never copies a large message.
TDigest Sha256Dos(std::string_view primera, std::string_view segunda) {
  uint32_t estado[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t bloque[64];
  size_t lleno = 0;
  auto absorber = [&](std::string_view datos) {
    const auto* p = reinterpret_cast<const uint8_t*>(datos.data());
    size_t resto = datos.size();
    while (resto > 0) {
      if (lleno == 0 && resto >= 64) {
        Bloque(estado, p);
        p += 64;
        resto -= 64;
        continue;
      }
      const size_t n = std::min(resto, 64 - lleno);
      std::memcpy(bloque + lleno, p, n);
      lleno += n;
      p += n;
      resto -= n;
      if (lleno == 64) {
        Bloque(estado, bloque);
        lleno = 0;
      }
    }
  };
  absorber(primera);
  absorber(segunda);

  const uint64_t bits = (static_cast<uint64_t>(primera.size()) + segunda.size()) * 8;
  bloque[lleno++] = 0x80;
  if (lleno > 56) {
    std::memset(bloque + lleno, 0, 64 - lleno);
    Bloque(estado, bloque);
    lleno = 0;
  }
  std::memset(bloque + lleno, 0, 56 - lleno);
  for (int i = 0; i < 8; ++i) bloque[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Bloque(estado, bloque);

  TDigest digest;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(estado[i] >> (24 - 8 * j));
  }
  return digest;
}

std::string_view Vista(const TDigest& d) {
  return std::string_view(reinterpret_cast<const char*>(d.data()), d.size());
}

}  // namespace

TDigest Sha256(std::string_view datos) { return Sha256Dos(datos, std::string_view()); }

TDigest HmacSha256(std::string_view clave, std::string_view mensaje) {
  uint8_t k[64] = {};
  if (clave.size() > 64) {
    const TDigest corta = Sha256(clave);
    std::memcpy(k, corta.data(), corta.size());
  } else {
    std::memcpy(k, clave.data(), clave.size());
  }
  char interior[64];
  char exterior[64];
  for (int i = 0; i < 64; ++i) {
    interior[i] = static_cast<char>(k[i] ^ 0x36);
    exterior[i] = static_cast<char>(k[i] ^ 0x5C);
  }
  const TDigest dentro = Sha256Dos(std::string_view(interior, 64), mensaje);
  return Sha256Dos(std::string_view(exterior, 64), Vista(dentro));
}

std::string HmacSha256Hex(std::string_view clave, std::string_view mensaje) {
  return Hex(Vista(HmacSha256(clave, mensaje)));
}

std::string Base64Encode(std::string_view datos) {
  std::string texto;
  texto.reserve((datos.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const uint8_t*>(datos.data());
  size_t i = 0;
  for (; i + 3 <= datos.size(); i += 3) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    texto += kAlfabeto[(v >> 18) & 63];
    texto += kAlfabeto[(v >> 12) & 63];
    texto += kAlfabeto[(v >> 6) & 63];
    texto += kAlfabeto[v & 63];
  }
  const size_t resto = datos.size() - i;
  if (resto > 0) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (resto == 2) v |= uint32_t{p[i + 1]} << 8;
    texto += kAlfabeto[(v >> 18) & 63];
    texto += kAlfabeto[(v >> 12) & 63];
    texto += resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=';
    texto += '=';
  }
  return texto;
}

void TBase64Decodificador::Agregar(std::string_view trozo, std::string& salida) {
  static const auto kValores = [] {
    std::array<int8_t, 256> tabla;
    tabla.fill(-1);
    for (int i = 0; i < 64; ++i)
      tabla[static_cast<unsigned char>(kAlfabeto[i])] = static_cast<int8_t>(i);
    return tabla;
  }();
  if (terminado_) return;
  salida.reserve(salida.size() + trozo.size() / 4 * 3 + 3);
  // Bits are gathered one character at a time, so missing padding needs no
  // special case: leftover bits of an incomplete group are dropped.
  for (unsigned char c : trozo) {
    if (c == '=') {
      terminado_ = true;
      return;
    }
    const int v = kValores[c];
    if (v < 0) continue;
    acumulado_ = (acumulado_ << 6) | static_cast<uint32_t>(v);
    bits_ += 6;
    if (bits_ >= 8) {
      bits_ -= 8;
      salida += static_cast<char>((acumulado_ >> bits_) & 0xFF);
    }
  }
}

std::string Base64Decode(std::string_view texto) {
  std::string datos;
  TBase64Decodificador decodificador;
  decodificador.Agregar(texto, datos);
  return datos;
}

}  // namespace orvan
