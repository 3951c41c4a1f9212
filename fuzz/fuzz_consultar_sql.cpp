// The consultar_sql guard: whatever text gets past it runs without changing
// the database or its folder, and never shows the data of the tables the
// tool refuses (they hold kMarcaSecreta in the scratch database).
//
// Input: the "sql" argument; a first byte 0x01 asks for the CSV format.
#include <filesystem>
#include <string>

#include "comun.h"
#include "foundation/cadenas.h"
#include "mcp/herramientas_esquema.h"

namespace orvan {

namespace {

TBaseFuzz* g_base = nullptr;

bool ContieneSinCaso(const std::string& texto, const std::string& parte) {
  return MayusculasAscii(texto).find(MayusculasAscii(parte)) != std::string::npos;
}

int Inicializar() {
  PrepararProceso();
  g_base = new TBaseFuzz();  // lives for the whole run
  std::filesystem::current_path(g_base->carpeta());
  return 0;
}

int ProbarEntrada(const uint8_t* datos, size_t largo) {
  std::string sql(reinterpret_cast<const char*>(datos), largo);
  json args = json::object();
  if (!sql.empty() && sql[0] == '\x01') {
    args["formato"] = "csv";
    sql.erase(0, 1);
  }
  // A recursive query may legitimately never end (the tool adds LIMIT only
  // to the outer query); the guard is about writes, not time.
  if (MayusculasAscii(sql).find("RECURSIVE") != std::string::npos) return 0;
  args["sql"] = sql;
  const json r = HerramientaConsultarSql(args, g_base->ruta());

  if (!r.is_object() || !r.contains("content") || !r.contains("isError")) {
    Fallo("resultado de herramienta mal formado");
  }
  const std::string texto = r["content"][0]["text"].get<std::string>();
  if (g_base->Cambiada()) {
    Fallo("una consulta admitida cambió la base o su carpeta", sql);
  }
  // The text may echo the input (an error message quoting it); only data
  // the input did not spell out counts.
  if (!ContieneSinCaso(sql, kMarcaSecreta) && texto.find(kMarcaSecreta) != std::string::npos) {
    Fallo("consultar_sql mostró datos de una tabla reservada", sql);
  }
  return 0;
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerInitialize(int*, char***) { return orvan::Inicializar(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  return orvan::ProbarEntrada(datos, largo);
}
