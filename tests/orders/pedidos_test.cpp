// Order creation against real temporary copies of the demo database: the
// result text, every refusal with the database left as it was, the free
// number search, concurrency between threads and processes, locale
// independence and the amount arithmetic.
#include "orders/pedidos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <locale>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "sqlite/db.h"
#include "support/demo_db.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

class PedidosTest : public ::testing::Test {
 protected:
  void SetUp() override { CrearBaseDemo(ruta_, true); }

  int64_t Entero(const std::string& sql) {
    TDB db(ruta_);
    TStmt st = db.Prepare(sql);
    EXPECT_EQ(st.Step(), 100) << sql;
    return st.ColumnInt64(0);
  }
  std::string Texto(const std::string& sql) {
    TDB db(ruta_);
    TStmt st = db.Prepare(sql);
    EXPECT_EQ(st.Step(), 100) << sql;
    return st.ColumnText(0);
  }
  void Ejecutar(const std::string& sql) {
    TDB db(ruta_);
    db.Exec(sql);
  }

  // What a refused order must leave untouched.
  struct TEstado {
    int64_t pedidos, items;
    std::string contadores, bytes;
    bool operator==(const TEstado&) const = default;
  };
  TEstado Estado() {
    return {Entero("SELECT COUNT(*) FROM pedidos"), Entero("SELECT COUNT(*) FROM pedidos_items"),
            Texto("SELECT group_concat(cCostos || ':' || c_pedido, ',') FROM aa_contadores"),
            LeerArchivo(ruta_)};
  }

  TResultadoPedido Crear(const std::string& args) { return CrearPedido(args, ruta_); }

  TempDir dir_{"pedidos"};
  std::string ruta_ = dir_.file("kardex.db");
};

const char kResultado11900[] =
    "{\"ok\":true,\"documento\":\"01-PED-3\",\"cCostos\":\"01\",\"tercero1\":\"002\","
    "\"tercero1name\":\"Cliente Generico\",\"tercero2\":\"003\",\"tercero2name\":\"Empleado "
    "Generico\",\"estado\":\"ABIERTO\",\"aprobada\":\"NO\",\"items\":1,\"subTotal\":23800,"
    "\"descuento\":0,\"base\":20000,\"iva\":3800,\"total\":23800}";

TEST(PedidosCalculo, RoundingAndNumberText) {
  struct {
    double x, redondeado;
  } redondeos[] = {{0.125, 0.13}, {-0.125, -0.13},           {1.005, 1}, {2.675, 2.68}, {0, 0},
                   {-0.004, 0},   {3800.0000000000036, 3800}};
  for (const auto& c : redondeos) EXPECT_EQ(Redondear2(c.x), c.redondeado) << c.x;

  struct {
    double x;
    const char* texto;
  } numeros[] = {{23800, "23800"},
                 {0.5, "0.5"},
                 {1.23456, "1.2346"},
                 {-1.23456, "-1.2346"},
                 {0, "0"},
                 {-0.00004, "0"},
                 {0.00005, "0.0001"},
                 {99999.99995, "100000"},
                 {1e20, "100000000000000000000"},
                 {12.1, "12.1"},
                 {1234567.89, "1234567.89"}};
  for (const auto& c : numeros) EXPECT_EQ(NumeroTexto(c.x), c.texto) << c.x;
}

