// The MCP endpoint: JSON-RPC 2.0 messages, one per HTTP POST on /mcp,
// answered in the body of the same response (no event stream, no batches).
//
// The bridge's HTTP gate (bridge/ruta_mcp.h) hands each message body to
// ProcesarMcp under the limits of one tool call (TLimitesConsulta: the
// deadline, the client's disconnection, the answer cap); nothing here knows
// HTTP requests. The answer is a status, a content type, a body and extra
// headers, which the gate's caller sends.
//
// Thread rule: any thread, several requests at once; nothing is shared
// between requests. Nothing here throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/json.h"

namespace orvan {

class TTurnoEscritura;

struct TRespuestaMcp {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string cuerpo;  // may be empty (sent with Content-Length 0)
  // Extra headers the answer must carry (the 405 answer's "Allow: POST").
  std::vector<std::pair<std::string, std::string>> cabeceras;
};

// One JSON-RPC message. `tokenConfigurado` empty means no authentication.
// `turno` (not owned; may be null) is the writers' queue a writing tool
// waits in. Never raises: every failure ends in an answer.
TRespuestaMcp ProcesarMcp(const std::string& cuerpo, const std::string& rutaBase,
                          const std::string& tokenConfigurado, const std::string& tokenPresentado,
                          TTurnoEscritura* turno = nullptr);

// Envelopes. `id` null pointer means the request had no "id" (written as
// null).
std::string RespuestaRpcResultado(const json* id, const json& resultado);
std::string RespuestaRpcError(const json* id, int32_t codigo, const std::string& mensaje);

// { "tools" : [ { "name", "description", "inputSchema" }, ... ] } in table
// order.
json ListaHerramientas();

// Runs the first tool named exactly `nombre`; an unknown name gives the tool
// error `Herramienta desconocida: "<nombre>".`. The call runs under the
// TLimitesConsulta of the thread (defaults when there is none); an answer
// past the cap is the tool error of EResultadoGrande, a statement the
// limits stopped is "Error de base de datos: " + the reason. Other
// exceptions of the handler pass through.
// A writing tool gets `turno` (as ProcesarMcp).
json LlamarHerramienta(const std::string& nombre, const json& argumentos,
                       const std::string& rutaBase, TTurnoEscritura* turno = nullptr);

}  // namespace orvan
