// The request handler of the bridge: counts the request, lets the server
// re-read its settings, and routes it to the status page, the MCP endpoint
// or the bridge actions of /proxy.
#include <cstdio>
#include <string_view>

#include "bridge/batches.h"
#include "bridge/respaldos.h"
#include "bridge/server.h"
#include "bridge/status_page.h"
#include "bridge/tokens.h"
#include "bridge/transferencia.h"
#include "foundation/log.h"
#include "mcp/mcp.h"
#include "orders/pedidos.h"
#include "platform/platform.h"

namespace {


// Compares secrets without an early exit, so timing does not reveal how
// much of a guess was right.
bool IgualesSecreto(std::string_view a, std::string_view b) {
  unsigned diferencia = a.size() == b.size() ? 0u : 1u;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    diferencia |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  }
  return diferencia == 0;
}


std::string LineaAcceso(const TPeticion& req, const std::string& accion, int status,
                        uint64_t ms) {
  std::string s;
  s.reserve(req.metodo.size() + req.url.size() + accion.size() + 32);
  s += req.metodo;
  s += ' ';
  s += req.url;
  s += " [";
  s += accion;
  s += "] -> ";
  s += std::to_string(status);
  s += "  (";
  s += std::to_string(ms);
  s += " ms)";
  return s;
}

}  // namespace

// The bridge actions of one POST (any path but /mcp). `accion` is set as
// soon as it is read, for the access log line.
static void AtenderPuente(const TPeticion& req, TRespuesta& resp, const TAjustes& aj,
                          std::mutex& cerrojoBase, std::string& accion) {
  json objeto;
  bool valido = false;
  if (!req.cuerpo.empty()) {
    try {
      objeto = json::parse(req.cuerpo);
      valido = true;
    } catch (const json::exception& e) {
      EscribirLog(std::string("JSON inválido: ") + e.what());
    }
  }
  if (!valido || !objeto.is_object() || !objeto.contains("action")) {
    return ResponderJson(resp, 400, "{\"error\":\"Petición inválida o vacía\"}");
  }
  accion = TextoJson(objeto, "action");
  const std::string& password = aj.Pass;

  if (accion == "ping") return ResponderJson(resp, 200, "{\"success\":\"Pong\"}");
  if (accion == "validepass") {
    if (IgualesSecreto(TextoJson(objeto, "pass"), password)) {
      return ResponderJson(resp, 200, "{\"success\":\"ok\"}");
    }
    return ResponderJson(resp, 401, "{\"error\":\"error\"}");
  }
  if (accion == "login") {
    if (!IgualesSecreto(TextoJson(objeto, "pass"), password)) {
      EscribirLog("Login rechazado desde " + req.remoto);
      return ResponderJson(resp, 401, "{\"error\":\"Credenciales incorrectas\"}");
    }
    const std::string token = IssueToken(password);
    RespaldoDiario(EntornoDe(aj), "");
    EscribirLog("Login correcto desde " + req.remoto + "; token emitido");
    return ResponderJson(resp, 200, "{\"token\":\"" + token + "\",\"expires_in_hours\":8}");
  }

  if (!objeto.contains("token")) {
    return ResponderJson(resp, 401, "{\"error\":\"Token no proporcionado\"}");
  }
  auto verificacion = ValidateToken(TextoJson(objeto, "token"), password);
  if (!verificacion.valido) return ResponderJson(resp, 401, ErrorJson(verificacion.mensaje));

  if (accion == "crear_pedido") {
    // Failing to open the database or to get the write lock escapes as an
    // exception and is answered 500 by the caller.
    TResultadoPedido r = CrearPedido(req.cuerpo, aj.RutaBase);
    if (!r.errorText.empty()) {
      EscribirLog("Pedido rechazado desde " + req.remoto + ": " + r.errorText);
      return ResponderJson(resp, 400, ErrorJson(r.errorText));
    }
    EscribirLog("Pedido creado desde " + req.remoto + ": " + r.resultJson);
    return ResponderJson(resp, 200, std::move(r.resultJson));
  }
  if (accion == "download") return SendDatabaseCopy(EntornoDe(aj), resp);
  if (accion == "restore") return RestoreDatabase(EntornoDe(aj), cerrojoBase, objeto, resp);

  std::unique_ptr<TDB> db;
  try {
    db = std::make_unique<TDB>(aj.RutaBase);
  } catch (const std::exception& e) {
    return ResponderJson(resp, 500, ErrorJson(std::string("Error de conexión DB: ") + e.what()));
  }
  try {
    if (accion == "nonquery") return RunNonQuery(*db, objeto, resp);
    if (accion == "query") return RunQuery(*db, objeto, resp);
    if (accion == "scalar") return RunScalar(*db, objeto, resp);
    if (accion == "transaction") return RunTransaction(*db, objeto, resp);
    return ResponderJson(resp, 400, "{\"error\":\"Acción desconocida\"}");
  } catch (const std::exception& e) {
    const std::string texto = "Error SQLite Server (" + accion + ") : " + e.what();
    EscribirLog(texto);
    return ResponderJson(resp, 500, ErrorJson(texto));
  }
}

void TKardexServer::AtenderPeticion(const TPeticion& req, TRespuesta& resp) {
  const uint64_t inicio = plataforma::TickMs();
  ++peticiones_;
  const bool lectura = IgualSinMayusculas(req.metodo, "GET") || IgualSinMayusculas(req.metodo, "HEAD");
  const bool esMcp = EsRutaMcp(req.url);
  const bool puente = !lectura && !esMcp;
  std::string accion = "-";
  try {
    ReleerConfiguracion();
    auto aj = Ajustes();
    if (esMcp) {
      TRespuestaMcp m = AtenderMcp(req, aj->McpActivo, aj->McpToken, aj->RutaBase);
      Responder(resp, m.status, m.contentType, std::move(m.cuerpo));
      for (auto& c : m.cabeceras) resp.cabeceras.push_back(std::move(c));
    } else if (lectura) {
      EscribirLog("GET / desde " + req.remoto);
      ResponderHtml(resp, BuildStatusPage(*this, req));
    } else {
      AtenderPuente(req, resp, *aj, CerrojoBase(), accion);
    }
  } catch (const std::exception& e) {
    ResponderJson(resp, 500, ErrorJson(e.what()));
  } catch (...) {
    ResponderJson(resp, 500, ErrorJson("Error interno del servidor"));
  }
  if (puente) {
    EscribirLog(LineaAcceso(req, accion, resp.status, plataforma::TickMs() - inicio));
  }
}
