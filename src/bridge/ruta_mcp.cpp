#include "bridge/ruta_mcp.h"

#include "foundation/cadenas.h"
#include "foundation/log.h"
#include "foundation/origen.h"
#include "mcp/limites.h"

namespace orvan {

namespace {

TRespuestaMcp RespuestaGate(int status, const std::string& mensaje) {
  TRespuestaMcp r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.cuerpo = "{\"error\":\"" + mensaje + "\"}";
  return r;
}

}  // namespace

bool EsRutaMcp(const std::string& url) {
  std::string ruta = url.substr(0, url.find('?'));
  while (ruta.size() > 1 && ruta.back() == '/') ruta.pop_back();
  return IgualesSinMayusculas(ruta, "/mcp");
}

TRespuestaMcp AtenderMcp(const TPeticion& req, bool mcpActivo, const std::string& mcpToken,
                         const std::string& rutaBase, const TOpcionesMcp& opciones) {
  if (IgualesSinMayusculas(req.metodo, "GET") || IgualesSinMayusculas(req.metodo, "HEAD")) {
    EscribirLogRechazo(ClaseSinToken(405), req.remoto, "GET /mcp no permitido desde " + req.remoto);
    TRespuestaMcp r = RespuestaGate(405, "use POST con JSON-RPC; este servidor MCP no ofrece SSE");
    r.cabeceras.emplace_back("Allow", "POST");
    return r;
  }
  // Browsers name the sending page in Origin; a page of another site (or
  // one reaching this PC through a rebound DNS name) must not call tools.
  if (req.TieneCabecera("Origin") && !TReglaOrigen(opciones.hostsPermitidos)
                                          .Permite(req.Cabecera("Origin"), req.Cabecera("Host"))) {
    EscribirLogRechazo("Origen rechazado", req.remoto,
                       LineaOrigenRechazado(req.Cabecera("Origin"), req.Cabecera("Host"),
                                            req.remoto));
    return RespuestaGate(403, "origen no permitido");
  }
  const std::string tipo = MinusculasAscii(Recortar(req.Cabecera("Content-Type")));
  if (!tipo.empty() && tipo.find("json") == std::string::npos) {
    return RespuestaGate(415, "Content-Type debe ser application/json");
  }
  if (!mcpActivo) {
    EscribirLogRechazo(ClaseSinToken(404), req.remoto, "MCP desactivado: " + req.remoto);
    return RespuestaGate(404,
                         "el servidor MCP esta desactivado ([mcp] Activo=1 en orvanserver.ini)");
  }
  std::string token = req.Cabecera("Authorization");
  if (token.compare(0, 7, "Bearer ") == 0) token.erase(0, 7);
  // A tool call stops when its deadline passes or its client has gone; the
  // check runs only while this request's own statements run.
  TLimitesConsulta limites(opciones.limiteSegundos, req.clienteSeFue, kTopeRespuesta,
                           opciones.conexiones);
  TRespuestaMcp r = ProcesarMcp(req.cuerpo, rutaBase, mcpToken, token, opciones.turno);
  const std::string linea = "MCP " + std::to_string(r.status) + " desde " + req.remoto;
  // Only the token gate answers 4xx here.
  if (r.status >= 400 && r.status <= 499) {
    EscribirLogRechazo(ClaseSinToken(r.status), req.remoto, linea);
  } else {
    EscribirLog(linea);
  }
  return r;
}

}  // namespace orvan
