// Paging of the MCP tools that count what matches and answer one page of
// it: reading "limite" and "offset", the count with its totals, the page
// query, and the notes that follow a page's header.
//
// A paged tool builds its base query and parameters, says how to count and
// order them, and writes its header from the page read:
//
//   TConsultaPaginada consulta;
//   consulta.sql = "SELECT ... FROM kardex k WHERE k.codigo = @codigo";
//   consulta.parametros["codigo"] = codigo;
//   consulta.agregados = "IFNULL(SUM(entra), 0) AS entra";
//   consulta.orden = " ORDER BY k.fecha DESC, k.id DESC";
//   consulta.errorCuenta = "No se pudo contar los movimientos.";
//   return ResponderPagina(rutaBase, consulta, LeerPaginado(args, 100),
//                          [&](const TPagina& p) {
//     return ResultadoFilas("... " + p.Mostrando() + p.Notas(EstiloNotas::Corto), "", p.filas);
//   });
//
// The count runs first; when it fails the tool answers its own message and
// reads no page. A page query that fails is answered as ResultadoFilas
// answers a failed query. Only then does the tool see the page.
//
// Ownership: the page and its rows are values ResponderPagina makes and
// lends to the tool's function for the length of the call; it keeps nothing.
//
// Thread rule: any thread; each call runs its own queries (mcp/resultados.h)
// and keeps nothing. ResponderPagina lets through what ConsultarFilas lets
// through (EResultadoGrande) and what the tool's own function throws;
// nothing else here throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/json.h"

namespace orvan {

struct TPaginado {
  int64_t pedido = 0;  // "limite" as read (the default when missing)
  int64_t limite = 0;  // effective (LimiteEfectivo, mcp/limites.h)
  int64_t offset = 0;  // "offset", negative becomes 0
};

// Reads "limite" (default `defecto`) and "offset" (default 0).
TPaginado LeerPaginado(const json& args, int64_t defecto);

// " LIMIT <limite>" and, only when the offset is above 0, " OFFSET <offset>".
std::string ClausulaLimite(const TPaginado& p);

// What a tool pages: its base query and parameters, how to count them and
// how to order the page.
struct TConsultaPaginada {
  // The base query with its filters, without ORDER BY or LIMIT; every
  // outside value in `parametros`.
  std::string sql;
  json parametros = json::object();
  // Extra aggregates of the count over every matching row, after "n"
  // (e.g. "IFNULL(SUM(saldo), 0) AS suma"); empty for none.
  std::string agregados;
  // Put between the base query and the LIMIT (" ORDER BY ...").
  std::string orden;
  // The tool error answered when the count fails; empty: a failed count is
  // not reported, and the total is 0.
  std::string errorCuenta;
};

enum class EstiloNotas { Largo, Corto };

// One page read, as the tool writes its header from it.
struct TPagina {
  TPaginado paginado;
  json cuenta;            // the count's row ("n" and the aggregates); null when it failed
  int64_t total = 0;      // "n" of the count
  json filas;             // the page's rows
  int64_t mostradas = 0;  // how many rows the page holds

  // "mostrando <mostradas> desde el registro <offset>".
  std::string Mostrando() const;
  // The notes that follow a paged header, each preceded by one line feed:
  // the "more" note when offset + mostradas < total, then the limit note
  // when the effective limit differs from the requested one. Empty when
  // neither applies.
  std::string Notas(EstiloNotas estilo) const;
};

// Counts the rows of `consulta` with its aggregates (ContarFilas), reads the
// page `p` of them in its order (ConsultarFilas), and answers what
// `responder` makes of the page. A failed count answers
// ResultadoTexto(errorCuenta, true), or goes on with a total of 0 when
// errorCuenta is empty; a failed page query answers ResultadoFilas("",
// error, rows).
json ResponderPagina(const std::string& rutaBase, const TConsultaPaginada& consulta,
                     const TPaginado& p, const std::function<json(const TPagina&)>& responder);

}  // namespace orvan
