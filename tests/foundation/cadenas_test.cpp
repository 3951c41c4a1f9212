#include "foundation/cadenas.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {

namespace {

using namespace std::chrono;

TEST(CadenasTest, AsciiCaseOnlyTouchesAsciiLetters) {
  const struct {
    std::string entrada, minusculas, mayusculas;
  } casos[] = {
      {"", "", ""},
      {"Content-Type", "content-type", "CONTENT-TYPE"},
      {"azAZ09@[`{", "azaz09@[`{", "AZAZ09@[`{"},
      // UTF-8 letters and bytes above 0x7F keep their case and bytes.
      {"\xc3\x91"
       "and\xc3\xba",
       "\xc3\x91"
       "and\xc3\xba",
       "\xc3\x91"
       "AND\xc3\xba"},
      {std::string("a\0B", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(MinusculasAscii(c.entrada), c.minusculas) << c.entrada;
    EXPECT_EQ(MayusculasAscii(c.entrada), c.mayusculas) << c.entrada;
  }
  EXPECT_EQ(MinusculaAscii('Q'), 'q');
  EXPECT_EQ(MinusculaAscii('\xc3'), '\xc3');
}

TEST(CadenasTest, ComparesIgnoringAsciiCase) {
  const struct {
    const char* a;
    const char* b;
    bool iguales;
    bool empieza;  // a starts with b
  } casos[] = {
      {"", "", true, true},
      {"GET", "get", true, true},
      {"Authorization", "AUTHORIZATION", true, true},
      {"GETS", "get", false, true},
      {"GE", "get", false, false},
      {"get", "GET ", false, false},
      {"@", "`", false, false},  // 0x40 and 0x60 differ by the case bit only
      {"[", "{", false, false},
      {"\xc3\x91", "\xc3\xb1", false, false},  // Ñ and ñ: not ASCII
      {"backup_2024.zip", "BACKUP_", false, true},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(IgualesSinMayusculas(c.a, c.b), c.iguales) << c.a << " / " << c.b;
    EXPECT_EQ(IgualesSinMayusculas(c.b, c.a), c.iguales) << c.b << " / " << c.a;
    EXPECT_EQ(EmpiezaSinMayusculas(c.a, c.b), c.empieza) << c.a << " / " << c.b;
  }
}

TEST(CadenasTest, TrimsControlsAndSpaceAtBothEnds) {
  const struct {
    std::string entrada, esperado;
  } casos[] = {
      {"", ""},
      {"   ", ""},
      {"\t a b \r\n", "a b"},
      {"x", "x"},
      {"\x01z\x1f", "z"},
      {std::string("\0 z \0", 5), "z"},
      {" \xc3\xb1 ", "\xc3\xb1"},
      {"\x7f"
       "a\x7f",
       "\x7f"
       "a\x7f"},  // DEL is not blank
      {"\xa0"
       "a\xa0",
       "\xa0"
       "a\xa0"},             // nor a lone Latin-1 no-break space
      {"a \t b", "a \t b"},  // inside blanks stay
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Recortar(c.entrada), c.esperado);
    EXPECT_EQ(RecortarVista(c.entrada), c.esperado);
  }
  const std::string texto = "  dentro ";
  const std::string_view vista = RecortarVista(texto);
  EXPECT_EQ(vista.data(), texto.data() + 2);  // a view into the text, no copy
}

TEST(CadenasTest, ConstantTimeCompareIsPlainEquality) {
  const struct {
    std::string a, b;
    bool iguales;
  } casos[] = {
      {"", "", true},
      {"secreto", "secreto", true},
      {"secreto", "Secreto", false},
      {"secreto", "secretO", false},
      {"secreto", "secret", false},
      {"", "x", false},
      {std::string("a\0", 2), "a", false},  // a shorter text is not padded with NULs
      {std::string("a\0", 2), std::string("a\0", 2), true},
      {"\xff\x80", "\xff\x80", true},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(IgualesTiempoConstante(c.a, c.b), c.iguales) << c.a << " / " << c.b;
    EXPECT_EQ(IgualesTiempoConstante(c.b, c.a), c.iguales) << c.b << " / " << c.a;
  }
}

TEST(CadenasTest, HexIsTwoLowerCaseDigitsPerByte) {
  const struct {
    std::string bytes, hex;
  } casos[] = {
      {"", ""},
      {std::string("\0", 1), "00"},
      {"\x01\xab\xff", "01abff"},
      {"AZ", "415a"},
  };
  for (const auto& c : casos) EXPECT_EQ(Hex(c.bytes), c.hex);
}

TEST(CadenasTest, ReadsRealDaysFromYearOneTo9999) {
  const struct {
    const char* texto;
    int anio;  // 0: refused
    unsigned mes, dia;
  } casos[] = {
      {"2024-01-31", 2024, 1, 31},
      {"2024/01/31", 2024, 1, 31},        // separators not examined
      {"2024-01-31T10:00", 2024, 1, 31},  // nor anything after the tenth character
      {"2024-02-29", 2024, 2, 29},
      {"2000-02-29", 2000, 2, 29},
      {"0001-01-01", 1, 1, 1},
      {"9999-12-31", 9999, 12, 31},
      {"1850-06-15", 1850, 6, 15},
      {"2024-01-5", 2024, 1, 5},  // a part cut short is read as far as it goes
      {"0000-01-01", 0, 0, 0},
      {"2100-02-29", 0, 0, 0},
      {"2023-02-29", 0, 0, 0},
      {"2024-02-30", 0, 0, 0},
      {"2024-04-31", 0, 0, 0},
      {"2024-13-01", 0, 0, 0},
      {"2024-00-10", 0, 0, 0},
      {"2024-01-00", 0, 0, 0},
      {"2024-1-5", 0, 0, 0},
      {"2024-01-", 0, 0, 0},
      {"2024-+1-+5", 2024, 1, 5},  // a part may carry a sign
      {"2024--1-05", 0, 0, 0},
      {"2024-+-1-5", 0, 0, 0},
      {" 2024-01-31", 0, 0, 0},  // not trimmed: callers trim
      {"abcd-ef-gh", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const auto& c : casos) {
    const auto dia = LeerDiaAAAAMMDD(c.texto);
    if (c.anio == 0) {
      EXPECT_FALSE(dia.has_value()) << c.texto;
    } else {
      ASSERT_TRUE(dia.has_value()) << c.texto;
      EXPECT_EQ(*dia, year_month_day(year{c.anio}, month{c.mes}, day{c.dia})) << c.texto;
    }
  }
}

}  // namespace

}  // namespace orvan
