// The small text helpers every room shares: ASCII letter case, trimming,
// comparing secrets, hexadecimal, and the one reader of "AAAA-MM-DD" dates.
//
// Every function here works on bytes and never reads the process locale:
// only the ASCII letters A-Z and a-z change case, and bytes from 0x80 up
// (UTF-8 sequences) pass through untouched. Before writing another loop
// over 'A'..'Z' or another trim, use these.
//
// Thread rule: pure functions of their arguments; any thread may call them.
// Nothing here throws except std::bad_alloc.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// ---- ASCII letter case -----------------------------------------------------

// 'A'..'Z' to 'a'..'z'; any other byte unchanged.
char MinusculaAscii(char c);
// The text with 'A'..'Z' lowered / 'a'..'z' raised; other bytes unchanged.
std::string MinusculasAscii(std::string_view texto);
std::string MayusculasAscii(std::string_view texto);
// True when both texts have the same length and the same bytes once ASCII
// letters are lowered ("Content-Type" and "content-type").
bool IgualesSinMayusculas(std::string_view a, std::string_view b);
// True when `texto` starts with `prefijo`, ASCII letter case ignored.
bool EmpiezaSinMayusculas(std::string_view texto, std::string_view prefijo);

// ---- Trimming --------------------------------------------------------------

// The text without the bytes 0x00 to 0x20 (controls and space) at both ends.
// DEL (0x7F) and bytes from 0x80 up are kept, so UTF-8 text is never cut.
std::string Recortar(std::string_view texto);
// The same, as a view into `texto` (no copy).
std::string_view RecortarVista(std::string_view texto);

// ---- Secrets ---------------------------------------------------------------

// True when `a` and `b` are byte for byte equal. Every byte of the longer
// text is visited whatever the first difference, so the time taken tells
// nothing of how much of a guessed password, token or signature was right
// (the lengths are not secret).
bool IgualesTiempoConstante(std::string_view a, std::string_view b);

// ---- Hexadecimal -----------------------------------------------------------

// Two lower-case hexadecimal digits per byte ("\x01\xAB" gives "01ab").
std::string Hex(std::string_view bytes);

// ---- Dates -----------------------------------------------------------------

// The calendar day of a text written "AAAA-MM-DD": the year is read from
// characters 1-4, the month from 6-7 and the day from 9-10 (1-based), each
// as a decimal number with an optional sign ("+1" is 1), and a part that is
// not one (empty, cut short to nothing, letters) counts as 0. The characters at positions 5
// and 8 and anything after the tenth are not examined, and the text is not
// trimmed: callers trim first. A part cut short by the end of the text is
// read as far as it goes ("2024-01-5" is the 5th).
//
// Valid for years 1 to 9999, months 1 to 12 and days that exist in that
// month (Gregorian leap years); nullopt otherwise. A caller that needs a
// narrower range of years or the full ten characters checks that itself.
std::optional<std::chrono::year_month_day> LeerDiaAAAAMMDD(std::string_view texto);

}  // namespace orvan
