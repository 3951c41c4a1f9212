#include "foundation/direccion.h"

#include "foundation/config.h"

namespace orvan {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

}  // namespace

int32_t RangoDireccion(const std::string& ip) {
  if (ip.starts_with("192.168.")) return 1;
  if (ip.starts_with("10.")) return 2;
  // Any 172.x address, not only the private 16..31 block.
  if (ip.starts_with("172.")) return 3;
  return 4;
}

std::string ElegirDireccion(const std::vector<plataforma::TAdaptador>& adaptadores) {
  std::string mejor;
  int32_t mejorRango = 99;
  for (const plataforma::TAdaptador& adaptador : adaptadores) {
    if (adaptador.loopback) continue;
    for (const std::string& direccion : adaptador.direcciones) {
      const std::string ip = Recortar(direccion);
      if (ip.empty() || ip == "0.0.0.0" || ip.starts_with("127.")) continue;
      const int32_t rango = RangoDireccion(ip);
      // Strictly lower: on a tie the first address listed wins.
      if (rango < mejorRango) {
        mejor = ip;
        mejorRango = rango;
      }
    }
  }
  return mejor.empty() ? kLoopback : mejor;
}

std::string DireccionLocal() { return ElegirDireccion(plataforma::ListarAdaptadores()); }

}  // namespace orvan
