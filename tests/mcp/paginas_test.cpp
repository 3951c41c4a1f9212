// Paging of the MCP tools: "limite" and "offset" as read, the LIMIT clause,
// the notes after a header, and one page counted and read, failures
// included.
#include "mcp/paginas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mcp/escritor.h"
#include "mcp/limites.h"
#include "mcp/resultados.h"
#include "support/fixture_mcp.h"

namespace orvan {

namespace {

TEST(PaginadoTest, LimitsOffsetsAndNotes) {
  const struct {
    const char* args;
    int64_t total, mostradas;
    const char* clausula;
    const char* largo;
    const char* corto;
  } casos[] = {
      {"{}", 10, 10, " LIMIT 50", "", ""},
      {R"({"limite":50})", 10, 10, " LIMIT 50", "", ""},
      {R"({"limite":1000})", 600, 500, " LIMIT 500",
       "\nHay mas resultados: pida la siguiente pagina con offset=500.\n"
       "Nota: limite ajustado a 500 (se pidio 1000).",
       "\nHay mas: offset=500.\nNota: limite ajustado a 500."},
      {R"({"limite":0})", 5, 5, " LIMIT 50", "\nNota: limite ajustado a 50 (se pidio 0).",
       "\nNota: limite ajustado a 50."},
      {R"({"offset":-5})", 120, 50, " LIMIT 50",
       "\nHay mas resultados: pida la siguiente pagina con offset=50.", "\nHay mas: offset=50."},
      {R"({"offset":100,"limite":"7"})", 150, 50, " LIMIT 50 OFFSET 100", "", ""},
      {R"({"offset":40,"limite":10})", 120, 10, " LIMIT 10 OFFSET 40",
       "\nHay mas resultados: pida la siguiente pagina con offset=50.", "\nHay mas: offset=50."},
  };
  for (const auto& c : casos) {
    TPagina pagina;
    pagina.paginado = LeerPaginado(json::parse(c.args), 50);
    pagina.total = c.total;
    pagina.mostradas = c.mostradas;
    EXPECT_EQ(ClausulaLimite(pagina.paginado), c.clausula) << c.args;
    EXPECT_EQ(pagina.Notas(EstiloNotas::Largo), c.largo) << c.args;
    EXPECT_EQ(pagina.Notas(EstiloNotas::Corto), c.corto) << c.args;
  }
}

// The clamp consultar_sql shares with the paged tools.
TEST(PaginadoTest, EffectiveLimit) {
  const struct {
    int64_t pedido, defecto, efectivo;
  } casos[] = {
      {7, 100, 7}, {1, 100, 1}, {0, 100, 100}, {-3, 50, 50}, {500, 100, 500}, {501, 100, 500},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(LimiteEfectivo(c.pedido, c.defecto), c.efectivo) << c.pedido << " " << c.defecto;
  }
}

class PaginaTest : public prueba_mcp::FixtureMcp {
 protected:
  PaginaTest() : FixtureMcp("mcp_paginas", "paginas.db") {}

  void SetUp() override {
    Ejecutar("CREATE TABLE t (id INTEGER PRIMARY KEY)");
    Ejecutar("INSERT INTO t VALUES (1), (2), (3), (4)");
  }
};

// What the tool's function sees, and what is answered when a query fails
// before it: the count's message (or nothing), or the page's database error.
TEST_F(PaginaTest, CountsThenReadsOnePage) {
  const struct {
    const char* args;
    const char* agregados;
    const char* orden;
    const char* errorCuenta;
    const char* respuesta;  // the whole answer text
    bool esError;
  } casos[] = {
      {R"({"limite":2})", "SUM(id) AS s", " ORDER BY id", "sin cuenta",
       "4 / 10 / mostrando 2 desde el registro 0\nHay mas: offset=2.\n\n"
       "[{ \"id\" : 1 }, { \"id\" : 2 }]",
       false},
      {R"({"limite":2,"offset":3})", "", " ORDER BY id DESC", "sin cuenta",
       "4 / null / mostrando 1 desde el registro 3\n\n[{ \"id\" : 1 }]", false},
      {R"({"offset":9})", "", " ORDER BY id", "sin cuenta",
       "4 / null / mostrando 0 desde el registro 9\n\nSin resultados.", false},
      // The count fails (the aggregate names no column), the page would not.
      {"{}", "SUM(nada) AS s", " ORDER BY id", "No se pudo contar.", "No se pudo contar.", true},
      {"{}", "SUM(nada) AS s", " ORDER BY id", "",
       "0 / null / mostrando 4 desde el registro 0\n\n"
       "[{ \"id\" : 1 }, { \"id\" : 2 }, { \"id\" : 3 }, { \"id\" : 4 }]",
       false},
      // The count works, the page query fails.
      {"{}", "", " ORDER BY nada", "sin cuenta", "Error de base de datos: no such column: nada",
       true},
  };
  for (const auto& c : casos) {
    TConsultaPaginada consulta;
    consulta.sql = "SELECT id FROM t WHERE id > @desde";
    consulta.parametros["desde"] = 0;
    consulta.agregados = c.agregados;
    consulta.orden = c.orden;
    consulta.errorCuenta = c.errorCuenta;
    const json r = ResponderPagina(
        ruta_, consulta, LeerPaginado(json::parse(c.args), 4), [](const TPagina& p) {
          const std::string cab =
              std::to_string(p.total) + " / " +
              (p.cuenta.is_object() && p.cuenta.contains("s") ? TextoJsonMcp(p.cuenta["s"])
                                                              : std::string("null")) +
              " / " + p.Mostrando() + p.Notas(EstiloNotas::Corto);
          EXPECT_EQ(p.mostradas, static_cast<int64_t>(p.filas.size()));
          return ResultadoFilas(cab, "", p.filas);
        });
    EXPECT_EQ(r["content"][0]["text"].get<std::string>(), c.respuesta)
        << c.args << " " << c.agregados;
    EXPECT_EQ(r["isError"].get<bool>(), c.esError) << c.args << " " << c.agregados;
  }
}

}  // namespace

}  // namespace orvan