TEST_F(PedidosTest, DefaultsAndAmountsOfOneLine) {
  TResultadoPedido r =
      Crear(R"({"items":[{"codigo":"TOR-14","cantidad":2,"valor":11900,"iva":19}]})");
  ASSERT_EQ(r.errorText, "");
  EXPECT_EQ(r.resultJson, kResultado11900);

  std::tm hoy{};
  std::time_t ahora = std::time(nullptr);
  ASSERT_TRUE(plataforma::HoraLocal(ahora, hoy));
  using namespace std::chrono;
  const int64_t esperada =
      FechaUnix(local_days{year{hoy.tm_year + 1900} / month{static_cast<unsigned>(hoy.tm_mon + 1)} /
                           day{static_cast<unsigned>(hoy.tm_mday)}});
  EXPECT_EQ(
      Texto("SELECT cCostos || '|' || tipo || '|' || docRef || '|' || tercero1name || '|' || "
            "tercero2name || '|' || estado || '|' || aprobada || '|' || modoPago || '|' || notas "
            "FROM pedidos WHERE documento = '01-PED-3'"),
      "01|PEDIDO|-|Cliente Generico|Empleado Generico|ABIERTO|NO|Contado|-");
  EXPECT_EQ(Entero("SELECT fecha FROM pedidos WHERE documento = '01-PED-3'"), esperada);
  EXPECT_EQ(Entero("SELECT fecha2 FROM pedidos WHERE documento = '01-PED-3'"), esperada);
  EXPECT_EQ(Texto("SELECT typeof(efectivo) || typeof(subTotal) || typeof(fecha) FROM pedidos "
                  "WHERE documento = '01-PED-3'"),
            "realrealinteger");
  EXPECT_EQ(
      Entero("SELECT COUNT(*) FROM pedidos WHERE documento = '01-PED-3' AND subTotal = 23800 "
             "AND totalFactura = 23800 AND descuento = 0 AND descuentoTT = 0 AND impuesto = 20000 "
             "AND impuestoTT = 3800 AND efectivo = 0 AND credito = 0"),
      1);
  EXPECT_EQ(
      Texto("SELECT item || '|' || codigo || '|' || producto || '|' || cantidad || '|' || "
            "recibidas || '|' || iva || '|' || totalIva || '|' || valor || '|' || total || '|' || "
            "subTotal || '|' || estado || '|' || seriales || '|' || notas FROM pedidos_items "
            "WHERE docRef = '01-PED-3'"),
      "1|TOR-14|Tornillo drywall 6 x 1\" caja "
      "x100|2.0|0.0|19.0|3800.0|11900.0|20000.0|23800.0|-|[]|-");
  EXPECT_EQ(Entero("SELECT c_pedido FROM aa_contadores WHERE cCostos = '01'"), 3);
}

TEST_F(PedidosTest, DiscountSpreadAndInventoryDefaults) {
  // Prices and tax rates from inventario; iva 0 makes a line untaxed.
  TResultadoPedido r = Crear(R"({"cCostos":" 02 ","tercero1":"71654321","tercero2":"004",
      "tercero2name":"  Vendedora de turno ","descuento":10,"notas":" Entregar en obra ",
      "fecha":"2024/02/29","items":[{"codigo":" MAR-16 ","cantidad":3},
      {"codigo":"LIB-RETIE","cantidad":1.5},{"codigo":"CIN-5","cantidad":1,"iva":0}]})");
  ASSERT_EQ(r.errorText, "");
  // Lines: 98700 (tax 15758.82), 78000 untaxed, 17900 untaxed; 10 % off 194600.
  EXPECT_EQ(r.resultJson,
            "{\"ok\":true,\"documento\":\"02-PN-2\",\"cCostos\":\"02\",\"tercero1\":\"71654321\","
            "\"tercero1name\":\"Carlos Mejia Restrepo\",\"tercero2\":\"004\",\"tercero2name\":"
            "\"Vendedora de turno\",\"estado\":\"ABIERTO\",\"aprobada\":\"NO\",\"items\":3,"
            "\"subTotal\":194600,\"descuento\":19460,\"base\":160957.06,\"iva\":14182.94,"
            "\"total\":175140}");
  EXPECT_EQ(Texto("SELECT notas FROM pedidos WHERE documento = '02-PN-2'"), "Entregar en obra");
  EXPECT_EQ(Entero("SELECT COUNT(*) FROM pedidos_items WHERE docRef = '02-PN-2' AND item = 3 AND "
                   "codigo = 'CIN-5' AND iva = 0 AND totalIva = 0 AND total = 17900"),
            1);

  TResultadoPedido todo = Crear(R"({"descuento":100,"items":[{"codigo":"MAR-16","cantidad":1}]})");
  ASSERT_EQ(todo.errorText, "");
  EXPECT_NE(todo.resultJson.find(
                "\"subTotal\":32900,\"descuento\":32900,\"base\":0,\"iva\":0,\"total\":0}"),
            std::string::npos)
      << todo.resultJson;
}

