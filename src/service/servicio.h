// The service runtime: `orvanservicio --service`.
//
// On Windows (servicio_windows.cpp) the program is the service OrvanServer of
// the Service Control Manager: the main thread blocks in the control
// dispatcher, the SCM's service thread runs the server and waits for the stop
// event that the control handler (STOP, SHUTDOWN) signals; states are
// reported with SetServiceStatus. Started from a console, the dispatcher
// fails with 1063 and the two lines below are printed.
//
// On Linux (servicio_systemd.cpp) it is the systemd unit
// OrvanServer.service (Type=notify):
//
// systemd names its notify socket in NOTIFY_SOCKET; that variable alone
// tells that systemd started the program (INVOCATION_ID is not used: a
// terminal that runs as a user service passes it on to its shells). The run
// reports through the socket: STATUS= at each step, READY=1 once the server
// listens, STOPPING=1 when a stop arrives. systemd stops the service, also
// when the system shuts down, with SIGTERM; SIGINT is taken the same way.
//
// Thread rule: the main thread only, before any other thread exists: the
// stop signals are blocked here (TParada, parada.h) so that every thread the
// server creates inherits the mask and only the waiting main thread takes
// them.
// Nothing here throws.
#pragma once

namespace orvan {

// The --service option. Without NOTIFY_SOCKET prints the two lines that say
// the program was not started by the service manager and returns false.
// Otherwise runs the service until it is stopped: true after an orderly
// stop, false when the server could not start, its listener failed for good
// or an exception escaped (the process then ends with code 1, systemd marks
// the unit failed and, by the unit's Restart=on-failure, starts it again).
// On Windows the same failures report STOPPED with exit code 1, which the
// failure actions of the registration answer with a restart.
bool ArrancarComoServicio();

}  // namespace orvan
