// TAjustes: the settings one request works with, published by the server as
// one immutable snapshot (see bridge/server.h for when it is re-read).
//
// Thread rule: a snapshot is never changed after it is published; any thread
// may read the one it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backups/respaldos.h"

namespace orvan {

struct TAjustes {
  std::string RutaBase;
  std::string Pass;
  bool McpActivo = false;
  std::string McpToken;
  bool BackupsActivo = true;
  std::string CarpetaBackups;                // the effective backup folder, trimmed
  uint16_t Puerto = 0;                       // port listened on; 0 until Iniciar succeeds
  std::vector<std::string> HostsPermitidos;  // LeerHostsPermitidos of the ini value
  int McpLimiteSegundos = 30;
};

// What backups, download and restore need of a snapshot.
TEntornoRespaldo EntornoDe(const TAjustes& ajustes);

}  // namespace orvan
