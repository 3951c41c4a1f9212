#include "mcp/herramientas_esquema.h"

#include <gtest/gtest.h>

#include <string>

#include "mcp/argumentos.h"
#include "mcp/resultados.h"
#include "sqlite/db.h"
#include "support/demo_db.h"
#include "support/fixture_mcp.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

std::string Texto(const json& r) { return r["content"][0]["text"]; }
bool EsError(const json& r) { return r["isError"].get<bool>(); }

// A small database: one plain table, the refused tables and a view that
// reads one of them under another name.
class EsquemaTest : public prueba_mcp::FixtureMcp {
 protected:
  EsquemaTest() : FixtureMcp("mcp_esquema", "esquema.db") {}

  void SetUp() override {
    Ejecutar("CREATE TABLE t (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL DEFAULT 'x')");
    Ejecutar("INSERT INTO t (id, nombre) VALUES (1, 'uno'), (2, 'dos'), (3, 'tres')");
    Ejecutar("CREATE TABLE aa_usuarios (usuario TEXT, claveHash TEXT)");
    Ejecutar("INSERT INTO aa_usuarios VALUES ('admin', 'secreto')");
    Ejecutar("CREATE TABLE metadatos (k TEXT)");
    Ejecutar("CREATE VIEW v_claves AS SELECT usuario, claveHash FROM aa_usuarios");
    Ejecutar("CREATE VIEW v_t AS SELECT id FROM t");
  }

  json Sql(const std::string& sql, json extra = json::object()) {
    extra["sql"] = sql;
    return HerramientaConsultarSql(extra, ruta_);
  }

  // The content of t, to prove nothing changed.
  std::string Contenido() {
    json filas;
    std::string error;
    EXPECT_TRUE(ConsultarFilas(ruta_, "SELECT group_concat(id || nombre) AS c FROM t", nullptr,
                               filas, error));
    return filas[0]["c"];
  }
};

TEST(CsvTest, FieldsAndRows) {
  const struct {
    const char* entrada;
    const char* salida;
  } campos[] = {
      {"simple", "simple"},     {"a,b", "\"a,b\""},       {"di \"hola\"", "\"di \"\"hola\"\"\""},
      {"l1\nl2", "\"l1\nl2\""}, {"solo\rcr", "solo\rcr"}, {"", ""},
  };
  for (const auto& c : campos) EXPECT_EQ(CampoCsv(c.entrada), c.salida) << c.entrada;

  EXPECT_EQ(FilasACsv(json::array()), "");
  const json filas = json::parse(R"([{"a,x":"v,1","b":2,"c":null,"d":2.5},
                                     {"a,x":"q\"q","b":-3,"c":"","d":0.1}])");
  EXPECT_EQ(FilasACsv(filas),
            "\"a,x\",b,c,d\n"
            "\"v,1\",2,,2.5000000000000000E+000\n"
            "\"q\"\"q\",-3,,1.0000000000000001E-001\n");
}

TEST_F(EsquemaTest, GuardRefusesBeforeRunning) {
  const struct {
    const char* sql;
    const char* formato;  // null: not given
    const char* mensaje;
  } casos[] = {
      {"   ", nullptr, "Falta \"sql\"."},
      {"SELECT 1", "xml", "Formato no valido: \"xml\". Use \"json\" o \"csv\"."},
      {"SELECT 1", " ", "Formato no valido: \"\". Use \"json\" o \"csv\"."},
      {"SELECT 1", "Json ", nullptr},
      {"UPDATE t SET nombre = 'x'", nullptr,
       "Solo se permiten consultas SELECT (o WITH ... SELECT)."},
      {"  explain select 1", nullptr, "Solo se permiten consultas SELECT (o WITH ... SELECT)."},
      {"SELECT 'a DELETE b' AS x", nullptr,
       "La consulta contiene \"DELETE\", que no esta permitido. Esta conexion es de solo lectura."},
      {"select 1 as x where 1 in (select 1) and 'pragma' = ' pragma '", nullptr,
       "La consulta contiene \"PRAGMA\", que no esta permitido. Esta conexion es de solo lectura."},
      {"SELECT * FROM t WHERE 1 AND drop", nullptr,
       "La consulta contiene \"DROP\", que no esta permitido. Esta conexion es de solo lectura."},
      {"SELECT * FROM aa_usuarios", nullptr,
       "La tabla \"aa_usuarios\" no se expone por consultar_sql (datos internos o credenciales). "
       "Use las herramientas de negocio (cartera, por_pagar, documentos...)."},
      {"SELECT * FROM aa_empresas", nullptr,
       "La tabla \"aa_empresa\" no se expone por consultar_sql (datos internos o credenciales). "
       "Use las herramientas de negocio (cartera, por_pagar, documentos...)."},
      {"select * from METADATOS_DEF", nullptr,
       "La tabla \"metadatos\" no se expone por consultar_sql (datos internos o credenciales). "
       "Use las herramientas de negocio (cartera, por_pagar, documentos...)."},
      {"select * from(webconfig)", nullptr,
       "La tabla \"webConfig\" no se expone por consultar_sql (datos internos o credenciales). "
       "Use las herramientas de negocio (cartera, por_pagar, documentos...)."},
  };
  for (const auto& c : casos) {
    json args = json::object();
    if (c.formato != nullptr) args["formato"] = c.formato;
    const json r = Sql(c.sql, args);
    if (c.mensaje == nullptr) {
      EXPECT_FALSE(EsError(r)) << c.sql << " " << Texto(r);
    } else {
      EXPECT_TRUE(EsError(r)) << c.sql;
      EXPECT_EQ(Texto(r), c.mensaje) << c.sql;
    }
  }
  // A "formato" of another type counts as missing: json.
  EXPECT_EQ(Texto(Sql("SELECT 1 AS a", {{"formato", 5}})),
            "Consulta: 1 fila(s):\n\n[{ \"a\" : 1 }]");
}

