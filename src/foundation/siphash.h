// SipHash-2-4 (Aumasson and Bernstein, 2012): a keyed 64-bit hash of a
// byte string. With a key the sender does not know, nobody can choose texts
// that all land in one slot of a hash table, as they can with an unkeyed
// hash (hash flooding): a table of untrusted keys stays linear.
//
// Usage:
//   const TClaveSip& clave = ClaveSipDelProceso();
//   uint64_t h = SipHash24(clave, texto);
//
// Thread rule: pure functions; the process key is made once, on first use,
// by whichever thread asks first. Nothing here throws.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvan {

using TClaveSip = std::array<uint8_t, 16>;

uint64_t SipHash24(const TClaveSip& clave, std::string_view datos);

// A random key, the same for the whole process.
const TClaveSip& ClaveSipDelProceso();

}  // namespace orvan
