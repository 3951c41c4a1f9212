// The window's interface texts and the language codes of the settings.
//
// Every text of the program is written in Spanish; TextosInterfaz maps whole
// interface texts (captions, buttons, status texts) to English and
// Portuguese, keyed by the exact Spanish text. TextosInterfazExtra holds the
// texts added since: what the Linux desktop says where the historic texts
// name Windows, and the window's later questions. The language index itself
// (FijarIdioma, IdiomaActual) and TTrad live in the log module.
//
// Thread rule: the tables are constant; any thread may call these functions
// (in practice only the window's UI thread does). Nothing here throws except
// std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/log.h"

namespace orvan {

// Indexed by language index: 0 Spanish, 1 English, 2 Portuguese.
extern const TTrad TextosInterfaz[36];
extern const TTrad TextosInterfazExtra[3];

// Names shown in the window's language list, item i = language index i;
// never translated.
extern const char* const NombresIdioma[3];

// "en" for 1, "pt" for 2, "es" for anything else.
std::string CodigoIdioma(int32_t indice);

// The index of a stored code: trimmed (codes below 33 at both ends) and
// lower-cased (ASCII), 1 for "en", 2 for "pt", 0 for anything else.
int32_t IdiomaDesdeCodigo(const std::string& codigo);

// The text in the current language: the first row (TextosInterfaz, then
// TextosInterfazExtra) whose Spanish text equals `texto` byte for byte gives
// its translation; any other text, or Spanish in force, gives `texto`
// unchanged.
std::string Traducir(const std::string& texto);

}  // namespace orvan
