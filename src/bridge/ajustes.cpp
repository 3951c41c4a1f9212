#include "bridge/ajustes.h"

TEntornoRespaldo EntornoDe(const TAjustes& ajustes) {
  TEntornoRespaldo entorno;
  entorno.RutaBase = ajustes.RutaBase;
  entorno.CarpetaBackups = ajustes.CarpetaBackups;
  entorno.BackupsActivo = ajustes.BackupsActivo;
  return entorno;
}
