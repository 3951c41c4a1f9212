// The tool table of the MCP server: sixteen entries in a fixed order, each
// with its name, description, input schema text and handler.
//
// Each group of tools lives in its own file and hands its entries, in table
// order, through one function:
//   HerramientasDocumentos()  herramientas_documentos.cpp  tipos_documento,
//                             documentos, documento
//   HerramientasInventario()  herramientas_inventario.cpp  listar_bodegas,
//                             buscar_producto, bajo_minimo, combo_componentes,
//                             seriales_disponibles, kardex_producto
//   HerramientasCartera()     herramientas_cartera.cpp     cartera, por_pagar,
//                             movimientos_caja
//   HerramientasEsquema()     herramientas_esquema.cpp     listar_tablas,
//                             describir_tabla, crear_pedido, consultar_sql
//
// A handler gets the call's arguments (always a JSON object, read with
// mcp/argumentos.h: a member of the wrong type counts as missing) and the
// database path, and returns a tool result object (ResultadoTexto /
// ResultadoFilas in mcp/resultados.h). The tools that count what matches and
// answer a page of it go through ResponderPagina (mcp/paginas.h); date
// ranges through FiltrarFechas (mcp/fechas.h); totals and thresholds in
// answer texts through foundation/formato_numeros.h.
// Failures a tool expects are tool results with "isError" true; an exception
// a handler lets through becomes the JSON-RPC error -32603.
//
// Thread rule: handlers are stateless and run on any thread, several at once.
// The table is built once, on first use, and never changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/json.h"

namespace orvan {

class TTurnoEscritura;

struct THerramienta {
  const char* nombre;
  const char* descripcion;
  const char* esquema;  // JSON object text, parsed by ListaHerramientas
  std::function<json(const json& args, const std::string& rutaBase)> llamar;
  // Set instead of `llamar` for the one tool that writes (crear_pedido): it
  // also gets the writers' queue of the call (not owned; may be null).
  std::function<json(const json& args, const std::string& rutaBase, TTurnoEscritura* turno)>
      escribir = nullptr;
};

std::vector<THerramienta> HerramientasDocumentos();
std::vector<THerramienta> HerramientasInventario();
std::vector<THerramienta> HerramientasCartera();
std::vector<THerramienta> HerramientasEsquema();

// All sixteen, in table order (the four groups above, concatenated).
const std::vector<THerramienta>& TablaHerramientas();

}  // namespace orvan
