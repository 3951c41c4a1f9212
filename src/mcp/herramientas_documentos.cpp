// TEMPORARY placeholder so the tool table links; the real tools replace it.
#include "mcp/herramientas.h"

std::vector<THerramienta> HerramientasDocumentos() { return {}; }