TEST_F(PedidosTest, OrderDateIsLocalMidnightWithTodaysOffset) {
  if (!entorno::UsarZonaHoraria("UTC")) {
    entorno::RestaurarZonaHoraria();
    GTEST_SKIP() << "local time cannot follow UTC in this process";
  }
  TResultadoPedido a =
      Crear(R"({"fecha":"2024/02/29","items":[{"codigo":"MAR-16","cantidad":1}]})");
  TResultadoPedido b =
      Crear(R"({"fecha":"2024-02-29T10:00","items":[{"codigo":"MAR-16","cantidad":1}]})");
  const bool kolkata = entorno::UsarZonaHoraria("Asia/Kolkata");  // +05:30 all year
  TResultadoPedido c =
      Crear(R"({"fecha":"1969-12-31","items":[{"codigo":"MAR-16","cantidad":1}]})");
  entorno::RestaurarZonaHoraria();
  if (!kolkata) GTEST_SKIP() << "local time cannot follow Asia/Kolkata in this process";
  ASSERT_EQ(a.errorText + b.errorText + c.errorText, "");
  EXPECT_EQ(Entero("SELECT fecha FROM pedidos WHERE documento = '01-PED-3'"), 1709164800);
  EXPECT_EQ(Entero("SELECT fecha FROM pedidos WHERE documento = '01-PED-4'"), 1709164800);
  EXPECT_EQ(Entero("SELECT fecha FROM pedidos WHERE documento = '01-PED-5'"), -86400 - 19800);
}

struct TCasoRechazo {
  const char* nombre;
  const char* preparacion;  // SQL run before the order, or empty
  const char* entrada;
  const char* mensaje;
};

