// The receivables, payables and cash tools through the tool table, on a
// small fixture built from the demo schema: grouping by counterparty, the
// pending states, totals over every matching row, paging notes, the 200-row
// cash window and bad dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcp/herramientas.h"
#include "mcp/resultados.h"
#include "support/fixture_mcp.h"
#include "support/respuesta_herramienta.h"

namespace orvan {

namespace {

using namespace prueba_mcp;

const std::string kCartera = "Cartera (cuentas por cobrar) (pendiente = ABIERTA + PARCIAL)";

class CarteraTest : public FixtureMcp {
 protected:
  CarteraTest() : FixtureMcp("cartera") {}

  void SetUp() override {
    CrearEsquemaDemo();
    const std::string d = std::to_string(Dia("2024-03-01"));
    // Only ABIERTA and PARCIAL are pending.
    Ejecutar(
        "INSERT INTO cxc (documento, fecha, tercero1, tercero1name, vrTotal, vrCancelado, estado) "
        "VALUES ('A1', " + d + ", '800201345', 'Ferreteria La Llave SAS', 1000000, 250000, "
        "'ABIERTA'), ('A2', " + d + ", '800201345', 'Ferreteria La Llave SAS', 500000, 0, "
        "'PARCIAL'), ('A3', " + d + ", '71654321', 'Carlos Mejia', 300000, 100000, 'ABIERTA'), "
        "('A4', " + d + ", '71654321', 'Carlos Mejia', 999999, 999999, 'CERRADA'), "
        "('A5', " + d + ", '900455120', 'Construcciones Andinas', 2000000, 0, 'ANULADA')");
    const int64_t d1 = Dia("2024-03-01"), d2 = Dia("2024-03-02");
    Ejecutar(
        "INSERT INTO caja (id, fecha, tipo, concepto, tercero1name, documento, entra, sale, "
        "saldo) VALUES "
        "(1, " + std::to_string(d1 + 36000) + ", 'INGRESO', 'Venta', 'Cliente', 'F-1', 1500000, "
        "0, 1500000), "
        "(2, " + std::to_string(d2) + ", 'EGRESO', 'Pago luz', '', '', 0, 250000.4, "
        "1249999.75), "
        "(3, " + std::to_string(d2) + ", 'INGRESO', 'Abono', 'Carlos Mejia', 'R-7', 1000, 0, "
        "1250999.75), "
        "(4, " + std::to_string(d2 + 86400) + ", 'INGRESO', 'Venta', '', 'F-2', 10, 0, "
        "1251009.75)");
  }
};

TEST_F(CarteraTest, TheToolTableHoldsTheMoneyToolsInOrder) {
  const auto& tabla = TablaHerramientas();
  ASSERT_GE(tabla.size(), 12u);
  EXPECT_STREQ(tabla[9].nombre, "cartera");
  EXPECT_STREQ(tabla[10].nombre, "por_pagar");
  EXPECT_STREQ(tabla[11].nombre, "movimientos_caja");
}

TEST_F(CarteraTest, CarteraGroupsPendingDocumentsByCounterparty) {
  const struct {
    const char* caso;
    json args;
    std::string cabecera;
    std::vector<std::string> codigos;
  } casos[] = {
      {"largest balance first",
       json::object(),
       kCartera + kSep + "2 tercero(s)" + kSep + "saldo total " + Miles({"1", "450", "000"}) +
           kSep + "mostrando 2 desde el registro 0",
       {"800201345", "71654321"}},
      {"part of a name, any case",
       {{"tercero", " llave "}},
       kCartera + kSep + "1 tercero(s)" + kSep + "saldo total " + Miles({"1", "250", "000"}) +
           kSep + "mostrando 1 desde el registro 0",
       {"800201345"}},
      {"exact code",
       {{"tercero", "71654321"}},
       kCartera + kSep + "1 tercero(s)" + kSep + "saldo total " + Miles({"200", "000"}) + kSep +
           "mostrando 1 desde el registro 0",
       {"71654321"}},
      {"short more note",
       {{"limite", 1}},
       kCartera + kSep + "2 tercero(s)" + kSep + "saldo total " + Miles({"1", "450", "000"}) +
           kSep + "mostrando 1 desde el registro 0\nHay mas: offset=1.",
       {"800201345"}},
      {"second page",
       {{"limite", 1}, {"offset", 1}},
       kCartera + kSep + "2 tercero(s)" + kSep + "saldo total " + Miles({"1", "450", "000"}) +
           kSep + "mostrando 1 desde el registro 1",
       {"71654321"}},
      {"short limit note",
       {{"limite", 900}},
       kCartera + kSep + "2 tercero(s)" + kSep + "saldo total " + Miles({"1", "450", "000"}) +
           kSep + "mostrando 2 desde el registro 0\nNota: limite ajustado a 500.",
       {"800201345", "71654321"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("cartera", c.args);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.cabecera, c.cabecera);
    EXPECT_EQ(Columna(r, "codigo"), c.codigos);
  }
  const json filas = Filas(Llamar("cartera", {{"tercero", "Mejia"}}));
  EXPECT_EQ(TextoJsonMcp(filas),
            "[{ \"codigo\" : \"71654321\", \"tercero\" : \"Carlos Mejia\", \"documentos\" : 1, "
            "\"total\" : 300000, \"abonado\" : 100000, \"saldo\" : 200000 }]");
}

TEST_F(CarteraTest, NoPendingDocumentsIsAPlainAnswer) {
  const struct {
    const char* herramienta;
    json args;
    const char* texto;
  } casos[] = {
      {"por_pagar", json::object(),
       "Cuentas por pagar: no hay documentos pendientes para ese filtro."},
      {"cartera", {{"tercero", "Andinas"}},
       "Cartera (cuentas por cobrar): no hay documentos pendientes para ese filtro."},
      {"cartera", {{"tercero", "x' OR '1'='1"}},
       "Cartera (cuentas por cobrar): no hay documentos pendientes para ese filtro."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args.dump());
    const Respuesta r = Llamar(c.herramienta, c.args);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.texto, c.texto);
  }
}

TEST_F(CarteraTest, PorPagarReadsPayablesAndHonoursUnannouncedPaging) {
  Ejecutar(
      "INSERT INTO cxp (documento, fecha, tercero1, tercero1name, vrTotal, vrCancelado, estado) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
      "SELECT 'P' || i, 1, printf('T%03d', i), 'Proveedor ' || i, i * 10, 0, 'ABIERTA' FROM n");
  const std::string titulo = "Cuentas por pagar (pendiente = ABIERTA + PARCIAL)" + kSep +
                             "150 tercero(s)" + kSep + "saldo total " +
                             Miles({"113", "250"}) + kSep + "mostrando ";
  const struct {
    json args;
    std::string cabecera;
    size_t filas;
    const char* primero;
  } casos[] = {
      {json::object(), titulo + "100 desde el registro 0\nHay mas: offset=100.", 100, "T150"},
      {{{"offset", 100}}, titulo + "50 desde el registro 100", 50, "T050"},
      {{{"limite", 10}, {"offset", 5}}, titulo + "10 desde el registro 5\nHay mas: offset=15.",
       10, "T145"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args.dump());
    const Respuesta r = Llamar("por_pagar", c.args);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.cabecera, c.cabecera);
    const auto codigos = Columna(r, "codigo");
    ASSERT_EQ(codigos.size(), c.filas);
    EXPECT_EQ(codigos.front(), c.primero);
  }
}

TEST_F(CarteraTest, MovimientosCajaTotalsTheWholeRange) {
  const std::string caja = "Movimientos de caja" + kSep;
  const struct {
    const char* caso;
    json args;
    std::string cabecera;
    std::vector<std::string> conceptos;
  } casos[] = {
      {"the whole cash book, newest first",
       json::object(),
       caja + "4 en total" + kSep + "ingresos " + Miles({"1", "501", "010"}) + kSep +
           "egresos " + Miles({"250", "000"}) + kSep + "mostrando 4",
       {"Venta", "Abono", "Pago luz", "Venta"}},
      {"one day",
       {{"desde", "2024-03-02"}, {"hasta", " 2024-03-02 "}},
       caja + "2 en total" + kSep + "ingresos " + Miles({"1", "000"}) + kSep + "egresos " +
           Miles({"250", "000"}) + kSep + "mostrando 2" + kSep + "desde 2024-03-02" + kSep +
           "hasta 2024-03-02",
       {"Abono", "Pago luz"}},
      {"only desde",
       {{"desde", "2024-03-03"}},
       caja + "1 en total" + kSep + "ingresos 10" + kSep + "egresos 0" + kSep + "mostrando 1" +
           kSep + "desde 2024-03-03",
       {"Venta"}},
      {"limite and offset are not read",
       {{"limite", 1}, {"offset", 2}, {"hasta", "2024-03-01"}},
       caja + "1 en total" + kSep + "ingresos " + Miles({"1", "500", "000"}) + kSep +
           "egresos 0" + kSep + "mostrando 1" + kSep + "hasta 2024-03-01",
       {"Venta"}},
      {"an empty range",
       {{"desde", "2030-01-01"}},
       caja + "0 en total" + kSep + "ingresos 0" + kSep + "egresos 0" + kSep + "mostrando 0" +
           kSep + "desde 2030-01-01",
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("movimientos_caja", c.args);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.cabecera, c.cabecera);
    EXPECT_EQ(Columna(r, "concepto"), c.conceptos);
  }
  const json filas = Filas(Llamar("movimientos_caja", {{"desde", "2024-03-02"}}));
  EXPECT_EQ(TextoJsonMcp(filas[2]),
            "{ \"fecha\" : \"2024-03-02\", \"tipo\" : \"EGRESO\", \"concepto\" : \"Pago luz\", "
            "\"tercero\" : \"\", \"documento\" : \"\", \"entra\" : 0, \"sale\" : 250000.4, "
            "\"saldo\" : 1249999.75 }");
}

TEST_F(CarteraTest, MovimientosCajaShowsThe200NewestOfALongRange) {
  Ejecutar("DELETE FROM caja");
  Ejecutar(
      "INSERT INTO caja (fecha, tipo, concepto, entra, sale) WITH RECURSIVE n(i) AS (SELECT 1 "
      "UNION ALL SELECT i + 1 FROM n WHERE i < 350) SELECT " +
      std::to_string(Dia("2024-03-01")) + " + i * 60, 'INGRESO', 'M' || i, 10, 1 FROM n");
  const Respuesta r = Llamar("movimientos_caja", {{"desde", "2024-03-01"}});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.cabecera, "Movimientos de caja" + kSep + "350 en total" + kSep + "ingresos " +
                            Miles({"3", "500"}) + kSep + "egresos 350" + kSep + "mostrando 200" +
                            kSep +
                            "desde 2024-03-01\nSe muestran los 200 movimientos mas recientes; los "
                            "totales si son de todo el rango.");
  const auto conceptos = Columna(r, "concepto");
  ASSERT_EQ(conceptos.size(), 200u);
  EXPECT_EQ(conceptos.front(), "M350");
  EXPECT_EQ(conceptos.back(), "M151");
}

