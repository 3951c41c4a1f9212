// ProcesarMcp on any message against a scratch copy of the demo database:
// it never raises, answers only the endpoint's statuses, and every body it
// writes is JSON. Tools that write (crear_pedido) are undone after each
// input.
//
// Input: an optional first line "#token <presented>" turns authentication
// on with the configured token "secreto"; the rest is the HTTP body.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "comun.h"
#include "mcp/limites.h"
#include "mcp/mcp.h"

namespace orvan {

namespace {

TBaseFuzz* g_base = nullptr;

int Inicializar() {
  PrepararProceso();
  g_base = new TBaseFuzz();  // lives for the whole run
  std::filesystem::current_path(g_base->carpeta());
  return 0;
}

int ProbarEntrada(const uint8_t* datos, size_t largo) {
  std::string cuerpo(reinterpret_cast<const char*>(datos), largo);
  std::string configurado, presentado;
  if (cuerpo.rfind("#token ", 0) == 0) {
    const size_t fin = cuerpo.find('\n');
    configurado = "secreto";
    presentado = cuerpo.substr(7, fin == std::string::npos ? std::string::npos : fin - 7);
    cuerpo.erase(0, fin == std::string::npos ? cuerpo.size() : fin + 1);
  }
  // Tool calls stop after 2 s (the endpoint's own limit is a setting of
  // 30 s by default): an endless recursive query is the limit's case, not
  // a hang worth reporting.
  TLimitesConsulta limites(2);
  const TRespuestaMcp r = ProcesarMcp(cuerpo, g_base->ruta(), configurado, presentado);

  static const std::set<int> kPermitidos = {200, 202, 401};
  if (!kPermitidos.count(r.status)) Fallo("estado HTTP no previsto: " + std::to_string(r.status));
  if (r.status == 202 && !r.cuerpo.empty()) Fallo("202 con cuerpo", r.cuerpo);
  if (r.status == 401 && configurado == presentado) Fallo("401 con el token correcto");
  if (r.status != 202) {
    if (!SecuenciasCompletas(r.cuerpo)) Fallo("cuerpo que no es JSON", r.cuerpo);
    if (Utf8Estricto(cuerpo)) {
      // A valid UTF-8 request gets an answer any strict JSON reader
      // accepts (which is JSON by any lesser rule too: one parse is enough).
      if (!nlohmann::json::accept(r.cuerpo)) {
        Fallo("respuesta no legible por un lector JSON estricto", r.cuerpo);
      }
    } else if (!JsonLaxo(r.cuerpo)) {
      Fallo("cuerpo que no es JSON", r.cuerpo);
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