const TCasoRechazo kRechazos[] = {
    {"no json", "", "{\"items\":[", "Los argumentos no son JSON valido."},
    {"texto vacio", "", "", "Los argumentos no son JSON valido."},
    {"basura detras", "", "{} x", "Los argumentos no son JSON valido."},
    {"lista", "", "[{\"items\":[]}]", "Se espera un objeto JSON con los datos del pedido."},
    {"numero", "", "42", "Se espera un objeto JSON con los datos del pedido."},
    {"descuento negativo", "", R"({"descuento":-0.01,"items":[]})",
     "descuento debe estar entre 0 y 100."},
    {"descuento alto", "", R"({"descuento":100.01,"items":[]})",
     "descuento debe estar entre 0 y 100."},
    {"30 de febrero", "", R"({"fecha":" 2024-02-30 ","items":[]})",
     "Fecha invalida: \"2024-02-30\". Use AAAA-MM-DD."},
    {"29 de febrero no bisiesto", "", R"({"fecha":"2100-02-29","items":[]})",
     "Fecha invalida: \"2100-02-29\". Use AAAA-MM-DD."},
    {"anio cero", "", R"({"fecha":"0000-01-01","items":[]})",
     "Fecha invalida: \"0000-01-01\". Use AAAA-MM-DD."},
    {"fecha corta", "", R"({"fecha":"2024-1-5","items":[]})",
     "Fecha invalida: \"2024-1-5\". Use AAAA-MM-DD."},
    {"fecha con signo", "", R"({"fecha":"2024-+2-29","items":[]})",
     "Fecha invalida: \"2024-+2-29\". Use AAAA-MM-DD."},
    {"sin items", "", R"({"cCostos":"01"})", "Falta items: es una lista con al menos un producto."},
    {"items objeto", "", R"({"items":{"codigo":"MAR-16"}})",
     "Falta items: es una lista con al menos un producto."},
    {"items vacio", "", R"({"items":[]})",
     "items esta vacio: el pedido necesita al menos un producto."},
    {"tercero1 desconocido", "", R"({"tercero1":"999","items":[{"codigo":"MAR-16","cantidad":1}]})",
     "No existe el tercero \"999\" (quien pide). Indique tercero1name o un codigo valido."},
    {"tercero1 sin nombre", "INSERT INTO terceros (codigo, nombre) VALUES ('005', '')",
     R"({"tercero1":"005","items":[{"codigo":"MAR-16","cantidad":1}]})",
     "No existe el tercero \"005\" (quien pide). Indique tercero1name o un codigo valido."},
    {"tercero2 desconocido", "",
     R"({"tercero2":" 998 ","items":[{"codigo":"MAR-16","cantidad":1}]})",
     "No existe el tercero \"998\" (quien elabora). Indique tercero2name o un codigo valido."},
    {"sin contador", "", R"({"cCostos":"99","items":[{"codigo":"MAR-16","cantidad":1}]})",
     "No existe el consecutivo de pedidos (aa_contadores.c_pedido) para el centro de costos "
     "\"99\"."},
    {"item no objeto", "", R"({"items":[{"codigo":"MAR-16","cantidad":1},"CIN-5"]})",
     "Cada item debe ser un objeto con codigo y cantidad."},
    {"codigo numero", "", R"({"items":[{"codigo":16,"cantidad":1}]})", "Hay un item sin codigo."},
    {"codigo en blanco", "", R"({"items":[{"codigo":" \t","cantidad":1}]})",
     "Hay un item sin codigo."},
    {"cantidad texto", "", R"({"items":[{"codigo":"MAR-16","cantidad":"2"}]})",
     "El item \"MAR-16\" tiene cantidad invalida."},
    {"cantidad cero", "", R"({"items":[{"codigo":"MAR-16","cantidad":0}]})",
     "El item \"MAR-16\" tiene cantidad invalida."},
    {"tercera linea desconocida", "",
     R"({"items":[{"codigo":"MAR-16","cantidad":1},{"codigo":"CIN-5","cantidad":1},{"codigo":"NADA","cantidad":1}]})",
     "No existe el producto \"NADA\" en el inventario."},
    {"valor cero", "", R"({"items":[{"codigo":"MAR-16","cantidad":1,"valor":0}]})",
     "El producto \"MAR-16\" no tiene precio de venta; indique \"valor\"."},
    {"precio cero", "", R"({"items":[{"codigo":"MUESTRA-01","cantidad":1}]})",
     "El producto \"MUESTRA-01\" no tiene precio de venta; indique \"valor\"."},
    {"precio nulo", "", R"({"items":[{"codigo":"SRV-INST","cantidad":1}]})",
     "El producto \"SRV-INST\" no tiene precio de venta; indique \"valor\"."},
    {"falla la insercion de lineas", "ALTER TABLE pedidos_items RENAME COLUMN seriales TO series",
     R"({"items":[{"codigo":"MAR-16","cantidad":1}]})",
     "No se pudo crear el pedido: table pedidos_items has no column named seriales"},
    {"falla el contador",
     "CREATE TRIGGER no_contador BEFORE UPDATE ON aa_contadores BEGIN SELECT RAISE(ABORT, "
     "'contador bloqueado'); END",
     R"({"items":[{"codigo":"MAR-16","cantidad":1}]})",
     "No se pudo crear el pedido: contador bloqueado"},
    {"importe infinito", "", R"({"items":[{"codigo":"MAR-16","cantidad":1e308,"valor":1e308}]})",
     "No se pudo crear el pedido: importe fuera de rango"},
};

TEST_F(PedidosTest, RefusalsLeaveTheDatabaseAsItWas) {
  for (const TCasoRechazo& caso : kRechazos) {
    SCOPED_TRACE(caso.nombre);
    std::remove(ruta_.c_str());
    CrearBaseDemo(ruta_, true);
    if (*caso.preparacion) Ejecutar(caso.preparacion);
    const TEstado antes = Estado();
    TResultadoPedido r = Crear(caso.entrada);
    EXPECT_EQ(r.errorText, caso.mensaje);
    EXPECT_EQ(r.resultJson, "");
    const TEstado despues = Estado();
    EXPECT_EQ(despues.pedidos, antes.pedidos);
    EXPECT_EQ(despues.items, antes.items);
    EXPECT_EQ(despues.contadores, antes.contadores);
    EXPECT_TRUE(despues.bytes == antes.bytes) << "file changed";
    // Parsed first, as the router and the MCP tool hand it over: the same refusal.
    const json leido = json::parse(caso.entrada, nullptr, false);
    if (!leido.is_discarded()) {
      EXPECT_EQ(CrearPedido(leido, ruta_).errorText, caso.mensaje);
      EXPECT_TRUE(Estado() == antes) << "parsed input changed the file";
    }
  }
}

