#include "mcp/mcp.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "foundation/cadenas.h"
#include "foundation/json_arbol.h"
#include "foundation/json_text.h"
#include "foundation/log.h"
#include "mcp/argumentos.h"
#include "mcp/escritor.h"
#include "mcp/herramientas.h"
#include "mcp/limites.h"
#include "mcp/resultados.h"
#include "sqlite/db.h"

namespace orvan {

namespace {

const char kTipoJson[] = "application/json; charset=utf-8";
const char kVersionProtocolo[] = "2025-06-18";

// Deeper request bodies are refused before any recursive walk over them
// (copy, render) could exhaust the connection thread's stack.
constexpr size_t kProfundidadMaxima = 256;

bool SoloBlancos(const std::string& texto) {
  return std::all_of(texto.begin(), texto.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

json ResultadoInitialize(const json& params) {
  std::string version = kVersionProtocolo;
  const std::string pedida = LeerTexto(params, "protocolVersion");
  if (!pedida.empty()) version = pedida;
  json r = json::object();
  r["protocolVersion"] = version;
  r["capabilities"] = json::object();
  r["capabilities"]["tools"] = json::object();
  r["capabilities"]["tools"]["listChanged"] = false;
  r["serverInfo"] = json::object();
  r["serverInfo"]["name"] = "orvanserver-mcp";
  r["serverInfo"]["version"] = "1.0";
  r["instructions"] =
      "Consultas de SOLO LECTURA sobre la base de KardexOrvan. Empiece por tipos_documento.";
  return r;
}

json ListaVacia(const char* miembro) {
  json r = json::object();
  r[miembro] = json::array();
  return r;
}

// The method's result; false when the method is unknown.
bool Despachar(const std::string& metodo, const json& params, const std::string& rutaBase,
               TTurnoEscritura* turno, json& resultado) {
  if (metodo == "initialize") {
    resultado = ResultadoInitialize(params);
  } else if (metodo == "ping") {
    resultado = json::object();
  } else if (metodo == "tools/list") {
    resultado = ListaHerramientas();
  } else if (metodo == "tools/call") {
    const std::string nombre = LeerTexto(params, "name");
    json argumentos = json::object();
    if (params.is_object()) {
      auto it = params.find("arguments");
      if (it != params.end() && it->is_object()) argumentos = *it;
    }
    resultado = LlamarHerramienta(nombre, argumentos, rutaBase, turno);
  } else if (metodo == "resources/list") {
    resultado = ListaVacia("resources");
  } else if (metodo == "prompts/list") {
    resultado = ListaVacia("prompts");
  } else {
    return false;
  }
  return true;
}

void ManejarMensaje(const json& mensaje, const std::string& rutaBase, TTurnoEscritura* turno,
                    TRespuestaMcp& r) {
  const json* id = nullptr;
  auto itId = mensaje.find("id");
  if (itId != mensaje.end()) id = &*itId;
  std::string metodo;
  auto itMetodo = mensaje.find("method");
  if (itMetodo != mensaje.end() && itMetodo->is_string()) metodo = itMetodo->get<std::string>();
  static const json kSinParams;  // null: reads as absent everywhere
  const json* params = &kSinParams;
  auto itParams = mensaje.find("params");
  if (itParams != mensaje.end() && itParams->is_object()) params = &*itParams;

  if (metodo == "notifications/initialized") {
    r.status = 202;
    return;
  }
  try {
    json resultado;
    if (Despachar(metodo, *params, rutaBase, turno, resultado)) {
      r.cuerpo = RespuestaRpcResultado(id, resultado);
    } else {
      r.cuerpo = RespuestaRpcError(id, -32601, "metodo no soportado: " + metodo);
    }
  } catch (const std::exception& e) {
    r.cuerpo = RespuestaRpcError(id, -32603, std::string("error interno: ") + e.what());
  } catch (...) {
    r.cuerpo = RespuestaRpcError(id, -32603, "error interno: excepcion desconocida");
  }
  if (id == nullptr && !r.cuerpo.empty()) {
    r.status = 202;
    r.cuerpo.clear();
  }
}

}  // namespace

TRespuestaMcp ProcesarMcp(const std::string& cuerpo, const std::string& rutaBase,
                          const std::string& tokenConfigurado, const std::string& tokenPresentado,
                          TTurnoEscritura* turno) {
  TRespuestaMcp r;
  r.status = 200;
  r.contentType = kTipoJson;
  try {
    if (!tokenConfigurado.empty() && !IgualesTiempoConstante(tokenPresentado, tokenConfigurado)) {
      r.status = 401;
      r.cuerpo = "{\"error\":\"token requerido o invalido\"}";
      return r;
    }
    json mensaje;
    if (!SoloBlancos(cuerpo)) {
      try {
        // Linear in the body, however many members an object has.
        mensaje = ParsearJson(cuerpo, kProfundidadMaxima);
      } catch (const std::exception&) {
        r.cuerpo = RespuestaRpcError(nullptr, -32700, "JSON invalido");
        return r;
      }
    }
    if (!mensaje.is_object()) {
      r.cuerpo = RespuestaRpcError(
          nullptr, -32600, "se esperaba un objeto JSON-RPC (no se soportan peticiones por lote)");
      return r;
    }
    ManejarMensaje(mensaje, rutaBase, turno, r);
  } catch (...) {
    // Only an allocation failure gets here.
    r.status = 200;
    r.cuerpo =
        "{ \"jsonrpc\" : \"2.0\", \"id\" : null, \"error\" : { \"code\" : -32603, "
        "\"message\" : \"error interno\" } }";
  }
  return r;
}

std::string RespuestaRpcResultado(const json* id, const json& resultado) {
  std::string texto = "{ \"jsonrpc\" : \"2.0\", \"id\" : ";
  if (id != nullptr) {
    EscribirJson(*id, texto);
  } else {
    texto += "null";
  }
  texto += ", \"result\" : ";
  EscribirJson(resultado, texto);
  texto += " }";
  return texto;
}

std::string RespuestaRpcError(const json* id, int32_t codigo, const std::string& mensaje) {
  std::string texto = "{ \"jsonrpc\" : \"2.0\", \"id\" : ";
  if (id != nullptr) {
    EscribirJson(*id, texto);
  } else {
    texto += "null";
  }
  texto += ", \"error\" : { \"code\" : " + std::to_string(codigo) + ", \"message\" : \"";
  JsonEscapeAppend(texto, mensaje, HexJson::Mayusculas);
  texto += "\" } }";
  return texto;
}

const std::vector<THerramienta>& TablaHerramientas() {
  static const std::vector<THerramienta> tabla = [] {
    std::vector<THerramienta> t;
    for (auto grupo : {HerramientasDocumentos, HerramientasInventario, HerramientasCartera,
                       HerramientasEsquema}) {
      for (auto& h : grupo()) t.push_back(std::move(h));
    }
    return t;
  }();
  return tabla;
}

json ListaHerramientas() {
  // Schemas are fixed texts: parse them once.
  static const json lista = [] {
    json herramientas = json::array();
    for (const THerramienta& h : TablaHerramientas()) {
      json entrada = json::object();
      entrada["name"] = h.nombre;
      entrada["description"] = h.descripcion;
      entrada["inputSchema"] = json::parse(h.esquema);
      herramientas.push_back(std::move(entrada));
    }
    json r = json::object();
    r["tools"] = std::move(herramientas);
    return r;
  }();
  return lista;
}

json LlamarHerramienta(const std::string& nombre, const json& argumentos,
                       const std::string& rutaBase, TTurnoEscritura* turno) {
  std::optional<TLimitesConsulta> propios;
  if (TLimitesConsulta::Actual() == nullptr) propios.emplace();
  const TLimitesConsulta& limites = *TLimitesConsulta::Actual();
  for (const THerramienta& h : TablaHerramientas()) {
    if (nombre != h.nombre) continue;
    try {
      if (h.escribir) return h.escribir(argumentos, rutaBase, turno);
      return h.llamar(argumentos, rutaBase);
    } catch (const EResultadoGrande& e) {
      return ResultadoTexto(e.what(), true);
    } catch (const ESqliteError&) {
      // Tools that step their own statements let SQLite's "interrupted"
      // through: the limits know the real reason.
      if (limites.Motivo().empty()) throw;
      return ResultadoTexto("Error de base de datos: " + limites.Motivo(), true);
    }
  }
  return ResultadoTexto("Herramienta desconocida: \"" + nombre + "\".", true);
}

}  // namespace orvan
