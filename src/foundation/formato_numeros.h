// Numbers as people read them in answer texts, with the computer's regional
// separators: totals grouped in thousands, and thresholds with the regional
// decimal separator.
//
// The separators come from the platform layer (plataforma::FormatoRegional:
// on Linux the locale the environment names, LC_ALL, then LC_NUMERIC, then
// LANG; on Windows the user's settings), read without touching the process
// locale; a C or unknown locale gives "," and ".". Machine-readable numbers
// (JSON, SQL) never go through here: they use JsonFloat (json_text.h).
// Texts are returned as values.
//
// Thread rule: pure functions of their arguments and the regional settings;
// any thread. Nothing here throws except std::bad_alloc.
#pragma once

#include <string>

#include "platform/platform.h"

namespace orvan {

// The separators FormatoMiles and FormatoUmbral use: those of the regional
// settings, as the platform layer reads them.
plataforma::TFormatoRegional SeparadoresRegionales();

// "#,##0": rounded to a whole number (halves away from zero), grouped in
// thousands (1234567.6 -> "1,234,568" / "1.234.568"); "0" for a value that
// is not finite.
std::string FormatoMiles(double valor);
std::string FormatoMiles(double valor, const plataforma::TFormatoRegional& sep);

// Threshold values echoed in headers: the shortest general text of the
// number (at most 15 significant digits) with the regional decimal
// separator (10 -> "10", 2.5 -> "2,5"), an exponent as "E" ("1E20",
// "1E-5"); "0" for zero or a value that is not finite.
std::string FormatoUmbral(double valor);
std::string FormatoUmbral(double valor, const plataforma::TFormatoRegional& sep);

}  // namespace orvan
