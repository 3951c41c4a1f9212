// Numbers in answer texts: thousands grouping and thresholds with the
// regional separators the environment names, without touching the process
// locale.
#include "foundation/formato_numeros.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/entorno.h"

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

}  // namespace

}  // namespace orvan
