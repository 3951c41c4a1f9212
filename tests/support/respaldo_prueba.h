// The backup environment the backup and transfer tests hand to the code
// under test: their database and backup folder, at a fixed moment, so the
// names of the archives and copies are known in advance.
//
// Thread rule: a constant and a pure function; any thread.
#pragma once

#include <ctime>
#include <string>

#include "backups/respaldos.h"

namespace orvan {

// 2025-03-07 14:22:33 in Madrid.
inline constexpr std::time_t kMomentoRespaldo = 1741353753;

// `base` served, backups in `carpeta`, files named for kMomentoRespaldo;
// every other field keeps its default.
inline TEntornoRespaldo EntornoRespaldo(const std::string& base, const std::string& carpeta) {
  TEntornoRespaldo e;
  e.RutaBase = base;
  e.CarpetaBackups = carpeta;
  e.Ahora = kMomentoRespaldo;
  return e;
}

}  // namespace orvan
