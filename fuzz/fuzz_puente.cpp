// The bridge's request handling without sockets: TKardexServer::
// AtenderPeticion on a request built from the input, against a scratch copy
// of the demo database. Every answer has a status the bridge may give, JSON
// answers are JSON, and nothing escapes the handler.
//
// The body is also read the way the router reads it before the token check,
// and parsed whole the linear way, against json::parse: the same verdicts,
// texts and tree.
//
// Input: "METHOD URL" on the first line, "Name: value" header lines, an
// empty line, then the body. "@T@" anywhere in the body becomes a valid
// session token, so the fuzzer reaches the actions behind the token check.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "bridge/cuerpo_puente.h"
#include "bridge/server.h"
#include "bridge/tokens.h"
#include "comun.h"
#include "foundation/cadenas.h"
#include "foundation/config.h"
#include "foundation/json.h"
#include "foundation/json_arbol.h"
#include "http/http.h"

namespace orvan {

namespace {

struct TEntorno {
  TBaseFuzz base;
  TempDir ajustes{"orvan-fuzz-ini"};
  std::unique_ptr<TConfiguracion> config;
  std::unique_ptr<TKardexServer> servidor;
  std::string token;

  TEntorno() {
    config = std::make_unique<TConfiguracion>(ajustes.file("orvanserver.ini"));
    config->BaseDatos = base.ruta();
    config->Backups = ajustes.file("backs");
    config->Pass = "clave-fuzz";
    config->McpActivo = true;
    config->McpToken = "";
    config->Guardar();
    servidor = std::make_unique<TKardexServer>(*config);
    token = IssueToken(config->Pass);
  }
};

TEntorno* g_entorno = nullptr;

std::string Linea(std::string_view& resto) {
  const size_t fin = resto.find('\n');
  std::string linea(resto.substr(0, fin));
  resto.remove_prefix(fin == std::string_view::npos ? resto.size() : fin + 1);
  if (!linea.empty() && linea.back() == '\r') linea.pop_back();
  return linea;
}

TPeticion Leer(std::string_view entrada, const std::string& token) {
  TPeticion p;
  const std::string primera = Linea(entrada);
  const size_t espacio = primera.find(' ');
  p.metodo = primera.substr(0, espacio);
  p.url = espacio == std::string::npos ? "/" : primera.substr(espacio + 1);
  p.remoto = "127.0.0.1";
  while (!entrada.empty()) {
    const std::string linea = Linea(entrada);
    if (linea.empty()) break;
    const size_t dos = linea.find(':');
    std::string valor = dos == std::string::npos ? "" : linea.substr(dos + 1);
    if (!valor.empty() && valor[0] == ' ') valor.erase(0, 1);
    p.cabeceras.emplace_back(linea.substr(0, dos), valor);
  }
  p.cuerpo = std::string(entrada);
  for (size_t i = p.cuerpo.find("@T@"); i != std::string::npos; i = p.cuerpo.find("@T@", i)) {
    p.cuerpo.replace(i, 3, token);
    i += token.size();
  }
  return p;
}

// What the whole parse gave a text member: its TextoJson, or its error.
std::string TextoOError(const std::function<std::string()>& leer) {
  try {
    return "texto: " + leer();
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

// The body's reading before the token check, against the whole parse: the
// same verdict and logged position, the same "action", "token" and "pass"
// (or the same error), and after the check the same tree; so no answer can
// differ from the whole parse's.
void ProbarCuerpo(const std::string& cuerpo) {
  const TCuerpoPuente c = LeerCuerpoPuente(cuerpo);
  const TVeredictoJson v = VeredictoJson(cuerpo);
  if (c.revision.valido != v.valido) Fallo("lectura previa y análisis entero difieren", cuerpo);
  if (!v.valido) {
    const std::string motivo = v.desborde ? "error 406 del lector JSON"
                                          : "error de sintaxis en el byte " + std::to_string(v.byte);
    if (MotivoJson(c.revision) != motivo) Fallo("otra posición en el registro", cuerpo);
    return;
  }
  const json arbol = json::parse(cuerpo);
  if ((c.revision.raiz == '{') != arbol.is_object()) Fallo("raíz de otro tipo", cuerpo);
  if (!arbol.is_object()) return;
  const std::pair<const char*, std::string_view> miembros[] = {
      {"action", c.accion}, {"token", c.token}, {"pass", c.pass}};
  for (const auto& miembro : miembros) {
    const char* nombre = miembro.first;
    const std::string_view escrito = miembro.second;
    if (arbol.contains(nombre) == escrito.empty()) Fallo("miembro visto de otro modo", cuerpo);
    std::string almacen;
    if (TextoOError([&] { return TextoJson(arbol, nombre); }) !=
        TextoOError([&] { return std::string(TextoMiembro(escrito, almacen)); })) {
      Fallo(std::string("texto de \"") + nombre + "\" distinto del análisis entero", cuerpo);
    }
  }
  const json lineal = ParsearJson(cuerpo);
  if (lineal != arbol || lineal.dump() != arbol.dump()) Fallo("árbol distinto", cuerpo);
}

int Inicializar() {
  PrepararProceso();
  g_entorno = new TEntorno();  // lives for the whole run
  // libFuzzer ends a run with exit(): the scratch folders go with it.
  std::atexit([] { delete g_entorno; });
  // Relative paths a statement may name (ATTACH, VACUUM INTO) land in the
  // scratch folder, where they are noticed and removed.
  std::filesystem::current_path(g_entorno->base.carpeta());
  return 0;
}

int ProbarEntrada(const uint8_t* datos, size_t largo) {
  TEntorno& e = *g_entorno;
  const TPeticion p = Leer(std::string_view(reinterpret_cast<const char*>(datos), largo), e.token);
  ProbarCuerpo(p.cuerpo);
  // A session may run any SQL, an endless recursive query included: that
  // is the feature, not a hang worth reporting.
  if (MayusculasAscii(p.cuerpo).find("RECURSIVE") != std::string::npos) return 0;
  TRespuesta r;
  e.servidor->AtenderPeticion(p, r);

  static const std::set<int> kPermitidos = {200, 202, 400, 401, 403, 404, 405, 415, 500};
  if (!kPermitidos.count(r.status)) Fallo("estado HTTP no previsto: " + std::to_string(r.status));
  if (r.contentType.rfind("application/json", 0) == 0 && !r.cuerpo.empty()) {
    if (!JsonLaxo(r.cuerpo) || !SecuenciasCompletas(r.cuerpo)) {
      Fallo("respuesta JSON que no es JSON", r.cuerpo);
    }
  }
  if (r.status == 500 && r.cuerpo.find("[json.exception") != std::string::npos) {
    Fallo("una excepción interna del lector JSON llegó al cliente", r.cuerpo);
  }
  if (!r.archivo.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(r.archivo, ec)) Fallo("la respuesta nombra un archivo ausente");
    if (r.borrarArchivo) std::filesystem::remove(r.archivo, ec);
  }
  e.base.Restaurar();
  return 0;
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerInitialize(int*, char***) { return orvan::Inicializar(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  return orvan::ProbarEntrada(datos, largo);
}
