// Installing, updating and removing the service.
//
// On Windows (instalacion_windows.cpp): the Service Control Manager's
// service OrvanServer, command line "<program folder>\orvanservicio.exe"
// --service, automatic start, LocalSystem; error codes are Windows' own.
//
// On Linux (instalacion_systemd.cpp), the unit OrvanServer.service.
// The unit file is written into the unit folder (/etc/systemd/system, or the
// folder named by ORVAN_SYSTEMD_DIR) and systemd is driven with the
// `systemctl` found on PATH; both can be moved so tests can use a temporary
// folder and a stand-in systemctl. Everything goes to the console, one line
// per message; nothing is logged. Error codes are errno values for file
// operations and systemctl's exit status for its commands.
//
// The pauses after the work (2500 ms after installing, 1500 ms after
// removing) keep a console window opened for the run readable;
// ORVAN_PAUSA_MS overrides both, for tests.
//
// Thread rule: the main thread of a single-threaded process (it starts child
// processes). Nothing here throws except std::bad_alloc.
#pragma once

namespace orvan {

// --install (arrancar = true) and --registrar (false): writes the unit,
// reloads systemd and enables it; an existing unit gets the new path and a
// running service is stopped; then starts it when asked. False when the
// unit folder or systemctl cannot be used, or the unit cannot be created.
bool InstalarServicio(bool arrancar);

// --uninstall: stops, disables and removes the unit and reloads systemd.
// True also when the service was not installed. The data folder stays.
bool DesinstalarServicio();

}  // namespace orvan
