#include "foundation/siphash.h"

#include <random>

namespace orvan {

namespace {

uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

uint64_t Leer64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct TEstado {
  uint64_t v0, v1, v2, v3;

  void Ronda() {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
  }

  void Comprimir(uint64_t m) {
    v3 ^= m;
    Ronda();
    Ronda();
    v0 ^= m;
  }
};

}  // namespace

uint64_t SipHash24(const TClaveSip& clave, std::string_view datos) {
  const uint64_t k0 = Leer64(clave.data());
  const uint64_t k1 = Leer64(clave.data() + 8);
  TEstado s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(datos.data());
  const size_t n = datos.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) s.Comprimir(Leer64(p + i));
  uint64_t ultimo = static_cast<uint64_t>(n & 0xFF) << 56;
  for (size_t j = 0; i + j < n; ++j) ultimo |= static_cast<uint64_t>(p[i + j]) << (8 * j);
  s.Comprimir(ultimo);
  s.v2 ^= 0xFF;
  for (int r = 0; r < 4; ++r) s.Ronda();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

const TClaveSip& ClaveSipDelProceso() {
  static const TClaveSip clave = [] {
    TClaveSip k;
    std::random_device azar;
    for (size_t i = 0; i < k.size(); i += 4) {
      const uint32_t v = azar();
      for (size_t j = 0; j < 4; ++j) k[i + j] = static_cast<uint8_t>(v >> (8 * j));
    }
    return k;
  }();
  return clave;
}

}  // namespace orvan
