#include "support/fixture_mcp.h"

#include "mcp/mcp.h"
#include "sqlite/db.h"
#include "support/demo_db.h"

namespace orvan::prueba_mcp {

FixtureMcp::FixtureMcp(const std::string& prefijo, const std::string& archivo)
    : dir_(prefijo), ruta_(dir_.file(archivo)) {}

void FixtureMcp::CrearEsquemaDemo() { CrearBaseDemo(ruta_, false); }

void FixtureMcp::Ejecutar(const std::string& sql) {
  TDB db(ruta_);
  db.Exec(sql);
}

Respuesta FixtureMcp::Llamar(const char* herramienta, const json& args) {
  return Partir(LlamarHerramienta(herramienta, args, ruta_));
}

}  // namespace orvan::prueba_mcp
