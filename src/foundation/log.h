// The process-wide log and the language index.
//
// One line per event, "[yyyy-mm-dd hh:nn:ss] text" + CR LF, appended to the
// log file (rotated at 5 MiB to one older generation) and to a bounded
// pending text that the window drains. Known Spanish phrases are translated
// when the window has chosen another language.
//
// Outside text (URLs, headers, a client's action, parser and SQLite messages
// that quote input) reaches a line only through TextoLog, which makes it one
// short line; EscribirLog also turns any control character left in a line
// into '?', so one call is always exactly one line of the file.
//
// Thread rule: everything here may be called from any thread at any time,
// also before a log file is set; nothing here throws. The pending text has a
// lock of its own (always the innermost lock of the program); appends to the
// file are serialised under another lock so lines never interleave. Only the
// window's UI thread changes the language index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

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

// Outside text made fit for a log line: control characters become '?',
// bytes that are not UTF-8 become U+FFFD, and anything past `tope` bytes is
// cut (at a character boundary) and marked with "...". Long or hostile
// input can then neither forge lines nor push earlier lines out of the file.
inline constexpr size_t kLargoTextoLog = 200;
std::string TextoLog(std::string_view texto, size_t tope = kLargoTextoLog);

}  // namespace orvan
