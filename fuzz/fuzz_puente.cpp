// The bridge's request handling without sockets: TKardexServer::
// AtenderPeticion on a request built from the input, against a scratch copy
// of the demo database. Every answer has a status the bridge may give, JSON
// answers are JSON, and nothing escapes the handler.
//
// Input: "METHOD URL" on the first line, "Name: value" header lines, an
// empty line, then the body. "@T@" anywhere in the body becomes a valid
// session token, so the fuzzer reaches the actions behind the token check.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "http/http.h"
#include "bridge/server.h"
#include "bridge/tokens.h"
#include "comun.h"
#include "foundation/config.h"
#include "mcp/resultados.h"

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
