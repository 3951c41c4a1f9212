// The LAN IPv4 address shown to users ("http://" + address + ":" + port +
// "/proxy"). Pure queries of the adapter table; no state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvan {

// Preference rank of an address, lower is better: 192.168. 1, 10. 2,
// 172. 3, anything else 4.
int32_t RangoDireccion(const std::string& ip);

// The best address of an adapter list (loopback adapters, blank, 0.0.0.0
// and 127.* addresses skipped; the first address met wins a tie);
// "127.0.0.1" when none qualifies.
std::string ElegirDireccion(const std::vector<plataforma::TAdaptador>& adaptadores);

// ElegirDireccion of the system's adapters.
std::string DireccionLocal();

}  // namespace orvan
