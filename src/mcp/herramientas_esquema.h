// Schema and free-query tools: listar_tablas, describir_tabla, crear_pedido
// and consultar_sql (handed to the tool table by HerramientasEsquema), and
// the CSV form of result rows.
//
// consultar_sql runs one SELECT on a read-only connection behind a textual
// guard (refused words and tables) and, on that connection, an authorizer
// that denies reading the refused tables, so no view or alias reaches them.
// crear_pedido is the only tool that writes: order creation opens its own
// read-write connection and waits in the writers' queue it is given.
//
// Thread rule: stateless, any thread. Nothing throws except what order
// creation lets through (turned into -32603 by the endpoint).
#pragma once

#include <string>

#include "foundation/json.h"

namespace orvan {

class TTurnoEscritura;

// One CSV field: wrapped in double quotes, inner quotes doubled, when the
// text holds a comma, a double quote or a line feed; otherwise unchanged.
std::string CampoCsv(const std::string& texto);

// Header line of the first row's member names, then one line per row, every
// line ending in "\n". Strings as themselves, integers in decimal, floats in
// their 17-digit scientific text, null as an empty field. Empty for no rows.
std::string FilasACsv(const json& filas);

// The tool handlers, also reachable through the tool table.
json HerramientaListarTablas(const json& args, const std::string& rutaBase);
json HerramientaDescribirTabla(const json& args, const std::string& rutaBase);
// `turno` (not owned; null: none) is the writers' queue of the call.
json HerramientaCrearPedido(const json& args, const std::string& rutaBase,
                            TTurnoEscritura* turno = nullptr);
json HerramientaConsultarSql(const json& args, const std::string& rutaBase);

}  // namespace orvan
