// CrearPedido with any argument text on a scratch database: exactly one of
// result and error, a refusal writes nothing, and a created order is one
// header with one line per item and the counter moved by one.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "comun.h"
#include "orders/pedidos.h"
#include "sqlite/db.h"

namespace orvan {

namespace {

TBaseFuzz* g_base = nullptr;
int64_t g_pedidos = 0, g_lineas = 0, g_contadores = 0;

int64_t Escalar(TDB& db, const std::string& sql) {
  TStmt st = db.Prepare(sql);
  if (st.Step() != SQLITE_ROW_) Fallo("consulta de control sin fila", sql);
  return st.ColumnInt64(0);
}

int Inicializar() {
  PrepararProceso();
  g_base = new TBaseFuzz();  // lives for the whole run
  {
    TDB db(g_base->ruta());
    g_pedidos = Escalar(db, "SELECT COUNT(*) FROM pedidos");
    g_lineas = Escalar(db, "SELECT COUNT(*) FROM pedidos_items");
    g_contadores = Escalar(db, "SELECT SUM(c_pedido) FROM aa_contadores");
  }
  std::filesystem::current_path(g_base->carpeta());
  return 0;
}

int ProbarEntrada(const uint8_t* datos, size_t largo) {
  const std::string args(reinterpret_cast<const char*>(datos), largo);
  const TResultadoPedido r = CrearPedido(args, g_base->ruta());

  if (r.resultJson.empty() == r.errorText.empty()) Fallo("se esperaba resultado o error, uno solo");
  if (!r.errorText.empty()) {
    // A journal may come and go; what must not change is the file's bytes
    // (compared only when it was written at all) or what the folder holds.
    if (!g_base->Extras().empty() || (g_base->ArchivoTocado() && !g_base->IgualAPlantilla())) {
      Fallo("un pedido rechazado escribió en la base", r.errorText);
    }
    g_base->Restaurar();
    return 0;
  }
  const auto res = nlohmann::json::parse(r.resultJson, nullptr, false);
  if (res.is_discarded() || !res.is_object() || res.value("ok", false) != true) {
    Fallo("resultado que no es el objeto esperado", r.resultJson);
  }
  const auto entrada = nlohmann::json::parse(args, nullptr, false);
  if (entrada.is_discarded() || !entrada.is_object() || !entrada.contains("items") ||
      !entrada["items"].is_array() || entrada["items"].empty()) {
    Fallo("pedido creado sin items en la entrada", args);
  }
  const std::string documento = res.value("documento", "");
  const size_t lineas = entrada["items"].size();
  {
    TDB db(g_base->ruta());
    if (Escalar(db, "SELECT COUNT(*) FROM pedidos") != g_pedidos + 1) {
      Fallo("no quedó exactamente un encabezado nuevo", r.resultJson);
    }
    if (Escalar(db, "SELECT COUNT(*) FROM pedidos_items") !=
        g_lineas + static_cast<int64_t>(lineas)) {
      Fallo("no quedó una línea por item", r.resultJson);
    }
    json p = json::object();
    p["d"] = documento;
    TStmt st = db.Prepare("SELECT COUNT(*) FROM pedidos_items WHERE docRef = @d", &p);
    st.Step();
    if (st.ColumnInt64(0) != static_cast<int64_t>(lineas)) {
      Fallo("las líneas no llevan el documento del pedido", r.resultJson);
    }
    if (Escalar(db, "SELECT SUM(c_pedido) FROM aa_contadores") <= g_contadores) {
      Fallo("el contador no avanzó", r.resultJson);
    }
  }
  g_base->Restaurar();
  return 0;
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerInitialize(int*, char***) { return orvan::Inicializar(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  return orvan::ProbarEntrada(datos, largo);
}
