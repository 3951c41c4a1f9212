// The money tools: pending receivables (cxc) and payables (cxp) grouped by
// counterparty, and the cash book in a date range with its totals.
//
// `cartera` and `por_pagar` are one handler run on two fixed tables. Every
// outside value is bound as a parameter; only fixed SQL pieces are
// concatenated.
#include <cstdint>
#include <string>

#include "mcp/herramientas.h"
#include "mcp/resultados.h"

namespace orvan {

namespace {

// Field separator of the answer texts: a middle dot (U+00B7) between blanks.
constexpr const char* kSep = " \xC2\xB7 ";

// A receivable or payable document is pending while ABIERTA or PARCIAL; the
// totals cover every matching counterparty, not only the page shown.
json Cuentas(const json& args, const std::string& ruta, const char* tabla, const char* titulo) {
  const std::string tercero = LeerTextoRecortado(args, "tercero");
  const TPaginado pag = LeerPaginado(args, 100);

  json params = json::object();
  std::string base =
      std::string(
          "SELECT c.tercero1 AS codigo, c.tercero1name AS tercero, COUNT(*) AS documentos, "
          "SUM(c.vrTotal) AS total, SUM(c.vrCancelado) AS abonado, SUM(c.vrTotal - "
          "c.vrCancelado) AS saldo FROM ") +
      tabla + " c WHERE c.estado IN ('ABIERTA', 'PARCIAL')";
  if (!tercero.empty()) {
    base += " AND (c.tercero1 = @t OR c.tercero1name LIKE @like)";
    params["t"] = tercero;
    params["like"] = "%" + tercero + "%";
  }
  base += " GROUP BY c.tercero1, c.tercero1name";

  json cuenta;
  if (!ContarFilas(ruta, base, "IFNULL(SUM(saldo), 0) AS suma", &params, cuenta))
    return ResultadoTexto("No se pudo calcular la cartera.", true);
  const int64_t terceros = EnteroDe(cuenta, "n");
  const double suma = NumeroDe(cuenta, "suma");

  json filas;
  std::string error;
  if (!ConsultarFilas(ruta, base + " ORDER BY saldo DESC" + ClausulaLimite(pag), &params, filas,
                      error))
    return ResultadoFilas("", error, filas);
  if (terceros == 0)
    return ResultadoTexto(std::string(titulo) + ": no hay documentos pendientes para ese filtro.",
                          false);
  const auto mostradas = static_cast<int64_t>(filas.size());

  const std::string cab = std::string(titulo) + " (pendiente = ABIERTA + PARCIAL)" + kSep +
                          std::to_string(terceros) + " tercero(s)" + kSep + "saldo total " +
                          FormatoMiles(suma) + kSep + "mostrando " + std::to_string(mostradas) +
                          " desde el registro " + std::to_string(pag.offset) +
                          NotasPagina(pag, terceros, mostradas, EstiloNotas::Corto);
  return ResultadoFilas(cab, "", filas);
}

json Cartera(const json& args, const std::string& ruta) {
  return Cuentas(args, ruta, "cxc", "Cartera (cuentas por cobrar)");
}

json PorPagar(const json& args, const std::string& ruta) {
  return Cuentas(args, ruta, "cxp", "Cuentas por pagar");
}

// Not paged: the 200 newest movements, with totals over the whole range.
json MovimientosCaja(const json& args, const std::string& ruta) {
  const std::string desde = LeerTextoRecortado(args, "desde");
  const std::string hasta = LeerTextoRecortado(args, "hasta");

  json params = json::object();
  std::string base =
      "SELECT c.fecha, c.tipo, c.concepto, c.tercero1name AS tercero, c.documento, c.entra, "
      "c.sale, c.saldo FROM caja c WHERE 1=1";
  if (auto error = FiltrarFechas(desde, hasta, "c.fecha", EstiloErrorFecha::Breve, base, params))
    return *error;

  json cuenta;
  if (!ContarFilas(ruta, base, "IFNULL(SUM(entra), 0) AS e, IFNULL(SUM(sale), 0) AS s", &params,
                   cuenta))
    return ResultadoTexto("No se pudo calcular la caja.", true);
  const int64_t total = EnteroDe(cuenta, "n");

  json filas;
  std::string error;
  if (!ConsultarFilas(ruta, base + " ORDER BY c.fecha DESC, c.id DESC LIMIT 200", &params, filas,
                      error))
    return ResultadoFilas("", error, filas);
  const auto mostradas = static_cast<int64_t>(filas.size());

  std::string cab = "Movimientos de caja" + std::string(kSep) + std::to_string(total) +
                    " en total" + kSep + "ingresos " + FormatoMiles(NumeroDe(cuenta, "e")) + kSep +
                    "egresos " + FormatoMiles(NumeroDe(cuenta, "s")) + kSep + "mostrando " +
                    std::to_string(mostradas);
  if (!desde.empty()) cab += kSep + ("desde " + desde);
  if (!hasta.empty()) cab += kSep + ("hasta " + hasta);
  if (mostradas < total)
    cab += "\nSe muestran los " + std::to_string(mostradas) +
           " movimientos mas recientes; los totales si son de todo el rango.";
  return ResultadoFilas(cab, "", filas);
}

}  // namespace

std::vector<THerramienta> HerramientasCartera() {
  return {
      {"cartera",
       "Cuentas por cobrar (cxc) pendientes, agrupadas por tercero: documentos, total, abonado y "
       "saldo. Filtra por tercero (codigo o parte del nombre).",
       R"j({"type":"object","properties":{"tercero":{"type":"string","description":"Codigo o parte del nombre (opcional)"},"offset":{"type":"integer","description":"Registro desde el que empezar (para la pagina siguiente; por defecto 0)"}},"required":[]})j",
       Cartera},
      {"por_pagar",
       "Cuentas por pagar (cxp) pendientes, agrupadas por tercero. Mismos campos que cartera.",
       R"j({"type":"object","properties":{"tercero":{"type":"string","description":"Codigo o parte del nombre (opcional)"}},"required":[]})j",
       PorPagar},
      {"movimientos_caja",
       "Movimientos de caja (entra/sale/saldo) en un rango de fechas, con el total de ingresos y "
       "egresos.",
       R"j({"type":"object","properties":{"desde":{"type":"string","description":"Fecha inicial AAAA-MM-DD (opcional)"},"hasta":{"type":"string","description":"Fecha final AAAA-MM-DD (opcional)"}},"required":[]})j",
       MovimientosCaja},
  };
}

}  // namespace orvan
