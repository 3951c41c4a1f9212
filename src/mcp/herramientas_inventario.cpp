// The inventory tools: warehouses, product search with stock and shelf
// location, stock under a minimum, kit components, serial-numbered units and
// kardex movements of a product.
//
// A warehouse ("bodega") is a row of ccostos identified by codigo. The tools
// that take a "bodega" check it first and answer the list of warehouses when
// it does not exist. Every outside value is bound as a parameter; only fixed
// SQL pieces are concatenated.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/cadenas.h"
#include "foundation/formato_numeros.h"
#include "mcp/argumentos.h"
#include "mcp/escritor.h"
#include "mcp/fechas.h"
#include "mcp/herramientas.h"
#include "mcp/paginas.h"
#include "mcp/resultados.h"

namespace orvan {

namespace {

// The warehouse's name, or "" when the code is blank, unknown, has a null
// name or the database cannot be read.
std::string NombreBodega(const std::string& rutaBase, const std::string& codigo) {
  if (Recortar(codigo).empty()) return {};
  json params = json::object();
  params["c"] = codigo;
  json filas;
  std::string error;
  if (!ConsultarFilas(rutaBase, "SELECT nombre FROM ccostos WHERE codigo = @c", &params, filas,
                      error) ||
      filas.empty())
    return {};
  return LeerTexto(filas[0], "nombre");
}

// "01 (Principal), 02 (Sucursal)"; "" when the query fails.
std::string ListaBodegas(const std::string& rutaBase) {
  json filas;
  std::string error;
  if (!ConsultarFilas(rutaBase, "SELECT codigo, nombre FROM ccostos ORDER BY codigo", nullptr,
                      filas, error))
    return {};
  std::string lista;
  for (const auto& fila : filas) {
    if (!lista.empty()) lista += ", ";
    lista += LeerTexto(fila, "codigo") + " (" + LeerTexto(fila, "nombre") + ")";
  }
  return lista;
}

// The tool error for a given warehouse that does not exist; nothing when
// the warehouse is absent or known.
std::optional<json> RevisarBodega(const std::string& rutaBase, const std::string& bodega) {
  if (bodega.empty() || !NombreBodega(rutaBase, bodega).empty()) return std::nullopt;
  return ResultadoTexto(
      "La bodega \"" + bodega + "\" no existe. Bodegas: " + ListaBodegas(rutaBase), true);
}

json ListarBodegas(const json&, const std::string& rutaBase) {
  json filas;
  std::string error;
  ConsultarFilas(rutaBase,
                 "SELECT c.codigo, c.nombre, c.notas, (SELECT COUNT(*) FROM exs e WHERE "
                 "e.cCostos = c.codigo AND e.exs > 0) AS productos_con_existencia, (SELECT "
                 "IFNULL(SUM(e.exs), 0) FROM exs e WHERE e.cCostos = c.codigo) AS "
                 "unidades_totales FROM ccostos c ORDER BY c.codigo",
                 nullptr, filas, error);
  return ResultadoFilas("Bodegas (centros de costo):", error, filas);
}

json BuscarProducto(const json& args, const std::string& rutaBase) {
  const std::string texto = LeerTextoRecortado(args, "texto");
  if (texto.empty())
    return ResultadoTexto("Falta \"texto\": codigo, parte del nombre o marca.", true);
  const std::string bodega = LeerTextoRecortado(args, "bodega");
  if (auto error = RevisarBodega(rutaBase, bodega)) return *error;

  json params = json::object();
  params["t"] = texto;
  params["like"] = "%" + texto + "%";
  // The warehouse goes into the join condition, so products without stock
  // there still appear (with a null bodega and existencia 0).
  std::string sql =
      "SELECT i.codigo, i.nombre, i.marca, i.grupo, i.usaSerial, i.stockMin, e.cCostos AS "
      "bodega, IFNULL(e.exs, 0) AS existencia, e.uBodega, e.uFila, e.uColumna, e.uNivel FROM "
      "inventario i LEFT JOIN exs e ON e.codigo = i.codigo";
  if (!bodega.empty()) {
    sql += " AND e.cCostos = @bodega";
    params["bodega"] = bodega;
  }
  sql +=
      " WHERE (i.codigo = @t OR i.nombre LIKE @like OR i.marca LIKE @like) "
      "ORDER BY (i.codigo = @t) DESC, i.nombre LIMIT 40";
  json filas;
  std::string error;
  ConsultarFilas(rutaBase, sql, &params, filas, error);
  return ResultadoFilas("Productos que coinciden con \"" + texto + "\":", error, filas);
}

json BajoMinimo(const json& args, const std::string& rutaBase) {
  const std::string bodega = LeerTextoRecortado(args, "bodega");
  if (auto error = RevisarBodega(rutaBase, bodega)) return *error;
  const bool incluirCero = LeerBooleano(args, "incluir_cero", false);
  // "maximo" is given whenever the member exists; a non-number counts as 0.
  const bool conMaximo = args.contains("maximo");
  const double maximo = LeerNumero(args, "maximo").value_or(0.0);
  const TPaginado pag = LeerPaginado(args, 100);

  TConsultaPaginada consulta;
  consulta.sql =
      "SELECT e.cCostos AS bodega, i.codigo, i.nombre, i.marca, e.exs AS existencia, "
      "i.stockMin, e.uBodega, e.uFila, e.uColumna, e.uNivel FROM exs e JOIN inventario i ON "
      "i.codigo = e.codigo WHERE ";
  if (conMaximo) {
    consulta.sql += "e.exs < @maximo ";
    consulta.parametros["maximo"] = maximo;
  } else {
    consulta.sql += "e.exs < i.stockMin ";
  }
  if (!incluirCero) consulta.sql += "AND e.exs > 0 ";
  if (!bodega.empty()) {
    consulta.sql += "AND e.cCostos = @bodega ";
    consulta.parametros["bodega"] = bodega;
  }
  consulta.orden = "ORDER BY (e.exs - i.stockMin) ASC, i.nombre";
  consulta.errorCuenta = "No se pudo contar los productos bajo minimo.";

  return ResponderPagina(rutaBase, consulta, pag, [&](const TPagina& p) {
    const std::string titulo = conMaximo
                                   ? "Productos con existencia menor a " + FormatoUmbral(maximo)
                                   : std::string("Productos por debajo del stock minimo");
    const std::string cab = titulo + kSeparadorCampos + std::to_string(p.total) + " en total" +
                            kSeparadorCampos + p.Mostrando() + p.Notas(EstiloNotas::Largo);
    return ResultadoFilas(cab, "", p.filas);
  });
}

json ComboComponentes(const json& args, const std::string& rutaBase) {
  const std::string combo = LeerTextoRecortado(args, "combo");
  if (combo.empty()) return ResultadoTexto("Falta \"combo\": el codigo del combo (kit).", true);
  const std::string bodega = LeerTextoRecortado(args, "bodega");
  if (auto error = RevisarBodega(rutaBase, bodega)) return *error;
  const int64_t minimo = LeerEntero(args, "minimo", 10);

  json params = json::object();
  params["combo"] = combo;
  // Without a warehouse a component appears once per warehouse stocking it.
  std::string sql =
      "SELECT k.codigo, i.nombre, k.qty AS cantidad_por_combo, IFNULL(e.exs, 0) AS existencia, "
      "CAST(IFNULL(e.exs, 0) / k.qty AS INTEGER) AS combos_posibles FROM kits k LEFT JOIN "
      "inventario i ON i.codigo = k.codigo LEFT JOIN exs e ON e.codigo = k.codigo";
  if (!bodega.empty()) {
    sql += " AND e.cCostos = @bodega";
    params["bodega"] = bodega;
  }
  sql += " WHERE k.combo = @combo ORDER BY combos_posibles ASC, k.codigo";
  json filas;
  std::string error;
  if (!ConsultarFilas(rutaBase, sql, &params, filas, error))
    return ResultadoFilas("", error, filas);

  if (filas.empty()) {
    json parecidosParams = json::object();
    parecidosParams["like"] = "%" + combo + "%";
    json parecidos;
    if (!ConsultarFilas(rutaBase,
                        "SELECT DISTINCT combo FROM kits WHERE combo LIKE @like ORDER BY combo "
                        "LIMIT 20",
                        &parecidosParams, parecidos, error))
      return ResultadoFilas("", error, parecidos);
    if (parecidos.empty())
      return ResultadoTexto("No existe el combo \"" + combo + "\" y no hay combos parecidos.",
                            true);
    return ResultadoTexto("No existe el combo \"" + combo + "\". Combos parecidos: \n" +
                              TextoJsonMcp(parecidos),
                          true);
  }

  int64_t conjuntos = -1;
  int64_t faltantes = 0;
  for (const auto& fila : filas) {
    const int64_t posibles = EnteroDe(fila, "combos_posibles");
    if (conjuntos < 0 || posibles < conjuntos) conjuntos = posibles;
    if (EnteroDe(fila, "existencia") < minimo) ++faltantes;
  }
  std::string cab =
      "Combo " + combo + kSeparadorCampos + std::to_string(filas.size()) + " componente(s)" +
      kSeparadorCampos +
      "conjuntos completos que se pueden armar: " + FormatoUmbral(static_cast<double>(conjuntos)) +
      kSeparadorCampos + "componentes con existencia menor a " +
      FormatoUmbral(static_cast<double>(minimo)) + ": " + std::to_string(faltantes);
  if (!bodega.empty()) cab += kSeparadorCampos + ("bodega " + bodega);
  return ResultadoFilas(cab, "", filas);
}

json SerialesDisponibles(const json& args, const std::string& rutaBase) {
  const std::string codigo = LeerTextoRecortado(args, "codigo");
  if (codigo.empty()) return ResultadoTexto("Falta \"codigo\" del producto.", true);
  const std::string bodega = LeerTextoRecortado(args, "bodega");
  if (auto error = RevisarBodega(rutaBase, bodega)) return *error;
  const TPaginado pag = LeerPaginado(args, 300);

  TConsultaPaginada consulta;
  consulta.parametros["codigo"] = codigo;
  consulta.sql =
      "SELECT c.cCostos AS bodega, c.codigo, c.s1, c.s2, c.s3, e.uBodega, e.uFila, e.uColumna, "
      "e.uNivel FROM exs_con c LEFT JOIN exs e ON e.id = c.idExs WHERE c.codigo = @codigo";
  if (!bodega.empty()) {
    consulta.sql += " AND c.cCostos = @bodega";
    consulta.parametros["bodega"] = bodega;
  }
  consulta.orden = " ORDER BY c.cCostos, c.s1";
  // No errorCuenta: a failed count is not reported, the total stays 0.

  return ResponderPagina(rutaBase, consulta, pag, [&](const TPagina& p) {
    std::string cab = "Seriales registrados de " + codigo + kSeparadorCampos +
                      std::to_string(p.total) + " en total (un registro por elemento)" +
                      kSeparadorCampos + "mostrando " + std::to_string(p.mostradas);
    if (!bodega.empty()) cab += kSeparadorCampos + ("bodega " + bodega);
    if (p.total == 0)
      cab +=
          "\nSugerencia: si el producto no maneja seriales, su existencia esta en exs (use "
          "buscar_producto).";
    return ResultadoFilas(cab, "", p.filas);
  });
}

json KardexProducto(const json& args, const std::string& rutaBase) {
  const std::string codigo = LeerTextoRecortado(args, "codigo");
  if (codigo.empty()) return ResultadoTexto("Falta \"codigo\" del producto.", true);
  const std::string desde = LeerTextoRecortado(args, "desde");
  const std::string hasta = LeerTextoRecortado(args, "hasta");
  const TPaginado pag = LeerPaginado(args, 100);

  TConsultaPaginada consulta;
  consulta.parametros["codigo"] = codigo;
  consulta.sql =
      "SELECT k.fecha, k.cCostos AS bodega, k.concepto, k.tercero, k.entra, k.sale, k.saldo, "
      "k.precio, k.s1, k.s2, k.s3 FROM kardex k WHERE k.codigo = @codigo";
  if (auto error = FiltrarFechas(desde, hasta, "k.fecha", EstiloErrorFecha::Breve, consulta.sql,
                                 consulta.parametros))
    return *error;
  consulta.agregados = "IFNULL(SUM(entra), 0) AS entra, IFNULL(SUM(sale), 0) AS sale";
  consulta.orden = " ORDER BY k.fecha DESC, k.id DESC";
  consulta.errorCuenta = "No se pudo contar los movimientos.";

  return ResponderPagina(rutaBase, consulta, pag, [&](const TPagina& p) {
    const std::string totales = "entra " + FormatoMiles(NumeroDe(p.cuenta, "entra")) +
                                kSeparadorCampos + "sale " +
                                FormatoMiles(NumeroDe(p.cuenta, "sale"));
    const std::string cab = "Movimientos de kardex de " + codigo + kSeparadorCampos +
                            std::to_string(p.total) + " en total (" + totales + ")" +
                            kSeparadorCampos + p.Mostrando() + kSeparadorCampos +
                            "mas recientes primero" + p.Notas(EstiloNotas::Corto);
    return ResultadoFilas(cab, "", p.filas);
  });
}

}  // namespace

std::vector<THerramienta> HerramientasInventario() {
  return {
      {"listar_bodegas",
       "Lista las bodegas (centros de costo) con cuantos productos y unidades tiene cada una. "
       "Util para saber el codigo de bodega que piden las otras herramientas.",
       R"j({"type":"object","properties":{}})j", ListarBodegas},
      {"buscar_producto",
       "Busca productos por codigo, parte del nombre o marca. Devuelve existencia por bodega y "
       "su ubicacion fisica (pasillo/fila/columna/nivel).",
       R"j({"type":"object","properties":{"texto":{"type":"string","description":"Codigo, parte del nombre o marca"},"bodega":{"type":"string","description":"Codigo de bodega (opcional)"}},"required":["texto"]})j",
       BuscarProducto},
      {"bajo_minimo",
       "Productos por debajo del stock minimo (inventario.stockMin) o por debajo de un maximo "
       "indicado. Solo incluye los que tienen existencia mayor que cero, salvo incluir_cero. "
       "Devuelve la ubicacion.",
       R"j({"type":"object","properties":{"bodega":{"type":"string","description":"Codigo de bodega (opcional)"},"maximo":{"type":"number","description":"Umbral de existencia (opcional). Si se omite usa stockMin"},"incluir_cero":{"type":"boolean","description":"Incluir productos con existencia 0 (por defecto false)"},"offset":{"type":"integer","description":"Registro desde el que empezar (para la pagina siguiente; por defecto 0)"}},"required":[]})j",
       BajoMinimo},
      {"combo_componentes",
       "Componentes de un combo (kit): cantidad por conjunto, existencia actual, cuantos "
       "conjuntos completos se pueden armar y cuantos componentes estan por debajo del minimo "
       "indicado.",
       R"j({"type":"object","properties":{"combo":{"type":"string","description":"Codigo del combo (kits.combo)"},"bodega":{"type":"string","description":"Codigo de bodega (opcional)"},"minimo":{"type":"number","description":"Umbral de existencia para marcar faltantes (por defecto 10)"}},"required":["combo"]})j",
       ComboComponentes},
      {"seriales_disponibles",
       "Seriales registrados de un producto (exs_con: un registro por elemento, con sus "
       "s1/s2/s3). Filtra por bodega si se indica. Si el producto no maneja seriales, lo avisa.",
       R"j({"type":"object","properties":{"codigo":{"type":"string","description":"Codigo del producto"},"bodega":{"type":"string","description":"Codigo de bodega (opcional)"},"offset":{"type":"integer","description":"Registro desde el que empezar (para la pagina siguiente; por defecto 0)"}},"required":["codigo"]})j",
       SerialesDisponibles},
      {"kardex_producto",
       "Movimientos de kardex de un producto (entradas, salidas, saldo, precio) en un rango de "
       "fechas. Los mas recientes primero.",
       R"j({"type":"object","properties":{"codigo":{"type":"string","description":"Codigo del producto"},"desde":{"type":"string","description":"Fecha inicial AAAA-MM-DD (opcional)"},"hasta":{"type":"string","description":"Fecha final AAAA-MM-DD (opcional)"},"limite":{"type":"integer","description":"Maximo de filas (por defecto 100)"},"offset":{"type":"integer","description":"Registro desde el que empezar (para la pagina siguiente; por defecto 0)"}},"required":["codigo"]})j",
       KardexProducto},
  };
}

}  // namespace orvan
