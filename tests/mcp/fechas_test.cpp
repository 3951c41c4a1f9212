// Dates of the MCP tools: reading "AAAA-MM-DD" days in the tools' range and
// writing stored dates as local days, with the offset in force now.
#include "mcp/fechas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "platform/platform.h"
#include "support/respuesta_herramienta.h"

namespace orvan {

namespace {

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
    if (c.valida) {
      EXPECT_EQ(s, c.segundos) << c.texto;
    }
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

}  // namespace

}  // namespace orvan