// What slips past the textual filter must still change nothing: the
// connection is read-only and refuses the write.
TEST_F(EsquemaTest, WritesThatPassTheGuardFailOnTheReadOnlyConnection) {
  const std::string antes = Contenido();
  // The LIMIT inside keeps the guard from appending one the write cannot take.
  for (const char* sql :
       {"WITH x AS (SELECT 1 LIMIT 1)\nDELETE FROM t",
        "WITH x AS (SELECT 1 LIMIT 1)\nUPDATE t SET nombre = 'z'",
        "WITH x(a) AS (SELECT 9 LIMIT 1)\nINSERT INTO t (id) SELECT a FROM x",
        "WITH x AS (SELECT 1 LIMIT 1)\nREPLACE INTO t (id, nombre) VALUES (1, 'w')"}) {
    const json r = Sql(sql);
    EXPECT_TRUE(EsError(r)) << sql;
    EXPECT_EQ(Texto(r), "Error de base de datos: attempt to write a readonly database") << sql;
  }
  // Only the first statement runs.
  const json r = Sql("SELECT 1 AS a;DELETE FROM t");
  EXPECT_EQ(Texto(r), "Consulta: 1 fila(s):\n\n[{ \"a\" : 1 }]");
  EXPECT_EQ(Contenido(), antes);
}

TEST_F(EsquemaTest, RefusedTablesStayHiddenBehindViews) {
  for (const char* sql : {"SELECT * FROM v_claves", "SELECT COUNT(*) AS n FROM v_claves",
                          "select usuario from v_claves where 1"}) {
    const json r = Sql(sql);
    EXPECT_TRUE(EsError(r)) << sql;
    const std::string texto = Texto(r);
    EXPECT_EQ(texto.rfind("Error de base de datos: ", 0), 0u) << texto;
    EXPECT_EQ(texto.find("secreto"), std::string::npos) << texto;
  }
  // Other views still work through the same connection setup.
  EXPECT_EQ(Texto(Sql("SELECT id FROM v_t ORDER BY id")),
            "Consulta: 3 fila(s):\n\n[{ \"id\" : 1 }, { \"id\" : 2 }, { \"id\" : 3 }]");
}

TEST_F(EsquemaTest, LimitsAndOutputFormats) {
  const std::string serie =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 600) SELECT x FROM "
      "c";
  const struct {
    json args;
    const char* cabecera;
  } casos[] = {
      {json::object(), "Consulta: 100 fila(s):"},    {{{"limite", 0}}, "Consulta: 100 fila(s):"},
      {{{"limite", 7}}, "Consulta: 7 fila(s):"},     {{{"limite", 9999}}, "Consulta: 500 fila(s):"},
      {{{"limite", "3"}}, "Consulta: 100 fila(s):"},
  };
  for (const auto& c : casos) {
    const std::string texto = Texto(Sql(serie, c.args));
    EXPECT_EQ(texto.substr(0, texto.find('\n')), c.cabecera) << c.args.dump();
    EXPECT_EQ(texto.find("Nota"), std::string::npos);
  }
  // A query with its own LIMIT keeps it, even above 500.
  std::string texto = Texto(Sql(serie + " LIMIT 550;;"));
  EXPECT_EQ(texto.substr(0, texto.find('\n')), "Consulta: 550 fila(s):");
  // A LIMIT after a line feed is not seen: a second one makes a syntax error.
  const json r = Sql("SELECT id FROM t\nLIMIT 2");
  EXPECT_EQ(Texto(r), "Error de base de datos: near \"LIMIT\": syntax error");

  EXPECT_EQ(Texto(Sql("select id, nombre from t order by id;", {{"formato", "CSV"}})),
            "CSV (3 filas):\nid,nombre\n1,uno\n2,dos\n3,tres\n");
  EXPECT_EQ(Texto(Sql("SELECT 'a,b' AS x, 2.5 AS y, NULL AS z WHERE 0", {{"formato", "csv"}})),
            "CSV (0 filas):\n");
  EXPECT_EQ(Texto(Sql("SELECT 1 AS a, 1 AS a")),
            "Error de base de datos: Duplicate object member: \"a\"");
}

