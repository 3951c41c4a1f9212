#include "mcp/resultados.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "support/entorno.h"
#include "support/fixture_mcp.h"

namespace orvan {

namespace {

// Sets an environment variable for one test and puts the old value back.
class EntornoTemporal {
 public:
  EntornoTemporal(const char* nombre, const char* valor) : nombre_(nombre) {
    const char* antes = std::getenv(nombre);
    tenia_ = antes != nullptr;
    if (tenia_) antes_ = antes;
    entorno::FijarVariable(nombre, valor);
  }
  ~EntornoTemporal() { entorno::FijarVariable(nombre_.c_str(), tenia_ ? antes_.c_str() : nullptr); }

 private:
  std::string nombre_;
  std::string antes_;
  bool tenia_ = false;
};

// Local time in the named zone for one test; the zone as the process started
// comes back afterwards.
class ZonaTemporal {
 public:
  explicit ZonaTemporal(const char* zona) : ok_(entorno::UsarZonaHoraria(zona)) {}
  ~ZonaTemporal() { entorno::RestaurarZonaHoraria(); }
  // False when this process cannot use the zone (see UsarZonaHoraria).
  bool ok() const { return ok_; }

 private:
  const bool ok_;
};

#define USAR_ZONA(zona)                                                    \
  ZonaTemporal tz(zona);                                                   \
  if (!tz.ok()) GTEST_SKIP() << "local time cannot follow " << zona << " in this process"

// Seconds east of Greenwich of local time at `t`, from the calendar fields.
int64_t DesfaseLocal(std::time_t t) {
  std::tm local{};
  EXPECT_TRUE(plataforma::HoraLocal(t, local));
  const std::tm utc = *std::gmtime(&t);
  int64_t desfase = (local.tm_hour - utc.tm_hour) * 3600 + (local.tm_min - utc.tm_min) * 60 +
                    (local.tm_sec - utc.tm_sec);
  if (local.tm_year != utc.tm_year) {
    desfase += local.tm_year > utc.tm_year ? 86400 : -86400;
  } else if (local.tm_yday != utc.tm_yday) {
    desfase += local.tm_yday > utc.tm_yday ? 86400 : -86400;
  }
  return desfase;
}

// Regional formats here follow LC_ALL / LC_NUMERIC / LANG; where they come
// from the user's settings instead (Windows) these cases cannot be set up.
class FormatosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!entorno::FormatoRegionalSigueEntorno()) {
      GTEST_SKIP() << "the regional format comes from the user's settings, not LC_ALL or LANG";
    }
  }
};

std::string Texto(const json& resultado) { return resultado["content"][0]["text"]; }

// ---- number formats ----

struct CasoNumero {
  double valor;
  const char* c;
  const char* es;
};

TEST_F(FormatosTest, ThousandsPatternInCAndSpanish) {
  const CasoNumero casos[] = {
      {1234567.6, "1,234,568", "1.234.568"},
      {0, "0", "0"},
      {999.5, "1,000", "1.000"},
      {-1234.5, "-1,235", "-1.235"},
      {12, "12", "12"},
      {1000, "1,000", "1.000"},
      {-0.4, "0", "0"},
      {123456789012.0, "123,456,789,012", "123.456.789.012"},
  };
  for (const char* loc : {"C", "es_ES.UTF-8"}) {
    EntornoTemporal lcAll("LC_ALL", loc);
    const bool es = std::string(loc) != "C";
    for (const auto& c : casos) {
      EXPECT_EQ(FormatoMiles(c.valor), es ? c.es : c.c) << loc << " " << c.valor;
    }
  }
}

TEST_F(FormatosTest, ThresholdUsesRegionalDecimalSeparator) {
  const CasoNumero casos[] = {
      {10, "10", "10"},          {2.5, "2.5", "2,5"},
      {0.1, "0.1", "0,1"},       {1234.5, "1234.5", "1234,5"},
      {-3.75, "-3.75", "-3,75"}, {0, "0", "0"},
  };
  for (const char* loc : {"C", "es_ES.UTF-8"}) {
    EntornoTemporal lcAll("LC_ALL", loc);
    const bool es = std::string(loc) != "C";
    for (const auto& c : casos) {
      EXPECT_EQ(FormatoUmbral(c.valor), es ? c.es : c.c) << loc << " " << c.valor;
    }
  }
}

TEST_F(FormatosTest, LocaleNameFollowsEnvironmentPrecedence) {
  {
    EntornoTemporal a("LC_ALL", nullptr), n("LC_NUMERIC", nullptr), l("LANG", "es_ES.UTF-8");
    EXPECT_EQ(SeparadoresRegionales().miles, ".");
    EXPECT_EQ(SeparadoresRegionales().decimal, ",");
  }
  {
    EntornoTemporal a("LC_ALL", nullptr), n("LC_NUMERIC", "es_ES.UTF-8"), l("LANG", "C");
    EXPECT_EQ(SeparadoresRegionales().decimal, ",");
  }
  {
    EntornoTemporal a("LC_ALL", "C"), n("LC_NUMERIC", "es_ES.UTF-8"), l("LANG", "es_ES.UTF-8");
    EXPECT_EQ(SeparadoresRegionales().miles, ",");
    EXPECT_EQ(SeparadoresRegionales().decimal, ".");
  }
  {
    EntornoTemporal a("LC_ALL", "xx_NOPE.UTF-8");
    EXPECT_EQ(FormatoMiles(1234567), "1,234,567");
  }
}

