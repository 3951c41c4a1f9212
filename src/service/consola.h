// Console output of orvanservicio: UTF-8 on standard output, one message
// per line, flushed at once (a console window opened for the run, or a
// program reading the pipe, sees each line as it comes).
//
// Thread rule: the main thread of the console options.
#pragma once

#include <string>

namespace orvan {

void Linea(const std::string& texto);

// The pause after installing or removing, which keeps a console window
// opened for the run readable; ORVAN_PAUSA_MS (digits) replaces `ms`, for
// tests.
void PausaConsola(int ms);

}  // namespace orvan