TEST_F(PedidosTest, OpenFailureReachesTheCaller) {
  const std::string texto = R"({"items":[{"codigo":"MAR-16","cantidad":1}]})";
  EXPECT_THROW(CrearPedido(texto, dir_.file("no/existe/kardex.db")), ESqliteError);
  EXPECT_THROW(CrearPedido(json::parse(texto), dir_.file("no/existe/kardex.db")), ESqliteError);
}

TEST_F(PedidosTest, FreeNumberSkipsOrdersMadeElsewhere) {
  Ejecutar("UPDATE aa_contadores SET c_pedido = 41 WHERE cCostos = '01'");
  Ejecutar("INSERT INTO pedidos (cCostos, documento, fecha) VALUES ('01', '01-PED-42', 0)");
  Ejecutar("INSERT INTO pedidos (cCostos, documento, fecha) VALUES ('01', '01-PED-44', 0)");
  const std::string uno = R"({"items":[{"codigo":"MAR-16","cantidad":1}]})";
  EXPECT_NE(Crear(uno).resultJson.find("\"documento\":\"01-PED-43\""), std::string::npos);
  EXPECT_EQ(Entero("SELECT c_pedido FROM aa_contadores WHERE cCostos = '01'"), 43);
  EXPECT_NE(Crear(uno).resultJson.find("\"documento\":\"01-PED-45\""), std::string::npos);
  EXPECT_EQ(Entero("SELECT c_pedido FROM aa_contadores WHERE cCostos = '01'"), 45);
  // An empty prefix leaves two dashes.
  EXPECT_NE(Crear(R"({"cCostos":"03","items":[{"codigo":"MAR-16","cantidad":1}]})")
                .resultJson.find("\"documento\":\"03--1\""),
            std::string::npos);
}

TEST_F(PedidosTest, NamesAreStoredAsGivenAndEscapedInTheAnswer) {
  const std::string nombre = "Ana \"La Mona\" P\xc3\xa9rez \\ Ltda\nSede 2\fFin";
  json entrada = {{"tercero1name", nombre},
                  {"items", json::array({{{"codigo", "MAR-16"}, {"cantidad", 1}}})}};
  TResultadoPedido r = Crear(entrada.dump());
  ASSERT_EQ(r.errorText, "");
  EXPECT_NE(r.resultJson.find(
                "\"tercero1name\":\"Ana \\\"La Mona\\\" P\xc3\xa9rez \\\\ Ltda\\nSede 2Fin\""),
            std::string::npos)
      << r.resultJson;
  EXPECT_EQ(Texto("SELECT tercero1name FROM pedidos WHERE documento = '01-PED-3'"), nombre);
  // What a client reads back parses as JSON with the same name, less the form feed.
  json leido = json::parse(r.resultJson);
  EXPECT_EQ(leido["tercero1name"], "Ana \"La Mona\" P\xc3\xa9rez \\ Ltda\nSede 2Fin");
}

TEST_F(PedidosTest, ResultDoesNotDependOnTheLocale) {
  const std::string entrada =
      R"({"descuento":12.5,"items":[{"codigo":"CAB-12","cantidad":7.25},{"codigo":"BOM-LED","cantidad":3,"valor":8950.5}]})";
  std::string copia = dir_.file("copia.db");
  CrearBaseDemo(copia, true);
  TResultadoPedido enC = Crear(entrada);

  TResultadoPedido enEs;
  {
    entorno::LocaleEspanolTemporal espanol;
    if (!espanol.activo()) GTEST_SKIP() << entorno::LocaleEspanol() << " not installed";
    enEs = CrearPedido(entrada, copia);
  }

  ASSERT_EQ(enC.errorText, "");
  EXPECT_EQ(enEs.resultJson, enC.resultJson);
  // 7.25 m at 3200 plus 3 at 8950.5; 12.5 % of 50051.5 is 6256.4375.
  EXPECT_NE(enC.resultJson.find("\"subTotal\":50051.5,\"descuento\":6256.44,"), std::string::npos)
      << enC.resultJson;
}

