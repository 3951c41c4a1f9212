#include "bridge/router.h"

#include <cstdio>
#include <functional>
#include <string_view>

#include "backups/respaldos.h"
#include "backups/transferencia.h"
#include "bridge/batches.h"
#include "bridge/cuerpo_puente.h"
#include "bridge/ruta_mcp.h"
#include "bridge/status_page.h"
#include "bridge/tokens.h"
#include "foundation/cadenas.h"
#include "foundation/json_arbol.h"
#include "foundation/json_miembros.h"
#include "foundation/log.h"
#include "foundation/origen.h"
#include "orders/pedidos.h"
#include "platform/platform.h"
#include "sqlite/cache_conexiones.h"

namespace orvan {

namespace {

std::string LineaAcceso(const TPeticion& req, const std::string& accion, int status, uint64_t ms) {
  // Method, URL and action come from the client: one short line each.
  std::string s = TextoLog(req.metodo, 16);
  s += ' ';
  s += TextoLog(req.url);
  s += " [";
  s += TextoLog(accion, 64);
  s += "] -> ";
  s += std::to_string(status);
  s += "  (";
  s += std::to_string(ms);
  s += " ms)";
  return s;
}

// A password check of login or validepass: the verdict now, its answer held
// until the check's turn (TFrenoIntentos), failures logged folded per
// address.
bool ComprobarClave(const TPeticion& req, TRespuesta& resp, TFrenoIntentos& freno,
                    const std::string& dada, const std::string& password, const char* accion) {
  if (IgualesTiempoConstante(dada, password)) {
    resp.retraso = freno.Exito(req.remoto);
    return true;
  }
  resp.retraso = freno.Fallo(req.remoto);
  std::string linea = "Login rechazado desde " + req.remoto;
  if (std::string_view(accion) != "login") linea += std::string(" (") + accion + ")";
  EscribirLogRechazo("Login rechazado", req.remoto, linea);
  return false;
}

// An answer refused before the token check passed: every 401 and 403, and
// any other 4xx while no action that needs the token was read. Anyone can
// cause these, so their access lines are folded per address.
bool RechazadaSinToken(const std::string& accion, int status) {
  if (status < 400 || status > 499) return false;
  if (status == 401 || status == 403) return true;
  return accion == "-" || accion == "ping" || accion == "validepass" || accion == "login";
}

// A restore body from this size on is read without a tree (see
// LeerRestauracion).
constexpr size_t kCuerpoGrande = 1 << 20;

// Browsers name the sending page in Origin; see foundation/origen.h.
bool OrigenAceptado(const TPeticion& req, const TAjustes& aj) {
  if (!req.TieneCabecera("Origin")) return true;
  if (TReglaOrigen(aj.HostsPermitidos).Permite(req.Cabecera("Origin"), req.Cabecera("Host"))) {
    return true;
  }
  EscribirLogRechazo("Origen rechazado", req.remoto,
                     LineaOrigenRechazado(req.Cabecera("Origin"), req.Cabecera("Host"), req.remoto));
  return false;
}

}  // namespace

// The bridge actions of one POST (any path but /mcp). `accion` is set as
// soon as it is read, for the access log line.
static void AtenderPuente(const TPeticion& req, TRespuesta& resp, const TAjustes& aj,
                          const TContextoRuta& contexto, std::string& accion) {
  // A page of another site must not reach the bridge through the visitor's
  // browser (answers are readable with Access-Control-Allow-Origin: *).
  if (!OrigenAceptado(req, aj)) {
    return ResponderJson(resp, 403, "{\"error\":\"Origen no permitido\"}");
  }
  // Until the token is checked the body is only looked at, never built.
  TCuerpoPuente cuerpo;
  if (!req.cuerpo.empty()) {
    cuerpo = LeerCuerpoPuente(req.cuerpo);
    if (!cuerpo.revision.valido) EscribirLog("JSON inválido: " + MotivoJson(cuerpo.revision));
  }
  if (!cuerpo.revision.valido || cuerpo.revision.raiz != '{' || cuerpo.accion.empty()) {
    return ResponderJson(resp, 400, "{\"error\":\"Petición inválida o vacía\"}");
  }
  std::string almacen;
  accion = std::string(TextoMiembro(cuerpo.accion, almacen));
  const std::string& password = aj.Pass;

  if (accion == "ping") return ResponderJson(resp, 200, "{\"success\":\"Pong\"}");
  if (accion == "validepass") {
    if (ComprobarClave(req, resp, contexto.freno, std::string(TextoMiembro(cuerpo.pass, almacen)),
                       password, "validepass")) {
      return ResponderJson(resp, 200, "{\"success\":\"ok\"}");
    }
    return ResponderJson(resp, 401, "{\"error\":\"error\"}");
  }
  if (accion == "login") {
    if (!ComprobarClave(req, resp, contexto.freno, std::string(TextoMiembro(cuerpo.pass, almacen)),
                        password, "login")) {
      return ResponderJson(resp, 401, "{\"error\":\"Credenciales incorrectas\"}");
    }
    const std::string token = IssueToken(password);
    RespaldoDiario(EntornoDe(aj), "");
    EscribirLog("Login correcto desde " + req.remoto + "; token emitido");
    return ResponderJson(resp, 200, "{\"token\":\"" + token + "\",\"expires_in_hours\":8}");
  }

  if (cuerpo.token.empty()) {
    return ResponderJson(resp, 401, "{\"error\":\"Token no proporcionado\"}");
  }
  auto verificacion = ValidateToken(TextoMiembro(cuerpo.token, almacen), password);
  if (!verificacion.valido) return ResponderJson(resp, 401, ErrorJson(verificacion.mensaje));

  // A token holder's body, whole: a large restore without its upload (read
  // from the body in pieces later), anything else as one tree.
  json objeto;
  std::string_view base64;
  if (accion != "restore" || req.cuerpo.size() < kCuerpoGrande ||
      !LeerRestauracion(req.cuerpo, objeto, base64)) {
    objeto = ParsearJson(req.cuerpo);
  }

  if (accion == "crear_pedido") {
    // Failing to open the database or to get the write lock escapes as an
    // exception and is answered 500 by the caller.
    TResultadoPedido r =
        CrearPedido(objeto, aj.RutaBase, &contexto.turno, &contexto.conexiones);
    if (!r.errorText.empty()) {
      EscribirLog("Pedido rechazado desde " + req.remoto + ": " + TextoLog(r.errorText, 400));
      return ResponderJson(resp, 400, ErrorJson(r.errorText));
    }
    EscribirLog("Pedido creado desde " + req.remoto + ": " + TextoLog(r.resultJson, 400));
    return ResponderJson(resp, 200, std::move(r.resultJson));
  }
  if (accion == "download") return ResponderTransferencia(resp, SendDatabaseCopy(EntornoDe(aj)));
  if (accion == "restore") {
    if (base64.empty()) {
      return ResponderTransferencia(
          resp, RestoreDatabase(EntornoDe(aj), contexto.cerrojoBase, objeto, &contexto.conexiones));
    }
    return ResponderTransferencia(
        resp, RestoreDatabase(
                  EntornoDe(aj), contexto.cerrojoBase, base64.size(),
                  [base64](const std::function<void(std::string_view)>& destino) {
                    // The reader vouched for this string as ASCII text before.
                    RecorrerCadenaAscii(base64, destino);
                  },
                  &contexto.conexiones));
  }

  // SQL that reads what its connection ran before gets a connection of its
  // own, as if opened for it alone.
  const bool nueva = PideConexionNueva(objeto);
  TConexionPrestada db;
  try {
    db = contexto.conexiones.Tomar(aj.RutaBase, EModoConexion::Escritura, nueva);
  } catch (const std::exception& e) {
    return ResponderJson(resp, 500, ErrorJson(std::string("Error de conexión DB: ") + e.what()));
  }
  // Nobody is left to read the answer of a client that hung up.
  TVigiaCliente vigia(*db, req.clienteSeFue);
  try {
    if (accion == "nonquery") return RunNonQuery(*db, objeto, resp, contexto.turno);
    if (accion == "query") return RunQuery(*db, objeto, resp, contexto.turno);
    if (accion == "scalar") return RunScalar(*db, objeto, resp, contexto.turno);
    if (accion == "transaction") return RunTransaction(*db, objeto, resp, contexto.turno);
    return ResponderJson(resp, 400, "{\"error\":\"Acción desconocida\"}");
  } catch (const std::exception& e) {
    const std::string motivo =
        vigia.Detuvo() ? "la consulta se canceló: el cliente cerró la conexión" : e.what();
    const std::string texto = "Error SQLite Server (" + accion + ") : " + motivo;
    EscribirLog("Error SQLite Server (" + TextoLog(accion, 64) + ") : " + TextoLog(motivo, 400));
    return ResponderJson(resp, 500, ErrorJson(texto));
  }
}

void ResponderTransferencia(TRespuesta& resp, TResultadoTransferencia resultado) {
  if (resultado.archivo.empty()) {
    return ResponderJson(resp, resultado.status, std::move(resultado.cuerpo));
  }
  resp.status = resultado.status;
  resp.contentType = "application/octet-stream";
  resp.cabeceras.clear();
  resp.cabeceras.emplace_back("Content-Disposition",
                              "attachment; filename=\"" + resultado.nombre + "\"");
  resp.cabeceras.emplace_back("Content-Transfer-Encoding", "binary");
  resp.cabeceras.emplace_back("Cache-Control", "must-revalidate");
  resp.cabeceras.emplace_back("Pragma", "public");
  resp.cabeceras.emplace_back("Connection", "close");
  resp.cuerpo.clear();
  resp.archivo = std::move(resultado.archivo);
  resp.borrarArchivo = true;
  resp.respondida = true;
}

void Enrutar(const TPeticion& req, TRespuesta& resp, const TContextoRuta& contexto) {
  const uint64_t inicio = plataforma::TickMs();
  const bool lectura =
      IgualesSinMayusculas(req.metodo, "GET") || IgualesSinMayusculas(req.metodo, "HEAD");
  const bool esMcp = EsRutaMcp(req.url);
  const bool puente = !lectura && !esMcp;
  std::string accion = "-";
  try {
    const TAjustes& aj = *contexto.ajustes;
    if (esMcp) {
      TOpcionesMcp opciones;
      opciones.hostsPermitidos = aj.HostsPermitidos;
      opciones.limiteSegundos = aj.McpLimiteSegundos;
      opciones.turno = &contexto.turno;
      opciones.conexiones = &contexto.conexiones;
      TRespuestaMcp m = AtenderMcp(req, aj.McpActivo, aj.McpToken, aj.RutaBase, opciones);
      Responder(resp, m.status, m.contentType, std::move(m.cuerpo));
      for (auto& c : m.cabeceras) resp.cabeceras.push_back(std::move(c));
    } else if (lectura) {
      EscribirLog("GET / desde " + req.remoto);
      TDatosEstado datos;
      datos.remoto = req.remoto;
      datos.rutaBase = aj.RutaBase;
      datos.puerto = aj.Puerto;
      datos.peticiones = contexto.peticiones;
      datos.inicio = contexto.inicio;
      datos.ahora = std::time(nullptr);
      ResponderHtml(resp, BuildStatusPage(datos));
    } else {
      AtenderPuente(req, resp, aj, contexto, accion);
    }
  } catch (const std::exception& e) {
    ResponderJson(resp, 500, ErrorJson(e.what()));
  } catch (...) {
    ResponderJson(resp, 500, ErrorJson("Error interno del servidor"));
  }
  if (puente) {
    const std::string linea = LineaAcceso(req, accion, resp.status, plataforma::TickMs() - inicio);
    if (RechazadaSinToken(accion, resp.status)) {
      EscribirLogRechazo(ClaseSinToken(resp.status), req.remoto, linea);
    } else {
      EscribirLog(linea);
    }
  }
}

}  // namespace orvan
