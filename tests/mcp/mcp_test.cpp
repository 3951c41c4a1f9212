#include "mcp/mcp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log.h"
#include "mcp/escritor.h"
#include "mcp/herramientas.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

const char kTipo[] = "application/json; charset=utf-8";
const char kLote[] =
    R"J({ "jsonrpc" : "2.0", "id" : null, "error" : { "code" : -32600, "message" : "se esperaba un objeto JSON-RPC (no se soportan peticiones por lote)" } })J";

TRespuestaMcp Procesar(const std::string& cuerpo, const std::string& ruta = "no.db") {
  return ProcesarMcp(cuerpo, ruta, "", "");
}

TEST(McpRpcTest, EnvelopesAndErrorCodes) {
  const char* const sinId = "";
  const struct {
    const char* cuerpo;
    int status;
    const char* respuesta;  // "" for an empty body
  } casos[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 1, "result" : {} })"},
      {R"({"id":null,"method":"ping"})", 200,
       R"({ "jsonrpc" : "2.0", "id" : null, "result" : {} })"},
      {R"({"id":0,"method":"ping"})", 200, R"({ "jsonrpc" : "2.0", "id" : 0, "result" : {} })"},
      {R"({"id":"","method":"ping"})", 200, R"({ "jsonrpc" : "2.0", "id" : "", "result" : {} })"},
      {R"({"id":"a\u0001","method":"ping"})", 200,
       R"({ "jsonrpc" : "2.0", "id" : "a\u0001", "result" : {} })"},
      {R"({"id":2.5,"method":"ping"})", 200, R"({ "jsonrpc" : "2.0", "id" : 2.5, "result" : {} })"},
      {R"({"id":{"k":[1]},"method":"ping"})", 200,
       R"({ "jsonrpc" : "2.0", "id" : { "k" : [1] }, "result" : {} })"},
      {R"({"method":"ping"})", 202, sinId},
      {R"({"method":"nada"})", 202, sinId},
      {R"({"method":"notifications/initialized"})", 202, sinId},
      {R"({"id":3,"method":"notifications/initialized"})", 202, sinId},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", 200, kLote},
      {"", 200, kLote},
      {" \r\n\t", 200, kLote},
      {"42", 200, kLote},
      {"null", 200, kLote},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping")", 200,
       R"({ "jsonrpc" : "2.0", "id" : null, "error" : { "code" : -32700, "message" : "JSON invalido" } })"},
      {"{", 200,
       R"({ "jsonrpc" : "2.0", "id" : null, "error" : { "code" : -32700, "message" : "JSON invalido" } })"},
      {"{\"id\":1,\"method\":\"ping\"} x", 200,
       R"({ "jsonrpc" : "2.0", "id" : null, "error" : { "code" : -32700, "message" : "JSON invalido" } })"},
      {"{\"id\":1,\"method\":\"\xFF\"}", 200,
       R"({ "jsonrpc" : "2.0", "id" : null, "error" : { "code" : -32700, "message" : "JSON invalido" } })"},
      {R"({"id":4,"method":"Tools/List"})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 4, "error" : { "code" : -32601, "message" : "metodo no soportado: Tools/List" } })"},
      {R"({"id":5,"method":7})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 5, "error" : { "code" : -32601, "message" : "metodo no soportado: " } })"},
      {R"({"id":6})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 6, "error" : { "code" : -32601, "message" : "metodo no soportado: " } })"},
      {R"({"id":7,"method":"resources/list","params":[1]})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 7, "result" : { "resources" : [] } })"},
      {R"({"id":8,"method":"prompts/list"})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 8, "result" : { "prompts" : [] } })"},
      {R"({"id":9,"method":"tools/call","params":{"name":"nada"}})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 9, "result" : { "content" : [{ "type" : "text", "text" : "Herramienta desconocida: \"nada\"." }], "isError" : true } })"},
      {R"({"id":10,"method":"tools/call","params":{"arguments":{}}})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 10, "result" : { "content" : [{ "type" : "text", "text" : "Herramienta desconocida: \"\"." }], "isError" : true } })"},
      {R"({"id":11,"method":"tools/call","params":{"name":5}})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 11, "result" : { "content" : [{ "type" : "text", "text" : "Herramienta desconocida: \"\"." }], "isError" : true } })"},
      {R"({"id":12,"method":"tools/call","params":"listar_tablas"})", 200,
       R"({ "jsonrpc" : "2.0", "id" : 12, "result" : { "content" : [{ "type" : "text", "text" : "Herramienta desconocida: \"\"." }], "isError" : true } })"},
  };
  for (const auto& c : casos) {
    const TRespuestaMcp r = Procesar(c.cuerpo);
    EXPECT_EQ(r.status, c.status) << c.cuerpo;
    EXPECT_EQ(r.cuerpo, c.respuesta) << c.cuerpo;
    EXPECT_EQ(r.contentType, kTipo);
  }
}

