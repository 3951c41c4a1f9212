// A stop asked from outside the process, for the runs that wait for one in
// the foreground: SIGTERM or SIGINT on Linux (the headless run and the
// systemd service); Ctrl+C, Ctrl+Break or closing the console window on
// Windows (the headless run: the Windows service takes its stops from the
// Service Control Manager in servicio_windows.cpp).
//
// parada_posix.cpp blocks the two signals, so every thread created later
// inherits the mask and only the waiting thread takes them; a stop that
// comes while the run starts stays pending and ends the wait at once.
// parada_windows.cpp installs a console control handler that signals an
// event. When the console is closing, Windows ends the process as soon as
// the handler returns, so the handler holds it (a few seconds at most)
// until the TParada is destroyed, after the stop work.
//
// Thread rule: one per process, created on the main thread before any other
// thread exists; Esperar and the destructor on that thread. Nothing here
// throws.
#pragma once

namespace orvan {

class TKardexServer;

class TParada {
 public:
  TParada() noexcept;
  // Windows: lets a handler that holds a closing console return. On Linux
  // the signals stay blocked: a second one during the stop work must not
  // end the process half-way through it.
  ~TParada();
  TParada(const TParada&) = delete;
  TParada& operator=(const TParada&) = delete;

  // Waits until a stop is asked (true) or `servidor` is no longer active
  // because its listener failed for good (false). A stop ends the wait at
  // once; the server is looked at twice a second.
  bool Esperar(const TKardexServer& servidor) noexcept;
};

}  // namespace orvan
