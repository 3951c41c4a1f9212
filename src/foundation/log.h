// The process-wide log and the language index.
//
// One line per event, "[yyyy-mm-dd hh:nn:ss] text" + CR LF, appended to the
// log file (rotated at 5 MiB to one older generation) and to a bounded
// pending text that the window drains. Known Spanish phrases are translated
// when the window has chosen another language.
//
// Thread rule: everything here may be called from any thread at any time,
// also before a log file is set; nothing here throws. The pending text has a
// lock of its own (always the innermost lock of the program); appends to the
// file are serialised under another lock so lines never interleave. Only the
// window's UI thread changes the language index.
#pragma once

#include <cstdint>
#include <string>

struct TTrad {
  const char* es;
  const char* en;
  const char* pt;
};

extern const TTrad FrasesLog[31];

void EstablecerArchivoLog(const std::string& ruta) noexcept;
void EscribirLog(const std::string& mensaje) noexcept;
std::string TomarLogPendiente();
void RotarLog() noexcept;

void FijarIdioma(int32_t indice) noexcept;
int32_t IdiomaActual() noexcept;
std::string TraducirLog(const std::string& texto);