TEST_F(CarteraTest, BadDatesAndFailedCountsAreToolErrors) {
  const struct {
    const char* herramienta;
    json args;
    const char* texto;
  } casos[] = {
      {"movimientos_caja", {{"desde", "2024-02-30"}, {"hasta", "mala"}},
       "Fecha \"desde\" invalida. Use AAAA-MM-DD."},
      {"movimientos_caja", {{"hasta", "ayer"}}, "Fecha \"hasta\" invalida. Use AAAA-MM-DD."},
      {"movimientos_caja", {{"hasta", "2201-01-01"}}, "Fecha \"hasta\" invalida. Use AAAA-MM-DD."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args.dump());
    const Respuesta r = Llamar(c.herramienta, c.args);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.texto, c.texto);
  }
  Ejecutar("DROP TABLE cxp");
  Ejecutar("DROP TABLE caja");
  const Respuesta pagar = Llamar("por_pagar", json::object());
  EXPECT_TRUE(pagar.error);
  EXPECT_EQ(pagar.texto, "No se pudo calcular la cartera.");
  const Respuesta caja = Llamar("movimientos_caja", json::object());
  EXPECT_TRUE(caja.error);
  EXPECT_EQ(caja.texto, "No se pudo calcular la caja.");
}

}  // namespace

}  // namespace orvan