TEST(McpRpcTest, InitializeEchoesTheClientsVersion) {
  const std::string resto =
      R"(, "capabilities" : { "tools" : { "listChanged" : false } }, "serverInfo" : { "name" : )"
      R"("orvanserver-mcp", "version" : "1.0" }, "instructions" : "Consultas de SOLO LECTURA )"
      R"(sobre la base de KardexOrvan. Empiece por tipos_documento." } })";
  const struct {
    const char* params;
    const char* version;
  } casos[] = {
      {"", "2025-06-18"},
      {R"(,"params":{})", "2025-06-18"},
      {R"(,"params":{"protocolVersion":"2099-01-01"})", "2099-01-01"},
      {R"(,"params":{"protocolVersion":""})", "2025-06-18"},
      {R"(,"params":{"protocolVersion":20250618})", "2025-06-18"},
      {R"(,"params":[{"protocolVersion":"x"}])", "2025-06-18"},
  };
  for (const auto& c : casos) {
    const std::string cuerpo = std::string(R"({"id":0,"method":"initialize")") + c.params + "}";
    EXPECT_EQ(Procesar(cuerpo).cuerpo, std::string(R"({ "jsonrpc" : "2.0", "id" : 0, "result" : )"
                                                   R"({ "protocolVersion" : ")") +
                                           c.version + "\"" + resto)
        << cuerpo;
  }
}

// Nesting that a recursive walk could not survive is refused, not crashed on.
TEST(McpRpcTest, DeepNestingIsRefused) {
  const std::string hondo = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(
      Procesar(hondo).cuerpo,
      R"({ "jsonrpc" : "2.0", "id" : null, "error" : { "code" : -32700, "message" : "JSON invalido" } })");
  const std::string id =
      R"({"method":"ping","id":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(Procesar(id).status, 200);
  EXPECT_NE(Procesar(id).cuerpo.find("\"result\" : {}"), std::string::npos);
}

TEST(McpRpcTest, ToolExceptionsBecomeInternalErrors) {
  TempDir dir("mcp_rpc");
  // A folder where the database should be: order creation cannot open it.
  const TRespuestaMcp r =
      Procesar(R"({"id":"x","method":"tools/call","params":{"name":"crear_pedido","arguments":)"
               R"({"items":[{"codigo":"A","cantidad":1}]}}})",
               dir.path());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo.rfind(R"({ "jsonrpc" : "2.0", "id" : "x", "error" : { "code" : -32603, )"
                           R"("message" : "error interno: )",
                           0),
            0u)
      << r.cuerpo;
  // Without an id the call still runs but its answer is dropped.
  const TRespuestaMcp n = Procesar(
      R"({"method":"tools/call","params":{"name":"crear_pedido","arguments":{"items":[]}}})",
      dir.path());
  EXPECT_EQ(n.status, 202);
  EXPECT_EQ(n.cuerpo, "");
}

TEST(McpRpcTest, TokenIsCheckedBeforeAnything) {
  const std::string ping = R"({"id":1,"method":"ping"})";
  const std::string rechazo = R"({"error":"token requerido o invalido"})";
  const struct {
    const char* configurado;
    const char* presentado;
    const char* cuerpo;
    int status;
  } casos[] = {
      {"s3creto", "s3creto", R"({"id":1,"method":"ping"})", 200},
      {"s3creto", "", R"({"id":1,"method":"ping"})", 401},
      {"s3creto", "S3creto", R"({"id":1,"method":"ping"})", 401},
      {"s3creto", "s3cret", R"({"id":1,"method":"ping"})", 401},
      {"s3creto", "s3creto ", R"({"id":1,"method":"ping"})", 401},
      {"s3creto", "", R"({"method":"notifications/initialized"})", 401},
      {"s3creto", "", "{", 401},
      {"", "cualquiera", R"({"id":1,"method":"ping"})", 200},
  };
  for (const auto& c : casos) {
    const TRespuestaMcp r = ProcesarMcp(c.cuerpo, "no.db", c.configurado, c.presentado);
    EXPECT_EQ(r.status, c.status) << c.presentado;
    if (c.status == 401) EXPECT_EQ(r.cuerpo, rechazo);
  }
}

TEST(McpRpcTest, ToolListEntriesAndOrder) {
  const json lista = ListaHerramientas();
  ASSERT_TRUE(lista.contains("tools"));
  const json& tools = lista["tools"];
  const auto& tabla = TablaHerramientas();
  ASSERT_EQ(tools.size(), tabla.size());
  std::vector<std::string> nombres;
  for (size_t i = 0; i < tools.size(); ++i) {
    std::vector<std::string> claves;
    for (auto it = tools[i].begin(); it != tools[i].end(); ++it) claves.push_back(it.key());
    EXPECT_EQ(claves, (std::vector<std::string>{"name", "description", "inputSchema"}));
    EXPECT_EQ(tools[i]["name"], tabla[i].nombre);
    EXPECT_TRUE(tools[i]["inputSchema"].is_object());
    EXPECT_EQ(tools[i]["inputSchema"]["type"], "object");
    nombres.push_back(tools[i]["name"]);
  }
  // The schema group closes the table, in this order.
  ASSERT_GE(nombres.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(nombres.end() - 4, nombres.end()),
            (std::vector<std::string>{"listar_tablas", "describir_tabla", "crear_pedido",
                                      "consultar_sql"}));
  // The schema text is re-rendered in the spaced style, keeping its order.
  const json& esquema = tools[nombres.size() - 3]["inputSchema"];
  EXPECT_EQ(TextoJsonMcp(esquema),
            R"({ "type" : "object", "properties" : { "tabla" : { "type" : "string", )"
            R"("description" : "Nombre de la tabla" } }, "required" : ["tabla"] })");
  EXPECT_EQ(TextoJsonMcp(tools[nombres.size() - 4]["inputSchema"]),
            R"({ "type" : "object", "properties" : {} })");
}

}  // namespace

}  // namespace orvan