TEST_F(EsquemaTest, ListAndDescribeTables) {
  EXPECT_EQ(Texto(HerramientaListarTablas(json::object(), ruta_)),
            "Tablas de la base:\n\n[{ \"tabla\" : \"aa_usuarios\" }, { \"tabla\" : \"metadatos\" "
            "}, { \"tabla\" : \"t\" }]");
  const json d = HerramientaDescribirTabla({{"tabla", " t "}}, ruta_);
  EXPECT_FALSE(EsError(d));
  EXPECT_EQ(
      Texto(d),
      "Columnas de t:\n\n[{ \"cid\" : 0, \"columna\" : \"id\", \"tipo\" : \"INTEGER\", "
      "\"no_nulo\" : 0, \"defecto\" : null, \"pk\" : 1 }, { \"cid\" : 1, \"columna\" : "
      "\"nombre\", \"tipo\" : \"TEXT\", \"no_nulo\" : 1, \"defecto\" : \"'x'\", \"pk\" : 0 }]");

  const struct {
    json args;
    const char* mensaje;
  } errores[] = {
      {json::object(), "Falta \"tabla\"."},
      {{{"tabla", 5}}, "Falta \"tabla\"."},
      {{{"tabla", "nada"}}, "No existe la tabla \"nada\"."},
  };
  for (const auto& c : errores) {
    const json r = HerramientaDescribirTabla(c.args, ruta_);
    EXPECT_TRUE(EsError(r));
    EXPECT_EQ(Texto(r), c.mensaje);
  }

  TempDir vacia("mcp_vacia");
  { TDB crear(vacia.file("v.db")); }
  EXPECT_EQ(Texto(HerramientaListarTablas(json::object(), vacia.file("v.db"))),
            "Tablas de la base:\n\nSin resultados.");
}

TEST(CrearPedidoToolTest, CreatesOrRefusesThroughOrderCreation) {
  TempDir dir("mcp_pedido");
  const std::string ruta = dir.file("kardex.db");
  CrearBaseDemo(ruta, true);
  auto contar = [&] {
    json filas;
    std::string error;
    EXPECT_TRUE(ConsultarFilas(ruta, "SELECT COUNT(*) AS n FROM pedidos", nullptr, filas, error));
    return EnteroDe(filas[0], "n");
  };
  const int64_t antes = contar();

  const json ok = HerramientaCrearPedido(
      json::parse(R"({"items":[{"codigo":"MAR-16","cantidad":2}],"notas":"por MCP"})"), ruta);
  EXPECT_FALSE(EsError(ok)) << Texto(ok);
  const std::string texto = Texto(ok);
  const std::string frase =
      "Orden de pedido creada. Queda ABIERTA y sin aprobar: se aprueba y se convierte a otro tipo "
      "de documento desde KardexOrvan.\n";
  ASSERT_EQ(texto.substr(0, frase.size()), frase);
  const json resultado = json::parse(texto.substr(frase.size()));
  EXPECT_EQ(resultado["ok"], true);
  EXPECT_EQ(contar(), antes + 1);

  const json mal = HerramientaCrearPedido(
      json::parse(R"({"items":[{"codigo":"NO-EXISTE","cantidad":1}]})"), ruta);
  EXPECT_TRUE(EsError(mal));
  EXPECT_EQ(Texto(mal), "No existe el producto \"NO-EXISTE\" en el inventario.");
  EXPECT_EQ(contar(), antes + 1);
}

// dbstat gives the pages and sizes of every table, the refused ones
// included: refused however it is spelled, while other virtual tables
// answer as before.
TEST_F(EsquemaTest, DbstatIsRefused) {
  {
    TDB db(ruta_);
    try {
      db.Prepare("SELECT 1 FROM dbstat");
    } catch (const ESqliteError&) {
      GTEST_SKIP() << "this SQLite has no dbstat";
    }
  }
  const char* const casos[] = {
      "SELECT name, pageno FROM dbstat",
      "SELECT * FROM main.dbstat WHERE name LIKE 'aa_usu%'",
      "SELECT count(*) AS n FROM \"DBSTAT\"",
      "SELECT sum(ncell) AS n FROM dbstat('main') LIMIT 1",
      "WITH d AS (SELECT name FROM DbStat) SELECT * FROM d",
      "SELECT (SELECT max(pgsize) FROM dbstat) AS m",
  };
  for (const char* c : casos) {
    SCOPED_TRACE(c);
    const json r = Sql(c);
    EXPECT_TRUE(EsError(r));
    const std::string texto = Texto(r);
    EXPECT_TRUE(texto.rfind("Error de base de datos: access to dbstat.", 0) == 0 ||
                texto == "Error de base de datos: not authorized")
        << texto;
  }
  EXPECT_EQ(Texto(Sql("SELECT count(*) AS n FROM json_each('[1,2]')")),
            "Consulta: 1 fila(s):\n\n[{ \"n\" : 2 }]");
}

}  // namespace

}  // namespace orvan
