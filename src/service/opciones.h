// The command line of orvanservicio: only the first argument counts,
// compared after lowering ASCII letters.
//
// Thread rule: the main thread only. Console text goes to standard output
// as UTF-8, one message per line.
#pragma once

#include <string>

namespace orvan {

void MostrarUso();

// Runs the option named by `argumento`. False only when it names no option;
// an option whose operation fails sets `codigoSalida` to 1.
bool DespacharOpcion(const std::string& argumento, int& codigoSalida);

// Runs the server in the foreground until a stop is asked (SIGTERM or
// SIGINT; Ctrl+C, Ctrl+Break or closing the console on Windows), then stops
// it and returns true. False when it cannot start, or when its listener
// fails for good while running.
bool EjecutarSinVentana();

}  // namespace orvan
