#include "bridge/ajustes.h"

namespace orvan {

TEntornoRespaldo EntornoDe(const TAjustes& ajustes) {
  TEntornoRespaldo entorno;
  entorno.RutaBase = ajustes.RutaBase;
  entorno.CarpetaBackups = ajustes.CarpetaBackups;
  entorno.BackupsActivo = ajustes.BackupsActivo;
  return entorno;
}

}  // namespace orvan
