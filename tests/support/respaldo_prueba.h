// The backup environment the backup and transfer tests hand to the code
// under test: their database and backup folder, at a fixed moment, so the
// names of the archives and copies are known in advance; and the upload
// text with one escape that the restore tests send.
//
// Thread rule: a constant and pure functions; any thread.
#pragma once

#include <cstdio>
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

// The upload's text with the Base64 character at `posicion` written as a
// \u00XX escape.
inline std::string Escapado(const std::string& b64, size_t posicion) {
  char escape[7];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(b64[posicion]));
  return b64.substr(0, posicion) + escape + b64.substr(posicion + 1);
}

}  // namespace orvan