std::set<std::string> Numeros(const std::vector<std::string>& resultados) {
  std::set<std::string> numeros;
  for (const std::string& r : resultados) numeros.insert(json::parse(r)["documento"]);
  return numeros;
}

std::set<std::string> Esperados(int desde, int hasta) {
  std::set<std::string> s;
  for (int n = desde; n <= hasta; ++n) s.insert("01-PED-" + std::to_string(n));
  return s;
}

constexpr int kPorCliente = 5;
const char kPedidoConcurrente[] =
    R"({"items":[{"codigo":"MAR-16","cantidad":1},{"codigo":"CIN-5","cantidad":2}]})";

TEST_F(PedidosTest, ConcurrentThreadsGetConsecutiveNumbers) {
  const int64_t lineasAntes = Entero("SELECT COUNT(*) FROM pedidos_items");
  std::vector<std::string> resultados(2 * kPorCliente);
  std::vector<std::thread> hilos;
  for (int h = 0; h < 2; ++h) {
    hilos.emplace_back([&, h] {
      for (int i = 0; i < kPorCliente; ++i) {
        TResultadoPedido r = CrearPedido(std::string(kPedidoConcurrente), ruta_);
        resultados[h * kPorCliente + i] = r.errorText.empty() ? r.resultJson : "{}";
      }
    });
  }
  for (auto& h : hilos) h.join();
  for (const std::string& r : resultados) ASSERT_NE(r, "{}");
  EXPECT_EQ(Numeros(resultados), Esperados(3, 2 + 2 * kPorCliente));
  EXPECT_EQ(Entero("SELECT COUNT(*) FROM pedidos WHERE cCostos = '01'"), 2 + 2 * kPorCliente);
  EXPECT_EQ(Entero("SELECT COUNT(*) FROM pedidos_items"), lineasAntes + 2 * 2 * kPorCliente);
  EXPECT_EQ(Entero("SELECT c_pedido FROM aa_contadores WHERE cCostos = '01'"), 2 + 2 * kPorCliente);
}

// Child half of the processes test: run as a copy of this program with the
// database named in the environment, it creates its share of the orders.
TEST(PedidosHijo, CreatesOrders) {
  const char* base = std::getenv("ORVAN_PEDIDOS_BASE");
  if (!base) GTEST_SKIP() << "only run by PedidosTest.ConcurrentProcessesGetConsecutiveNumbers";
  for (int i = 0; i < kPorCliente; ++i) {
    EXPECT_EQ(CrearPedido(std::string(kPedidoConcurrente), base).errorText, "");
  }
}

TEST_F(PedidosTest, ConcurrentProcessesGetConsecutiveNumbers) {
  std::vector<std::unique_ptr<entorno::TProceso>> hijos;
  for (int p = 0; p < 2; ++p) {
    hijos.push_back(std::make_unique<entorno::TProceso>(
        entorno::ProgramaActual(), std::vector<std::string>{"--gtest_filter=PedidosHijo.*"},
        std::vector<std::pair<std::string, std::string>>{{"ORVAN_PEDIDOS_BASE", ruta_}}));
    ASSERT_TRUE(hijos.back()->iniciado());
  }
  for (auto& hijo : hijos) EXPECT_EQ(hijo->Esperar(), 0);
  std::vector<std::string> numeros;
  {
    TDB db(ruta_);
    TStmt st = db.Prepare("SELECT documento FROM pedidos WHERE cCostos = '01'");
    while (st.Step() == 100) numeros.push_back("{\"documento\":\"" + st.ColumnText(0) + "\"}");
  }
  EXPECT_EQ(numeros.size(), static_cast<size_t>(2 + 2 * kPorCliente));
  EXPECT_EQ(Numeros(numeros), Esperados(1, 2 + 2 * kPorCliente));
  EXPECT_EQ(Entero("SELECT c_pedido FROM aa_contadores WHERE cCostos = '01'"), 2 + 2 * kPorCliente);
}

}  // namespace

}  // namespace orvan
