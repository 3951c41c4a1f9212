// Rows and results of the MCP tools: row values by storage class and
// name, read-only queries with their failures as messages, counts with
// extra aggregates, and the tool result objects.
#include "mcp/resultados.h"

#include <gtest/gtest.h>

#include <string>

#include "mcp/argumentos.h"
#include "mcp/escritor.h"
#include "support/fixture_mcp.h"
#include "support/respuesta_herramienta.h"

namespace orvan {

namespace {

std::string Texto(const json& resultado) { return resultado["content"][0]["text"]; }

class BaseTest : public prueba_mcp::FixtureMcp {
 protected:
  BaseTest() : FixtureMcp("mcp_resultados", "prueba.db") {}

  void SetUp() override {
    Ejecutar("CREATE TABLE t (id INTEGER PRIMARY KEY, nombre TEXT, valor REAL, fecha INTEGER)");
    Ejecutar(
        "INSERT INTO t VALUES (1, 'uno', 2.5, 1706659200), (2, 'dos', 10, 0), "
        "(3, NULL, NULL, NULL)");
  }
};

TEST_F(BaseTest, RowValuesFollowStorageClassAndName) {
  USAR_ZONA("UTC");
  json filas;
  std::string error;
  ASSERT_TRUE(ConsultarFilas(ruta_,
                             "SELECT 0 AS fecha, 12.0 AS total, 12.345 AS precio, NULL AS nota, "
                             "1e15 AS grande, 999999999999999.0 AS casi, 5 AS Fecha, "
                             "1706659200 AS fecha2, -3.0 AS neg, x'41420043' AS b, 'a\"b' AS t",
                             nullptr, filas, error))
      << error;
  ASSERT_EQ(filas.size(), 1u);
  EXPECT_EQ(TextoJsonMcp(filas),
            "[{ \"fecha\" : \"\", \"total\" : 12, \"precio\" : 12.345, \"nota\" : null, "
            "\"grande\" : 1000000000000000, \"casi\" : 999999999999999, \"Fecha\" : 5, "
            "\"fecha2\" : \"2024-01-31\", \"neg\" : -3, \"b\" : \"AB\\u0000C\", "
            "\"t\" : \"a\\\"b\" }]");
  EXPECT_TRUE(filas[0]["grande"].is_number_float());
  EXPECT_TRUE(filas[0]["casi"].is_number_integer());
}

TEST_F(BaseTest, QueryBindsByNameAndKeepsColumnOrder) {
  json params = {{"id", 1}};
  json filas;
  std::string error;
  ASSERT_TRUE(ConsultarFilas(ruta_, "SELECT valor, nombre, id FROM t WHERE id >= @id ORDER BY id",
                             &params, filas, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(TextoJsonMcp(filas),
            "[{ \"valor\" : 2.5, \"nombre\" : \"uno\", \"id\" : 1 }, "
            "{ \"valor\" : 10, \"nombre\" : \"dos\", \"id\" : 2 }, "
            "{ \"valor\" : null, \"nombre\" : null, \"id\" : 3 }]");
}

TEST_F(BaseTest, FailuresComeBackAsMessages) {
  const struct {
    const char* sql;
    const char* mensaje;
  } casos[] = {
      {"SELECT 1 AS a, 2 AS a", "Duplicate object member: \"a\""},
      {"SELEC nada", "near \"SELEC\": syntax error"},
      {"SELECT * FROM no_existe", "no such table: no_existe"},
      {"INSERT INTO t (nombre) VALUES ('x')", "attempt to write a readonly database"},
      {"UPDATE t SET nombre = 'x'", "attempt to write a readonly database"},
      {"DELETE FROM t", "attempt to write a readonly database"},
      {"CREATE TABLE z (a)", "attempt to write a readonly database"},
      {"DROP TABLE t", "attempt to write a readonly database"},
  };
  for (const auto& c : casos) {
    json filas;
    std::string error;
    EXPECT_FALSE(ConsultarFilas(ruta_, c.sql, nullptr, filas, error)) << c.sql;
    EXPECT_EQ(error, c.mensaje) << c.sql;
    EXPECT_TRUE(filas.is_array());
  }
  // Nothing changed.
  json filas;
  std::string error;
  ASSERT_TRUE(ConsultarFilas(ruta_, "SELECT COUNT(*) AS n, MAX(nombre) AS m FROM t", nullptr, filas,
                             error));
  EXPECT_EQ(TextoJsonMcp(filas), "[{ \"n\" : 3, \"m\" : \"uno\" }]");
  // A parameter the statement does not have is a failure too.
  json params = {{"nada", 1}};
  EXPECT_FALSE(ConsultarFilas(ruta_, "SELECT 1", &params, filas, error));
  EXPECT_NE(error, "");
}

TEST_F(BaseTest, CountsWithExtraAggregates) {
  json fila;
  ASSERT_TRUE(ContarFilas(ruta_, "SELECT * FROM t WHERE id > 100", "IFNULL(SUM(valor), 0) AS suma",
                          nullptr, fila));
  EXPECT_EQ(TextoJsonMcp(fila), "{ \"n\" : 0, \"suma\" : 0 }");

  json params = {{"min", 1}};
  ASSERT_TRUE(ContarFilas(ruta_, "SELECT * FROM t WHERE id >= @min",
                          "IFNULL(SUM(valor), 0) AS suma", &params, fila));
  EXPECT_EQ(EnteroDe(fila, "n"), 3);
  EXPECT_DOUBLE_EQ(NumeroDe(fila, "suma"), 12.5);
  EXPECT_EQ(EnteroDe(fila, "nada"), 0);

  EXPECT_FALSE(ContarFilas(ruta_, "SELECT * FROM no_existe", "", nullptr, fila));
  EXPECT_TRUE(fila.is_null());
}

TEST(ResultadosTest, TextAndRowResults) {
  EXPECT_EQ(
      TextoJsonMcp(ResultadoTexto("hola", false)),
      "{ \"content\" : [{ \"type\" : \"text\", \"text\" : \"hola\" }], \"isError\" : false }");
  json r = ResultadoFilas("Titulo:", "", json::array());
  EXPECT_EQ(Texto(r), "Titulo:\n\nSin resultados.");
  EXPECT_FALSE(r["isError"].get<bool>());
  r = ResultadoFilas("Titulo:", "", json::parse(R"([{"a":1},{"a":2.5}])"));
  EXPECT_EQ(Texto(r), "Titulo:\n\n[{ \"a\" : 1 }, { \"a\" : 2.5 }]");
  r = ResultadoFilas("Titulo:", "no such table: x", json::parse(R"([{"a":1}])"));
  EXPECT_EQ(Texto(r), "Error de base de datos: no such table: x");
  EXPECT_TRUE(r["isError"].get<bool>());
}

}  // namespace

}  // namespace orvan
