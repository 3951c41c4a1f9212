// The money tools: pending receivables (cxc) and payables (cxp) grouped by
// counterparty, and the cash book in a date range with its totals.
//
// `cartera` and `por_pagar` are one handler run on two fixed tables. Every
// outside value is bound as a parameter; only fixed SQL pieces are
// concatenated.
#include <cstdint>
#include <string>

#include "foundation/formato_numeros.h"
#include "mcp/argumentos.h"
#include "mcp/fechas.h"
#include "mcp/herramientas.h"
#include "mcp/paginas.h"
#include "mcp/resultados.h"

namespace orvan {

namespace {

// The cash book is not paged: one page of the 200 newest movements.
constexpr TPaginado kUltimosMovimientos{200, 200, 0};

// A receivable or payable document is pending while ABIERTA or PARCIAL; the
// totals cover every matching counterparty, not only the page shown.
json Cuentas(const json& args, const std::string& rutaBase, const char* tabla, const char* titulo) {
  const std::string tercero = LeerTextoRecortado(args, "tercero");

  TConsultaPaginada consulta;
  consulta.sql =
      std::string(
          "SELECT c.tercero1 AS codigo, c.tercero1name AS tercero, COUNT(*) AS documentos, "
          "SUM(c.vrTotal) AS total, SUM(c.vrCancelado) AS abonado, SUM(c.vrTotal - "
          "c.vrCancelado) AS saldo FROM ") +
      tabla + " c WHERE c.estado IN ('ABIERTA', 'PARCIAL')";
  if (!tercero.empty()) {
    consulta.sql += " AND (c.tercero1 = @t OR c.tercero1name LIKE @like)";
    consulta.parametros["t"] = tercero;
    consulta.parametros["like"] = "%" + tercero + "%";
  }
  consulta.sql += " GROUP BY c.tercero1, c.tercero1name";
  consulta.agregados = "IFNULL(SUM(saldo), 0) AS suma";
  consulta.orden = " ORDER BY saldo DESC";
  consulta.errorCuenta = "No se pudo calcular la cartera.";

  return ResponderPagina(rutaBase, consulta, LeerPaginado(args, 100), [&](const TPagina& p) {
    if (p.total == 0)
      return ResultadoTexto(std::string(titulo) + ": no hay documentos pendientes para ese filtro.",
                            false);
    const std::string cab = std::string(titulo) + " (pendiente = ABIERTA + PARCIAL)" +
                            kSeparadorCampos + std::to_string(p.total) + " tercero(s)" +
                            kSeparadorCampos + "saldo total " +
                            FormatoMiles(NumeroDe(p.cuenta, "suma")) + kSeparadorCampos +
                            p.Mostrando() + p.Notas(EstiloNotas::Corto);
    return ResultadoFilas(cab, "", p.filas);
  });
}

json Cartera(const json& args, const std::string& rutaBase) {
  return Cuentas(args, rutaBase, "cxc", "Cartera (cuentas por cobrar)");
}

json PorPagar(const json& args, const std::string& rutaBase) {
  return Cuentas(args, rutaBase, "cxp", "Cuentas por pagar");
}

// Not paged: the 200 newest movements, with totals over the whole range.
json MovimientosCaja(const json& args, const std::string& rutaBase) {
  const std::string desde = LeerTextoRecortado(args, "desde");
  const std::string hasta = LeerTextoRecortado(args, "hasta");

  TConsultaPaginada consulta;
  consulta.sql =
      "SELECT c.fecha, c.tipo, c.concepto, c.tercero1name AS tercero, c.documento, c.entra, "
      "c.sale, c.saldo FROM caja c WHERE 1=1";
  if (auto error = FiltrarFechas(desde, hasta, "c.fecha", EstiloErrorFecha::Breve, consulta.sql,
                                 consulta.parametros))
    return *error;
  consulta.agregados = "IFNULL(SUM(entra), 0) AS e, IFNULL(SUM(sale), 0) AS s";
  consulta.orden = " ORDER BY c.fecha DESC, c.id DESC";
  consulta.errorCuenta = "No se pudo calcular la caja.";

  return ResponderPagina(rutaBase, consulta, kUltimosMovimientos, [&](const TPagina& p) {
    std::string cab = "Movimientos de caja" + std::string(kSeparadorCampos) +
                      std::to_string(p.total) + " en total" + kSeparadorCampos + "ingresos " +
                      FormatoMiles(NumeroDe(p.cuenta, "e")) + kSeparadorCampos + "egresos " +
                      FormatoMiles(NumeroDe(p.cuenta, "s")) + kSeparadorCampos + "mostrando " +
                      std::to_string(p.mostradas);
    if (!desde.empty()) cab += kSeparadorCampos + ("desde " + desde);
    if (!hasta.empty()) cab += kSeparadorCampos + ("hasta " + hasta);
    if (p.mostradas < p.total)
      cab += "\nSe muestran los " + std::to_string(p.mostradas) +
             " movimientos mas recientes; los totales si son de todo el rango.";
    return ResultadoFilas(cab, "", p.filas);
  });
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
