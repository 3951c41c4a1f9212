// The HTTP gate of the MCP endpoint: every request whose path is /mcp
// (EsRutaMcp) goes through AtenderMcp, which checks, in this order, the
// method (GET and HEAD get 405 with "Allow: POST"), the page's Origin (see
// foundation/origen.h), the content type, the enabled switch and the bearer
// token, writes the "MCP ..." log lines, and runs ProcesarMcp under the
// limits of one tool call (the deadline of [mcp] LimiteSegundos and the
// client's disconnection). The router sends the answer with
// Responder(status, contentType, cuerpo) plus the headers in `cabeceras`.
//
// Thread rule: any thread, several requests at once; nothing is shared
// between requests. Nothing here throws except std::bad_alloc.
#pragma once

#include <string>
#include <vector>

#include "http/http.h"
#include "mcp/mcp.h"
#include "sqlite/turno_escritura.h"

namespace orvan {

class TCacheConexiones;

// True when the URL without its query part, trailing "/" removed while
// longer than one character, equals "/mcp" ignoring ASCII case.
bool EsRutaMcp(const std::string& url);

// Settings of the gate and of the tool calls besides the switch and token.
struct TOpcionesMcp {
  // Names a browser page may reach the endpoint under (see
  // foundation/origen.h), besides IP literals, localhost and this machine.
  std::vector<std::string> hostsPermitidos;
  // How long one tool call may query the database.
  int limiteSegundos = 30;
  // The writers' queue the crear_pedido tool takes its turn in (not owned);
  // null: it meets SQLite's lock alone.
  TTurnoEscritura* turno = nullptr;
  // Where the tools' read-only connections come from; null: each is opened
  // for its query and closed after it.
  TCacheConexiones* conexiones = nullptr;
};

// The gate and the message, for a request on /mcp with any method.
TRespuestaMcp AtenderMcp(const TPeticion& req, bool mcpActivo, const std::string& mcpToken,
                         const std::string& rutaBase, const TOpcionesMcp& opciones = {});

}  // namespace orvan
