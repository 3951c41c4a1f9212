// The inventory tools through the tool table, on a small fixture built from
// the demo schema: warehouses, products and locations, stock under minimum,
// kits, serials and kardex; exact headers, paging notes and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/cadenas.h"
#include "foundation/formato_numeros.h"
#include "mcp/herramientas.h"
#include "support/fixture_mcp.h"
#include "support/respuesta_herramienta.h"

namespace orvan {

namespace {

using namespace prueba_mcp;

const std::string kBodegas = "01 (Principal), 02 (Sucursal), 03 (Averias)";

class InventarioTest : public FixtureMcp {
 protected:
  InventarioTest() : FixtureMcp("inventario") {}

  void SetUp() override {
    CrearEsquemaDemo();
    Ejecutar(
        "INSERT INTO ccostos (codigo, nombre, notas) VALUES ('02', 'Sucursal', 'Norte'), "
        "('01', 'Principal', 'Sede'), ('03', 'Averias', '')");
    Ejecutar(
        "INSERT INTO inventario (codigo, nombre, marca, grupo, usaSerial, stockMin) VALUES "
        "('MAR', 'Tornillo de ala', 'Fixser', 'Ferreteria', 0, 20), "
        "('A-1', 'Martillo 16 oz', 'Stanley', 'Manual', 0, 10), "
        "('A-2', 'Marco de sierra', 'Truper', 'Manual', 0, 5), "
        "('TAL', 'Taladro', 'Bosch', 'Electrica', 1, 3), "
        "('CAB', 'Cable 12', 'Centelsa', 'Electricos', 0, 200), "
        "('LIB', 'Libro RETIE', 'Tecnica', 'Libros', 0, 2)");
    Ejecutar(
        "INSERT INTO exs (id, codigo, cCostos, exs, uBodega, uFila, uColumna, uNivel) VALUES "
        "(1, 'A-1', '01', 4, 'P1', 'F1', 'C1', 'N1'), (2, 'A-1', '02', 15, 'P9', '', '', ''), "
        "(3, 'A-2', '01', 0, 'P1', 'F2', '', ''), (4, 'TAL', '01', 2, 'P2', 'F1', 'C3', 'N2'), "
        "(5, 'TAL', '02', 5, 'Q1', '', '', ''), (6, 'CAB', '01', 150.5, 'P3', '', '', ''), "
        "(7, 'MAR', '01', 30, 'P4', '', '', '')");
    Ejecutar(
        "INSERT INTO kits (combo, codigo, qty) VALUES ('KIT-1', 'A-1', 1), ('KIT-1', 'TAL', 2), "
        "('KIT-1', 'CAB', 10), ('KIT-2', 'A-2', 1), ('CAJA', 'MAR', 0)");
    // SN-D points at a stock row that does not exist: no location.
    Ejecutar(
        "INSERT INTO exs_con (idExs, codigo, cCostos, s1, s2, s3) VALUES "
        "(4, 'TAL', '01', 'SN-B', 'x', ''), (4, 'TAL', '01', 'SN-A', '', ''), "
        "(5, 'TAL', '02', 'SN-C', '', ''), (99, 'TAL', '02', 'SN-D', '', '')");
    // Two movements share one instant: the higher id comes first.
    const int64_t d1 = Dia("2024-03-01"), d5 = Dia("2024-03-05"), d10 = Dia("2024-03-10");
    Ejecutar(
        "INSERT INTO kardex (id, codigo, fecha, cCostos, concepto, tercero, entra, sale, saldo, "
        "precio) VALUES "
        "(1, 'A-1', " + std::to_string(d1 + 36000) + ", '01', 'Compra', 'Prov', 10, 0, 10, 18500), "
        "(2, 'A-1', " + std::to_string(d5) + ", '01', 'Venta', 'Cli', 0, 3, 7, 32900), "
        "(3, 'A-1', " + std::to_string(d5) + ", '01', 'Venta', 'Cli', 0, 2, 5, 32900), "
        "(4, 'A-1', " + std::to_string(d10 + 86399) + ", '02', 'Compra', 'Prov', 1500, 0, 1505, "
        "18000.5), "
        "(5, 'TAL', " + std::to_string(d5) + ", '01', 'Compra', 'Prov', 2, 0, 2, 210000)");
  }
};

TEST_F(InventarioTest, TheToolTableHoldsTheInventoryToolsInOrder) {
  const auto& tabla = TablaHerramientas();
  const char* nombres[] = {"listar_bodegas",    "buscar_producto",      "bajo_minimo",
                           "combo_componentes", "seriales_disponibles", "kardex_producto"};
  ASSERT_GE(tabla.size(), 9u);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(tabla[3 + i].nombre, nombres[i]);
}

TEST_F(InventarioTest, ListarBodegasCountsProductsAndUnits) {
  const Respuesta r = Llamar("listar_bodegas", json::object());
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.texto,
            "Bodegas (centros de costo):\n\n"
            "[{ \"codigo\" : \"01\", \"nombre\" : \"Principal\", \"notas\" : \"Sede\", "
            "\"productos_con_existencia\" : 4, \"unidades_totales\" : 186.5 }, "
            "{ \"codigo\" : \"02\", \"nombre\" : \"Sucursal\", \"notas\" : \"Norte\", "
            "\"productos_con_existencia\" : 2, \"unidades_totales\" : 20 }, "
            "{ \"codigo\" : \"03\", \"nombre\" : \"Averias\", \"notas\" : \"\", "
            "\"productos_con_existencia\" : 0, \"unidades_totales\" : 0 }]");
}

TEST_F(InventarioTest, EveryToolThatTakesABodegaRefusesAnUnknownOne) {
  const std::string error = "La bodega \"99\" no existe. Bodegas: " + kBodegas;
  const struct {
    const char* herramienta;
    json args;
  } casos[] = {
      {"buscar_producto", {{"texto", "MAR"}, {"bodega", " 99 "}}},
      {"bajo_minimo", {{"bodega", "99"}, {"maximo", 5}}},
      {"combo_componentes", {{"combo", "KIT-1"}, {"bodega", "99"}}},
      {"seriales_disponibles", {{"codigo", "TAL"}, {"bodega", "99"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.herramienta);
    const Respuesta r = Llamar(c.herramienta, c.args);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.texto, error);
  }
  // A quote in the code is data: the check still reports it as missing.
  const Respuesta r = Llamar("bajo_minimo", {{"bodega", "01' OR '1'='1"}});
  EXPECT_EQ(r.texto, "La bodega \"01' OR '1'='1\" no existe. Bodegas: " + kBodegas);
}

TEST_F(InventarioTest, MissingRequiredArgumentsComeBeforeTheWarehouseCheck) {
  const struct {
    const char* herramienta;
    json args;
    const char* texto;
  } casos[] = {
      {"buscar_producto", {{"bodega", "99"}}, "Falta \"texto\": codigo, parte del nombre o marca."},
      {"buscar_producto", {{"texto", 12}}, "Falta \"texto\": codigo, parte del nombre o marca."},
      {"combo_componentes", {{"combo", "  "}, {"bodega", "99"}},
       "Falta \"combo\": el codigo del combo (kit)."},
      {"seriales_disponibles", {{"bodega", "99"}}, "Falta \"codigo\" del producto."},
      {"kardex_producto", {{"codigo", nullptr}}, "Falta \"codigo\" del producto."},
      {"kardex_producto", {{"codigo", "A-1"}, {"desde", "2024-13-01"}},
       "Fecha \"desde\" invalida. Use AAAA-MM-DD."},
      {"kardex_producto", {{"codigo", "A-1"}, {"desde", "2024-03-01"}, {"hasta", "2024-02-30"}},
       "Fecha \"hasta\" invalida. Use AAAA-MM-DD."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args.dump());
    const Respuesta r = Llamar(c.herramienta, c.args);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.texto, c.texto);
  }
}

TEST_F(InventarioTest, BuscarProductoPutsTheExactCodeFirstAndKeepsProductsWithoutStock) {
  const struct {
    const char* caso;
    json args;
    std::vector<std::string> codigos;
    std::vector<std::string> bodegas;
  } casos[] = {
      {"exact code first, then by name; one row per stock row",
       {{"texto", "MAR"}},
       {"MAR", "A-2", "A-1", "A-1"},
       {"01", "01", "01", "02"}},
      {"warehouse joins the join: no stock there gives a null bodega",
       {{"texto", " MAR "}, {"bodega", "02"}},
       {"MAR", "A-2", "A-1"},
       {"null", "null", "02"}},
      {"by brand", {{"texto", "stanley"}}, {"A-1", "A-1"}, {"01", "02"}},
      {"product without stock rows", {{"texto", "LIB"}}, {"LIB"}, {"null"}},
      {"quote is data", {{"texto", "x' OR '1'='1"}}, {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("buscar_producto", c.args);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.cabecera,
              "Productos que coinciden con \"" + Recortar(c.args["texto"].get<std::string>()) +
                  "\":");
    EXPECT_EQ(Columna(r, "codigo"), c.codigos);
    auto bodegas = Columna(r, "bodega");
    std::sort(bodegas.begin(), bodegas.end());
    auto esperadas = c.bodegas;
    std::sort(esperadas.begin(), esperadas.end());
    EXPECT_EQ(bodegas, esperadas);
  }
  const json lib = Filas(Llamar("buscar_producto", {{"texto", "LIB"}, {"bodega", "01"}}));
  EXPECT_EQ(TextoJsonMcp(lib),
            "[{ \"codigo\" : \"LIB\", \"nombre\" : \"Libro RETIE\", \"marca\" : \"Tecnica\", "
            "\"grupo\" : \"Libros\", \"usaSerial\" : 0, \"stockMin\" : 2, \"bodega\" : null, "
            "\"existencia\" : 0, \"uBodega\" : null, \"uFila\" : null, \"uColumna\" : null, "
            "\"uNivel\" : null }]");
}

TEST_F(InventarioTest, BajoMinimoFiltersAndOrdersByShortfall) {
  const std::string minimo = "Productos por debajo del stock minimo" + kSep;
  const struct {
    const char* caso;
    json args;
    std::string cabecera;
    std::vector<std::string> codigos;
  } casos[] = {
      {"under stockMin, zero stock left out",
       json::object(),
       minimo + "3 en total" + kSep + "mostrando 3 desde el registro 0",
       {"CAB", "A-1", "TAL"}},
      {"zero stock included",
       {{"incluir_cero", true}},
       minimo + "4 en total" + kSep + "mostrando 4 desde el registro 0",
       {"CAB", "A-1", "A-2", "TAL"}},
      {"incluir_cero must be a boolean",
       {{"incluir_cero", "true"}},
       minimo + "3 en total" + kSep + "mostrando 3 desde el registro 0",
       {"CAB", "A-1", "TAL"}},
      {"one warehouse",
       {{"bodega", "02"}},
       minimo + "0 en total" + kSep + "mostrando 0 desde el registro 0",
       {}},
      {"a threshold instead of stockMin, in every warehouse",
       {{"maximo", 5}},
       "Productos con existencia menor a 5" + kSep + "2 en total" + kSep +
           "mostrando 2 desde el registro 0",
       {"A-1", "TAL"}},
      {"a fractional threshold",
       {{"maximo", 2.5}, {"bodega", "01"}},
       "Productos con existencia menor a 2" + SeparadoresRegionales().decimal + "5" + kSep +
           "1 en total" + kSep + "mostrando 1 desde el registro 0",
       {"TAL"}},
      {"a threshold given as a string counts as 0",
       {{"maximo", "5"}, {"incluir_cero", true}},
       "Productos con existencia menor a 0" + kSep + "0 en total" + kSep +
           "mostrando 0 desde el registro 0",
       {}},
      {"a page with the long notes",
       {{"limite", 2}},
       minimo + "3 en total" + kSep +
           "mostrando 2 desde el registro 0\nHay mas resultados: pida la siguiente pagina con "
           "offset=2.",
       {"CAB", "A-1"}},
      {"the last page",
       {{"limite", 2}, {"offset", 2}},
       minimo + "3 en total" + kSep + "mostrando 1 desde el registro 2",
       {"TAL"}},
      {"limit over the cap",
       {{"limite", 1000}},
       minimo + "3 en total" + kSep +
           "mostrando 3 desde el registro 0\nNota: limite ajustado a 500 (se pidio 1000).",
       {"CAB", "A-1", "TAL"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("bajo_minimo", c.args);
    EXPECT_FALSE(r.error) << r.texto;
    EXPECT_EQ(r.cabecera, c.cabecera);
    EXPECT_EQ(Columna(r, "codigo"), c.codigos);
  }
  const json filas = Filas(Llamar("bajo_minimo", {{"maximo", 3}}));
  EXPECT_EQ(TextoJsonMcp(filas),
            "[{ \"bodega\" : \"01\", \"codigo\" : \"TAL\", \"nombre\" : \"Taladro\", \"marca\" : "
            "\"Bosch\", \"existencia\" : 2, \"stockMin\" : 3, \"uBodega\" : \"P2\", \"uFila\" : "
            "\"F1\", \"uColumna\" : \"C3\", \"uNivel\" : \"N2\" }]");
}

TEST_F(InventarioTest, BajoMinimoPagesOverManyRows) {
  Ejecutar(
      "INSERT INTO inventario (codigo, nombre, stockMin) WITH RECURSIVE n(i) AS (SELECT 1 UNION "
      "ALL SELECT i + 1 FROM n WHERE i < 117) SELECT printf('Z%03d', i), 'Z', 10 FROM n");
  Ejecutar("INSERT INTO exs (codigo, cCostos, exs) SELECT codigo, '03', 1 FROM inventario "
           "WHERE codigo LIKE 'Z%'");
  const Respuesta r = Llamar("bajo_minimo", json::object());
  EXPECT_EQ(r.cabecera, "Productos por debajo del stock minimo" + kSep + "120 en total" + kSep +
                            "mostrando 100 desde el registro 0\nHay mas resultados: pida la "
                            "siguiente pagina con offset=100.");
  EXPECT_EQ(Filas(r).size(), 100u);
}

TEST_F(InventarioTest, ComboComponentesCountsWholeKitsAndShortComponents) {
  const std::string armar = "conjuntos completos que se pueden armar: ";
  const struct {
    const char* caso;
    json args;
    std::string cabecera;
    std::vector<std::string> codigos;
  } casos[] = {
      {"every warehouse: one row per stock row",
       {{"combo", "KIT-1"}},
       "Combo KIT-1" + kSep + "5 componente(s)" + kSep + armar + "1" + kSep +
           "componentes con existencia menor a 10: 3",
       {"TAL", "TAL", "A-1", "A-1", "CAB"}},
      {"one warehouse",
       {{"combo", " KIT-1 "}, {"bodega", "01"}},
       "Combo KIT-1" + kSep + "3 componente(s)" + kSep + armar + "1" + kSep +
           "componentes con existencia menor a 10: 2" + kSep + "bodega 01",
       {"TAL", "A-1", "CAB"}},
      {"a component without stock there makes 0 kits",
       {{"combo", "KIT-1"}, {"bodega", "02"}},
       "Combo KIT-1" + kSep + "3 componente(s)" + kSep + armar + "0" + kSep +
           "componentes con existencia menor a 10: 2" + kSep + "bodega 02",
       {"CAB", "TAL", "A-1"}},
      {"fractional minimo rounds to the nearest integer",
       {{"combo", "KIT-1"}, {"bodega", "01"}, {"minimo", 2.6}},
       "Combo KIT-1" + kSep + "3 componente(s)" + kSep + armar + "1" + kSep +
           "componentes con existencia menor a 3: 1" + kSep + "bodega 01",
       {"TAL", "A-1", "CAB"}},
      {"a quantity of 0 gives no possible kits",
       {{"combo", "CAJA"}},
       "Combo CAJA" + kSep + "1 componente(s)" + kSep + armar + "0" + kSep +
           "componentes con existencia menor a 10: 0",
       {"MAR"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("combo_componentes", c.args);
    EXPECT_FALSE(r.error) << r.texto;
    EXPECT_EQ(r.cabecera, c.cabecera);
    EXPECT_EQ(Columna(r, "codigo"), c.codigos);
  }
  const json filas = Filas(Llamar("combo_componentes", {{"combo", "KIT-2"}}));
  EXPECT_EQ(TextoJsonMcp(filas),
            "[{ \"codigo\" : \"A-2\", \"nombre\" : \"Marco de sierra\", \"cantidad_por_combo\" : "
            "1, \"existencia\" : 0, \"combos_posibles\" : 0 }]");
}

TEST_F(InventarioTest, ComboComponentesSuggestsSimilarKits) {
  const struct {
    const char* combo;
    const char* texto;
  } casos[] = {
      {"KIT",
       "No existe el combo \"KIT\". Combos parecidos: \n[{ \"combo\" : \"KIT-1\" }, { \"combo\" : "
       "\"KIT-2\" }]"},
      {"ZZZ", "No existe el combo \"ZZZ\" y no hay combos parecidos."},
      {"K' OR '1'='1", "No existe el combo \"K' OR '1'='1\" y no hay combos parecidos."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.combo);
    const Respuesta r = Llamar("combo_componentes", {{"combo", c.combo}});
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.texto, c.texto);
  }
}

TEST_F(InventarioTest, SerialesDisponiblesListsUnitsWithTheirLocation) {
  const std::string tal = "Seriales registrados de TAL" + kSep;
  const struct {
    const char* caso;
    json args;
    std::string cabecera;
    std::vector<std::string> seriales;
  } casos[] = {
      {"every warehouse, by warehouse then s1",
       {{"codigo", "TAL"}},
       tal + "4 en total (un registro por elemento)" + kSep + "mostrando 4",
       {"SN-A", "SN-B", "SN-C", "SN-D"}},
      {"one warehouse",
       {{"codigo", "TAL"}, {"bodega", "02"}},
       tal + "2 en total (un registro por elemento)" + kSep + "mostrando 2" + kSep + "bodega 02",
       {"SN-C", "SN-D"}},
      {"paged without notes",
       {{"codigo", "TAL"}, {"limite", 1}, {"offset", 1}},
       tal + "4 en total (un registro por elemento)" + kSep + "mostrando 1",
       {"SN-B"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("seriales_disponibles", c.args);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.cabecera, c.cabecera);
    EXPECT_EQ(Columna(r, "s1"), c.seriales);
  }
  const json filas = Filas(Llamar("seriales_disponibles", {{"codigo", "TAL"}}));
  EXPECT_EQ(TextoJsonMcp(filas[0]),
            "{ \"bodega\" : \"01\", \"codigo\" : \"TAL\", \"s1\" : \"SN-A\", \"s2\" : \"\", "
            "\"s3\" : \"\", \"uBodega\" : \"P2\", \"uFila\" : \"F1\", \"uColumna\" : \"C3\", "
            "\"uNivel\" : \"N2\" }");
  EXPECT_EQ(filas[3]["uBodega"], nullptr);
}

TEST_F(InventarioTest, SerialesDisponiblesSuggestsStockForProductsWithoutSerials) {
  const Respuesta r = Llamar("seriales_disponibles", {{"codigo", "A-1"}, {"bodega", "01"}});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.texto, "Seriales registrados de A-1" + kSep + "0 en total (un registro por elemento)" +
                         kSep + "mostrando 0" + kSep +
                         "bodega 01\nSugerencia: si el producto no maneja seriales, su existencia "
                         "esta en exs (use buscar_producto).\n\nSin resultados.");
}

TEST_F(InventarioTest, KardexProductoShowsNewestFirstWithRangeTotals) {
  const std::string a1 = "Movimientos de kardex de A-1" + kSep;
  const std::string pie = kSep + "mas recientes primero";
  const struct {
    const char* caso;
    json args;
    std::string cabecera;
    std::vector<int> ids;  // by saldo, unique per movement
  } casos[] = {
      {"all movements",
       {{"codigo", "A-1"}},
       a1 + "4 en total (entra " + Miles({"1", "510"}) + kSep + "sale 5)" + kSep +
           "mostrando 4 desde el registro 0" + pie,
       {1505, 5, 7, 10}},
      {"one day, same instant ordered by id",
       {{"codigo", "A-1"}, {"desde", "2024-03-05"}, {"hasta", "2024-03-05"}},
       a1 + "2 en total (entra 0" + kSep + "sale 5)" + kSep + "mostrando 2 desde el registro 0" +
           pie,
       {5, 7}},
      {"hasta includes the day's last second",
       {{"codigo", "A-1"}, {"desde", "2024-03-06"}, {"hasta", "2024-03-10"}},
       a1 + "1 en total (entra " + Miles({"1", "500"}) + kSep + "sale 0)" + kSep +
           "mostrando 1 desde el registro 0" + pie,
       {1505}},
      {"short notes",
       {{"codigo", "A-1"}, {"limite", 1}, {"offset", 1}},
       a1 + "4 en total (entra " + Miles({"1", "510"}) + kSep + "sale 5)" + kSep +
           "mostrando 1 desde el registro 1" + pie + "\nHay mas: offset=2.",
       {5}},
      {"limit note without the request",
       {{"codigo", "A-1"}, {"limite", 700}},
       a1 + "4 en total (entra " + Miles({"1", "510"}) + kSep + "sale 5)" + kSep +
           "mostrando 4 desde el registro 0" + pie + "\nNota: limite ajustado a 500.",
       {1505, 5, 7, 10}},
      {"a product without movements",
       {{"codigo", "LIB"}},
       "Movimientos de kardex de LIB" + kSep + "0 en total (entra 0" + kSep + "sale 0)" + kSep +
           "mostrando 0 desde el registro 0" + pie,
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("kardex_producto", c.args);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.cabecera, c.cabecera);
    std::vector<int> saldos;
    for (const auto& fila : Filas(r)) saldos.push_back(fila["saldo"].get<int>());
    EXPECT_EQ(saldos, c.ids);
  }
  const json filas = Filas(Llamar("kardex_producto", {{"codigo", "A-1"}, {"limite", 1}}));
  EXPECT_EQ(TextoJsonMcp(filas),
            "[{ \"fecha\" : \"2024-03-10\", \"bodega\" : \"02\", \"concepto\" : \"Compra\", "
            "\"tercero\" : \"Prov\", \"entra\" : 1500, \"sale\" : 0, \"saldo\" : 1505, "
            "\"precio\" : 18000.5, \"s1\" : \"\", \"s2\" : \"\", \"s3\" : \"\" }]");
}

TEST_F(InventarioTest, FailedQueriesAreReportedByEachTool) {
  Ejecutar("DROP TABLE kardex");
  Ejecutar("DROP TABLE exs_con");
  Ejecutar("DROP TABLE kits");
  const Respuesta kardex = Llamar("kardex_producto", {{"codigo", "A-1"}});
  EXPECT_TRUE(kardex.error);
  EXPECT_EQ(kardex.texto, "No se pudo contar los movimientos.");
  // A failed serials count is not reported; the page query then fails.
  const Respuesta seriales = Llamar("seriales_disponibles", {{"codigo", "TAL"}});
  EXPECT_TRUE(seriales.error);
  EXPECT_EQ(seriales.texto, "Error de base de datos: no such table: exs_con");
  const Respuesta combo = Llamar("combo_componentes", {{"combo", "KIT-1"}});
  EXPECT_TRUE(combo.error);
  EXPECT_EQ(combo.texto, "Error de base de datos: no such table: kits");
  Ejecutar("DROP TABLE exs");
  const Respuesta bajo = Llamar("bajo_minimo", json::object());
  EXPECT_TRUE(bajo.error);
  EXPECT_EQ(bajo.texto, "No se pudo contar los productos bajo minimo.");
  const Respuesta bodegas = Llamar("listar_bodegas", json::object());
  EXPECT_TRUE(bodegas.error);
  EXPECT_EQ(bodegas.texto.rfind("Error de base de datos: no such table: ", 0), 0u)
      << bodegas.texto;
}

}  // namespace

}  // namespace orvan
