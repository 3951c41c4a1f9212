#include "mcp/paginas.h"

#include "mcp/argumentos.h"
#include "mcp/limites.h"
#include "mcp/resultados.h"

namespace orvan {

TPaginado LeerPaginado(const json& args, int64_t defecto) {
  TPaginado p;
  p.pedido = LeerEntero(args, "limite", defecto);
  p.limite = LimiteEfectivo(p.pedido, defecto);
  p.offset = LeerEntero(args, "offset", 0);
  if (p.offset < 0) p.offset = 0;
  return p;
}

std::string ClausulaLimite(const TPaginado& p) {
  std::string s = " LIMIT " + std::to_string(p.limite);
  if (p.offset > 0) s += " OFFSET " + std::to_string(p.offset);
  return s;
}

std::string TPagina::Mostrando() const {
  return "mostrando " + std::to_string(mostradas) + " desde el registro " +
         std::to_string(paginado.offset);
}

std::string TPagina::Notas(EstiloNotas estilo) const {
  std::string notas;
  const bool largo = estilo == EstiloNotas::Largo;
  if (paginado.offset + mostradas < total) {
    const std::string siguiente = std::to_string(paginado.offset + mostradas);
    notas += largo ? "\nHay mas resultados: pida la siguiente pagina con offset=" + siguiente + "."
                   : "\nHay mas: offset=" + siguiente + ".";
  }
  if (paginado.limite != paginado.pedido) {
    notas += "\nNota: limite ajustado a " + std::to_string(paginado.limite);
    notas += largo ? " (se pidio " + std::to_string(paginado.pedido) + ")." : std::string(".");
  }
  return notas;
}

json ResponderPagina(const std::string& rutaBase, const TConsultaPaginada& consulta,
                     const TPaginado& p, const std::function<json(const TPagina&)>& responder) {
  TPagina pagina;
  pagina.paginado = p;
  if (!ContarFilas(rutaBase, consulta.sql, consulta.agregados, &consulta.parametros,
                   pagina.cuenta) &&
      !consulta.errorCuenta.empty())
    return ResultadoTexto(consulta.errorCuenta, true);
  pagina.total = EnteroDe(pagina.cuenta, "n");

  std::string error;
  if (!ConsultarFilas(rutaBase, consulta.sql + consulta.orden + ClausulaLimite(p),
                      &consulta.parametros, pagina.filas, error))
    return ResultadoFilas("", error, pagina.filas);
  pagina.mostradas = static_cast<int64_t>(pagina.filas.size());
  return responder(pagina);
}

}  // namespace orvan
