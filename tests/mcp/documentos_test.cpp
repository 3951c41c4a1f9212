// The document tools through the tool table, on a small fixture built from
// the demo schema: exact header texts, filters, paging notes, argument
// errors and the database failures each tool reports its own way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcp/herramientas.h"
#include "mcp/mcp.h"
#include "mcp/resultados.h"
#include "support/fixture_mcp.h"
#include "support/respuesta_herramienta.h"

namespace orvan {

namespace {

using namespace prueba_mcp;

const std::string kTipos =
    "salidas, compras, cotizac, cotizav, pedidos, consumos, traslados, mermas, devoluciones, "
    "consignaciones, reintegros, produccion";

std::vector<std::string> Numeros(const Respuesta& r) { return Columna(r, "documento"); }

class DocumentosTest : public FixtureMcp {
 protected:
  DocumentosTest() : FixtureMcp("documentos") {}

  void SetUp() override {
    CrearEsquemaDemo();
    const int64_t d14 = Dia("2024-03-14"), d15 = Dia("2024-03-15"), d16 = Dia("2024-03-16");
    // F-002 and F-003 sit on the first and last second of 2024-03-15.
    Ejecutar(
        "INSERT INTO salidas (documento, fecha, estado, tercero1, tercero1name, subTotal, "
        "impuesto, totalFactura) VALUES "
        "('F-001', " + std::to_string(d14 + 36000) +
        ", 'ABIERTA', '800201345', 'Ferreteria La Llave SAS', 840.75, 159.75, 1000.5), "
        "('F-002', " + std::to_string(d15) +
        ", 'CERRADA', '71654321', 'Carlos Mejia', 1680.67, 319.33, 2000), "
        "('F-003', " + std::to_string(d15 + 86399) +
        ", 'ABIERTA', '800201345', 'Ferreteria La Llave SAS', 0, 0, 1234567.25), "
        "('F-004', " + std::to_string(d16) +
        ", 'CERRADA', '900455120', 'Construcciones Andinas', 0, 0, 300)");
    // Items stored out of order: the tool orders them by "item".
    Ejecutar(
        "INSERT INTO salidas_items (docRef, item, codigo, producto, cantidad, valor, total) "
        "VALUES ('F-003', 2, 'CAB-12', 'Cable', 100, 3200, 320000), "
        "('F-003', 1, 'MAR-16', 'Martillo', 2, 32900, 65800), "
        "('F-002', 1, 'MAR-16', 'Martillo', 1, 2000, 2000)");
    // 120 purchases, one a minute, all worth 10.
    Ejecutar(
        "INSERT INTO compras (documento, fecha, totalFactura) WITH RECURSIVE n(i) AS (SELECT 1 "
        "UNION ALL SELECT i + 1 FROM n WHERE i < 120) SELECT printf('C-%03d', i), " +
        std::to_string(d14) + " + i * 60, 10 FROM n");
  }
};

TEST_F(DocumentosTest, TheToolTableListsTheDocumentToolsFirst) {
  const auto& tabla = TablaHerramientas();
  ASSERT_GE(tabla.size(), 3u);
  EXPECT_STREQ(tabla[0].nombre, "tipos_documento");
  EXPECT_STREQ(tabla[1].nombre, "documentos");
  EXPECT_STREQ(tabla[2].nombre, "documento");
  const json lista = ListaHerramientas();
  EXPECT_EQ(lista["tools"][1]["inputSchema"]["required"], json::array({"tipo"}));
  EXPECT_EQ(lista["tools"][2]["inputSchema"]["required"], json::array({"tipo", "numero"}));
}

TEST_F(DocumentosTest, TiposDocumentoCountsEveryTypeAndMarksAMissingTable) {
  Ejecutar("DROP TABLE produccion");
  const struct {
    const char* tipo;
    const char* nombre;
    int documentos;
  } esperados[] = {
      {"salidas", "Ventas y remisiones", 4},        {"compras", "Compras", 120},
      {"cotizac", "Cotizaciones a clientes", 0},    {"cotizav", "Cotizaciones a proveedores", 0},
      {"pedidos", "Ordenes de pedido", 0},          {"consumos", "Consumos", 0},
      {"traslados", "Traslados", 0},                {"mermas", "Mermas", 0},
      {"devoluciones", "Devoluciones", 0},          {"consignaciones", "Consignaciones", 0},
      {"reintegros", "Reintegros", 0},              {"produccion", "Ordenes de produccion", -1},
  };
  std::string filas;
  for (const auto& e : esperados)
    filas += std::string(filas.empty() ? "" : ", ") + "{ \"tipo\" : \"" + e.tipo +
             "\", \"nombre\" : \"" + e.nombre +
             "\", \"documentos\" : " + std::to_string(e.documentos) + " }";
  const Respuesta r = Llamar("tipos_documento", json{{"ignorado", 1}});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.texto,
            "Tipos de documento (use el valor de \"tipo\" en documentos/documento). La columna "
            "documentos indica cuantas filas hay: si es 0, ese tipo no tiene datos.\n\n[" +
                filas + "]");
}

TEST_F(DocumentosTest, DocumentosFiltersAndReportsRealTotals) {
  const std::string ventas = "Ventas y remisiones" + kSep;
  const struct {
    const char* caso;
    json args;
    std::string cabecera;
    std::vector<std::string> numeros;
  } casos[] = {
      {"all, newest first",
       {{"tipo", "salidas"}},
       ventas + "4 documento(s) en total" + kSep + "suma total " + Miles({"1", "237", "868"}) +
           kSep + "mostrando 4 desde el registro 0",
       {"F-004", "F-003", "F-002", "F-001"}},
      {"type in capitals with blanks",
       {{"tipo", "  SALIDAS\t"}, {"estado", " todas "}},
       ventas + "4 documento(s) en total" + kSep + "suma total " + Miles({"1", "237", "868"}) +
           kSep + "mostrando 4 desde el registro 0",
       {"F-004", "F-003", "F-002", "F-001"}},
      {"one whole local day, both ends included",
       {{"tipo", "salidas"}, {"desde", "2024-03-15"}, {"hasta", "2024-03-15"}},
       ventas + "2 documento(s) en total" + kSep + "suma total " + Miles({"1", "236", "567"}) +
           kSep + "mostrando 2 desde el registro 0" + kSep + "desde 2024-03-15" + kSep +
           "hasta 2024-03-15",
       {"F-003", "F-002"}},
      {"only hasta",
       {{"tipo", "salidas"}, {"hasta", " 2024-03-14 "}},
       ventas + "1 documento(s) en total" + kSep + "suma total " + Miles({"1", "001"}) + kSep +
           "mostrando 1 desde el registro 0" + kSep + "hasta 2024-03-14",
       {"F-001"}},
      {"estado in lower case",
       {{"tipo", "salidas"}, {"estado", "abierta"}},
       ventas + "2 documento(s) en total" + kSep + "suma total " + Miles({"1", "235", "568"}) +
           kSep + "mostrando 2 desde el registro 0",
       {"F-003", "F-001"}},
      {"tercero by part of the name, any case",
       {{"tipo", "salidas"}, {"tercero", "LLAVE"}},
       ventas + "2 documento(s) en total" + kSep + "suma total " + Miles({"1", "235", "568"}) +
           kSep + "mostrando 2 desde el registro 0",
       {"F-003", "F-001"}},
      {"all filters together",
       {{"tipo", "salidas"}, {"tercero", "llave"}, {"estado", "CERRADA"}},
       ventas + "0 documento(s) en total" + kSep + "suma total 0" + kSep +
           "mostrando 0 desde el registro 0",
       {}},
      {"tercero by code",
       {{"tipo", "salidas"}, {"tercero", "71654321"}},
       ventas + "1 documento(s) en total" + kSep + "suma total " + Miles({"2", "000"}) + kSep +
           "mostrando 1 desde el registro 0",
       {"F-002"}},
      {"quote in tercero is data, not SQL",
       {{"tipo", "salidas"}, {"tercero", "x' OR '1'='1"}},
       ventas + "0 documento(s) en total" + kSep + "suma total 0" + kSep +
           "mostrando 0 desde el registro 0",
       {}},
      {"wrong-typed filters count as missing",
       {{"tipo", "salidas"}, {"desde", 20240315}, {"estado", true}, {"limite", "2"}},
       ventas + "4 documento(s) en total" + kSep + "suma total " + Miles({"1", "237", "868"}) +
           kSep + "mostrando 4 desde el registro 0",
       {"F-004", "F-003", "F-002", "F-001"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("documentos", c.args);
    EXPECT_FALSE(r.error) << r.texto;
    EXPECT_EQ(r.cabecera, c.cabecera);
    EXPECT_EQ(Numeros(r), c.numeros);
  }
}

TEST_F(DocumentosTest, DocumentosRowsCarryTheHeaderColumnsWithLocalDates) {
  const Respuesta r = Llamar("documentos", {{"tipo", "salidas"}, {"tercero", "Carlos"}});
  EXPECT_EQ(r.resto,
            "[{ \"documento\" : \"F-002\", \"docRef\" : \"-\", \"fecha\" : \"2024-03-15\", "
            "\"estado\" : \"CERRADA\", \"tercero1\" : \"71654321\", \"tercero1name\" : "
            "\"Carlos Mejia\", \"subTotal\" : 1680.67, \"descuento\" : 0, \"impuesto\" : 319.33, "
            "\"totalFactura\" : 2000, \"modoPago\" : \"Contado\", \"notas\" : \"-\" }]");
}

TEST_F(DocumentosTest, DocumentosPagesWithLongNotes) {
  const std::string compras = "Compras" + kSep + "120 documento(s) en total" + kSep +
                              "suma total " + Miles({"1", "200"}) + kSep + "mostrando ";
  const struct {
    const char* caso;
    json args;
    std::string cabecera;
    size_t filas;
    const char* primera;
  } casos[] = {
      {"default limit 50",
       {{"tipo", "compras"}},
       compras + "50 desde el registro 0\nHay mas resultados: pida la siguiente pagina con "
                 "offset=50.",
       50, "C-120"},
      {"second page",
       {{"tipo", "compras"}, {"offset", 50}},
       compras + "50 desde el registro 50\nHay mas resultados: pida la siguiente pagina con "
                 "offset=100.",
       50, "C-070"},
      {"last page has no more note",
       {{"tipo", "compras"}, {"offset", 100}},
       compras + "20 desde el registro 100", 20, "C-020"},
      {"negative offset is 0, fractional limit rounds to even",
       {{"tipo", "compras"}, {"offset", -5}, {"limite", 2.5}},
       compras + "2 desde el registro 0\nHay mas resultados: pida la siguiente pagina con "
                 "offset=2.",
       2, "C-120"},
      {"limit above the cap",
       {{"tipo", "compras"}, {"limite", 600}},
       compras + "120 desde el registro 0\nNota: limite ajustado a 500 (se pidio 600).", 120,
       "C-120"},
      {"limit 0 takes the default",
       {{"tipo", "compras"}, {"limite", 0}, {"offset", 110}},
       compras + "10 desde el registro 110\nNota: limite ajustado a 50 (se pidio 0).", 10,
       "C-010"},
      {"offset past the end",
       {{"tipo", "compras"}, {"offset", 500}},
       compras + "0 desde el registro 500", 0, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const Respuesta r = Llamar("documentos", c.args);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.cabecera, c.cabecera);
    const auto numeros = Numeros(r);
    ASSERT_EQ(numeros.size(), c.filas);
    if (c.primera) EXPECT_EQ(numeros.front(), c.primera);
  }
}

TEST_F(DocumentosTest, BadArgumentsAreToolErrorsCheckedInOrder) {
  const struct {
    const char* herramienta;
    json args;
    std::string texto;
  } casos[] = {
      {"documentos", {{"tipo", "ventas"}},
       "Tipo de documento no valido: \"ventas\". Use uno de: " + kTipos},
      {"documentos", json::object(), "Tipo de documento no valido: \"\". Use uno de: " + kTipos},
      {"documentos", {{"tipo", "salidas WHERE 1=1; --"}, {"estado", "mala"}},
       "Tipo de documento no valido: \"salidas WHERE 1=1; --\". Use uno de: " + kTipos},
      {"documentos", {{"tipo", "salidas"}, {"estado", " pendiente"}, {"desde", "mala"}},
       "Estado no valido: \"PENDIENTE\". Use ABIERTA, CERRADA o TODAS."},
      {"documentos", {{"tipo", "salidas"}, {"desde", "2024-02-30"}, {"hasta", "mala"}},
       "Fecha \"desde\" invalida: \"2024-02-30\". Use AAAA-MM-DD."},
      {"documentos", {{"tipo", "salidas"}, {"hasta", " 15/03/2024 "}},
       "Fecha \"hasta\" invalida: \"15/03/2024\". Use AAAA-MM-DD."},
      {"documento", {{"tipo", "ventas"}, {"numero", "F-001"}},
       "Tipo de documento no valido: \"ventas\". Use uno de: " + kTipos},
      {"documento", {{"tipo", "salidas"}}, "Falta el \"numero\" del documento."},
      {"documento", {{"tipo", "salidas"}, {"numero", 15}}, "Falta el \"numero\" del documento."},
      {"documento", {{"tipo", "salidas"}, {"numero", " \t"}}, "Falta el \"numero\" del documento."},
      {"documento", {{"tipo", "salidas"}, {"numero", "15"}},
       "No existe el documento \"15\" en salidas."},
      {"documento", {{"tipo", "salidas"}, {"numero", "F-001' OR '1'='1"}},
       "No existe el documento \"F-001' OR '1'='1\" en salidas."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args.dump());
    const Respuesta r = Llamar(c.herramienta, c.args);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.texto, c.texto);
  }
}

TEST_F(DocumentosTest, DocumentoReturnsHeaderAndItemsInItemOrder) {
  const Respuesta r = Llamar("documento", {{"tipo", "Salidas"}, {"numero", " F-003 "}});
  EXPECT_FALSE(r.error);
  const std::string inicio = "Documento F-003" + kSep + "Ventas y remisiones\n\nCabecera: { ";
  ASSERT_EQ(r.texto.substr(0, inicio.size()), inicio);
  const size_t items = r.texto.find("\n\nItems (2): [{ ");
  ASSERT_NE(items, std::string::npos);
  const json cabecera = json::parse(r.texto.substr(inicio.size() - 2, items - inicio.size() + 2));
  EXPECT_EQ(cabecera["documento"], "F-003");
  EXPECT_EQ(cabecera["fecha"], "2024-03-15");
  EXPECT_EQ(cabecera["fecha2"], nullptr);
  EXPECT_EQ(cabecera["totalFactura"], 1234567.25);
  EXPECT_EQ(cabecera.size(), 23u);  // SELECT *: every column of the header table
  const json lista = json::parse(r.texto.substr(items + 13));
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0]["item"], 1);
  EXPECT_EQ(lista[0]["codigo"], "MAR-16");
  EXPECT_EQ(lista[1]["item"], 2);
  EXPECT_EQ(lista[1]["total"], 320000);
}

TEST_F(DocumentosTest, DocumentoWithoutItemsEndsWithAnEmptyList) {
  const Respuesta r = Llamar("documento", {{"tipo", "salidas"}, {"numero", "F-001"}});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.texto.substr(r.texto.size() - 15), "\n\nItems (0): []");
}

TEST_F(DocumentosTest, DatabaseFailuresFollowEachToolsRule) {
  Ejecutar("DROP TABLE mermas");
  Ejecutar("DROP TABLE compras_items");
  const Respuesta conteo = Llamar("documentos", {{"tipo", "mermas"}});
  EXPECT_TRUE(conteo.error);
  EXPECT_EQ(conteo.texto, "No se pudo calcular el total de los documentos.");
  // documento lets database failures through: the endpoint answers -32603.
  EXPECT_THROW(Llamar("documento", {{"tipo", "compras"}, {"numero", "C-001"}}), std::exception);
  EXPECT_THROW(Llamar("documento", {{"tipo", "mermas"}, {"numero", "M-1"}}), std::exception);
}

}  // namespace

}  // namespace orvan