TEST_F(FormatosTest, ProcessLocaleIsNeverChanged) {
  EntornoTemporal lcAll("LC_ALL", "es_ES.UTF-8");
  EXPECT_EQ(FormatoUmbral(2.5), "2,5");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 2.5);
  EXPECT_STREQ(buf, "2.5");
}

// ---- dates ----

TEST(FechasTest, ReadsOnlyRealDaysInRange) {
  USAR_ZONA("UTC");
  const struct {
    const char* texto;
    bool valida;
    int64_t segundos;
  } casos[] = {
      {"2024-01-31", true, 1706659200},
      {"2024/01/31", true, 1706659200},
      {"2024-01-31T10:00", true, 1706659200},
      {" \t2024-01-31\n", true, 1706659200},
      {"2024-02-29", true, 1709164800},
      {"1900-01-01", true, -2208988800},
      {"2200-12-31", true, 7289568000},
      {"1970-01-01", true, 0},
      {"2024-1-31", false, 0},
      {"24-01-31", false, 0},
      {"1899-12-31", false, 0},
      {"2201-01-01", false, 0},
      {"2024-02-30", false, 0},
      {"2023-02-29", false, 0},
      {"2024-13-01", false, 0},
      {"2024-00-10", false, 0},
      {"2024-04-31", false, 0},
      {"abcd-ef-gh", false, 0},
      {"", false, 0},
      {"2024-01-3", false, 0},
  };
  for (const auto& c : casos) {
    int64_t s = -1;
    EXPECT_EQ(LeerFecha(c.texto, s), c.valida) << c.texto;
    if (c.valida) EXPECT_EQ(s, c.segundos) << c.texto;
  }
}

TEST(FechasTest, WritesLocalDayAndEmptyForNonPositive) {
  USAR_ZONA("UTC");
  EXPECT_EQ(FechaATexto(0), "");
  EXPECT_EQ(FechaATexto(-5), "");
  EXPECT_EQ(FechaATexto(1), "1970-01-01");
  EXPECT_EQ(FechaATexto(1706659200), "2024-01-31");
  EXPECT_EQ(FechaATexto(1706659200 + 86399), "2024-01-31");
  EXPECT_EQ(FechaATexto(1706659200 + 86400), "2024-02-01");
  EXPECT_EQ(FechaATexto(7289568000), "2200-12-31");
}

// Under a zone with daylight saving the offset in force now is used for
// every date, so reading and writing a day are exact inverses all year.
TEST(FechasTest, MadridUsesTheCurrentOffsetBothWays) {
  USAR_ZONA("Europe/Madrid");
  const int64_t desfase = DesfaseLocal(std::time(nullptr));
  ASSERT_TRUE(desfase == 3600 || desfase == 7200);

  int64_t s = 0;
  ASSERT_TRUE(LeerFecha("2024-01-31", s));
  EXPECT_EQ(s, 1706659200 - desfase);
  for (const char* dia : {"2024-01-31", "2024-03-31", "2024-07-15", "2024-10-27", "2024-12-31",
                          "1999-06-30", "2200-12-31"}) {
    ASSERT_TRUE(LeerFecha(dia, s)) << dia;
    EXPECT_EQ(FechaATexto(s), dia);
    EXPECT_EQ(FechaATexto(s + 86399), dia);
    EXPECT_NE(FechaATexto(s + 86400), dia);
  }
  // The last UTC second of the 30th is already the 31st east of Greenwich.
  EXPECT_EQ(FechaATexto(1706659200 - 1), "2024-01-31");
}

// ---- rows, queries, counts ----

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

// ---- arguments and paging ----

TEST(ArgumentosTest, WrongTypesCountAsMissing) {
  const json args = json::parse(
      R"({"t":"  hola \n","n":"5","e":7,"f":2.5,"g":3.5,"h":-2.5,"b":true,"x":1e30,"arr":[1]})");
  EXPECT_EQ(LeerTexto(args, "t"), "  hola \n");
  EXPECT_EQ(LeerTextoRecortado(args, "t"), "hola");
  EXPECT_EQ(LeerTexto(args, "e"), "");
  EXPECT_EQ(LeerTexto(args, "falta"), "");
  EXPECT_EQ(LeerEntero(args, "n", 9), 9);
  EXPECT_EQ(LeerEntero(args, "b", 9), 9);
  EXPECT_EQ(LeerEntero(args, "arr", 9), 9);
  EXPECT_EQ(LeerEntero(args, "e", 9), 7);
  EXPECT_EQ(LeerEntero(args, "f", 9), 2);
  EXPECT_EQ(LeerEntero(args, "g", 9), 4);
  EXPECT_EQ(LeerEntero(args, "h", 9), -2);
  EXPECT_EQ(LeerEntero(args, "x", 9), INT64_MAX);
  EXPECT_FALSE(LeerNumero(args, "n").has_value());
  EXPECT_DOUBLE_EQ(LeerNumero(args, "f").value(), 2.5);
  EXPECT_TRUE(LeerBooleano(args, "b", false));
  EXPECT_FALSE(LeerBooleano(args, "e", false));
  EXPECT_EQ(LeerTexto(json::array(), "t"), "");
}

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
    const TPaginado p = LeerPaginado(json::parse(c.args), 50);
    EXPECT_EQ(ClausulaLimite(p), c.clausula) << c.args;
    EXPECT_EQ(NotasPagina(p, c.total, c.mostradas, EstiloNotas::Largo), c.largo) << c.args;
    EXPECT_EQ(NotasPagina(p, c.total, c.mostradas, EstiloNotas::Corto), c.corto) << c.args;
  }
}

}  // namespace

}  // namespace orvan
