// The request handler of the bridge: counts the request, lets the server
// re-read its settings, and routes it to the status page, the MCP endpoint
// or the bridge actions of /proxy.
#include <cstdio>
#include <string_view>

#include "bridge/batches.h"
#include "bridge/server.h"
#include "bridge/status_page.h"
#include "bridge/tokens.h"
#include "foundation/log.h"
#include "platform/platform.h"

namespace {

bool IgualAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (baja(a[i]) != baja(b[i])) return false;
  }
  return true;
}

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

// The URL without query and without trailing "/" (while longer than "/").
std::string RutaNormalizada(const std::string& url) {
  std::string ruta = RutaSinConsulta(url);
  while (ruta.size() > 1 && ruta.back() == '/') ruta.pop_back();
  return ruta;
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

// TEMPORARY until the MCP endpoint lands: the gate's method, content-type
// and enabled checks, then 501.
void McpProvisional(const TPeticion& req, const TAjustes& aj, TRespuesta& resp) {
  const std::string tipo = "application/json; charset=utf-8";
  if (IgualAscii(req.metodo, "GET") || IgualAscii(req.metodo, "HEAD")) {
    EscribirLog("GET /mcp no permitido desde " + req.remoto);
    return Responder(resp, 405, tipo,
                     "{\"error\":\"use POST con JSON-RPC; este servidor MCP no ofrece SSE\"}");
  }
  std::string ct = Recortar(req.Cabecera("Content-Type"));
  for (char& c : ct) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (!ct.empty() && ct.find("json") == std::string::npos) {
    return Responder(resp, 415, tipo, "{\"error\":\"Content-Type debe ser application/json\"}");
  }
  if (!aj.McpActivo) {
    EscribirLog("MCP desactivado: " + req.remoto);
    return Responder(
        resp, 404, tipo,
        "{\"error\":\"el servidor MCP esta desactivado ([mcp] Activo=1 en orvanserver.ini)\"}");
  }
  Responder(resp, 501, tipo, "{\"error\":\"MCP aún no disponible en este servidor\"}");
}

}  // namespace

// The bridge actions of one POST (any path but /mcp). `accion` is set as
// soon as it is read, for the access log line.
static void AtenderPuente(const TPeticion& req, TRespuesta& resp, const TAjustes& aj,
                          std::string& accion) {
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
    // TEMPORARY: the daily backup joins the login when backups land.
    EscribirLog("Login correcto desde " + req.remoto + "; token emitido");
    return ResponderJson(resp, 200, "{\"token\":\"" + token + "\",\"expires_in_hours\":8}");
  }

  if (!objeto.contains("token")) {
    return ResponderJson(resp, 401, "{\"error\":\"Token no proporcionado\"}");
  }
  auto verificacion = ValidateToken(TextoJson(objeto, "token"), password);
  if (!verificacion.valido) return ResponderJson(resp, 401, ErrorJson(verificacion.mensaje));

  // TEMPORARY: crear_pedido, download and restore fall through to
  // "Acción desconocida" until their modules land.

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
  const bool lectura = IgualAscii(req.metodo, "GET") || IgualAscii(req.metodo, "HEAD");
  const bool esMcp = IgualAscii(RutaNormalizada(req.url), "/mcp");
  const bool puente = !lectura && !esMcp;
  std::string accion = "-";
  try {
    ReleerConfiguracion();
    auto aj = Ajustes();
    if (esMcp) {
      McpProvisional(req, *aj, resp);
    } else if (lectura) {
      EscribirLog("GET / desde " + req.remoto);
      ResponderHtml(resp, BuildStatusPage(*this, req));
    } else {
      AtenderPuente(req, resp, *aj, accion);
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
