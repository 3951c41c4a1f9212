// The system service's identity, written once for every program: the name
// the system's service manager knows it by, and the two questions asked
// about it (is it installed, is it running). orvanservicio registers and runs
// the service under this name; the window's desktop halves ask about it.
//
// servicio_identidad_posix.cpp asks systemd (`systemctl show`, systemctl
// found on PATH, so tests put a fake one first); servicio_identidad_windows
// .cpp asks the Service Control Manager, and Windows code finds the owner of
// SCM handles in servicio_identidad_windows.h.
//
// The product's display name (window title, tray tooltip, the Windows
// service's display name, the file version texts) reads the same but is not
// this name: it stays where it is shown.
//
// Thread rule: any thread. Nothing here throws except std::bad_alloc; a
// service manager that cannot be asked answers "not installed, not running".
// EstadoServicio waits for the service manager (a few seconds at most).
#pragma once

#include <string>
#include <string_view>

namespace orvan::plataforma {

// The Windows service's name, and the systemd unit's name without its
// ".service".
inline constexpr std::string_view kNombreServicio = "OrvanServer";

// The systemd unit's file name, also the name given to systemctl.
inline std::string NombreUnidad() { return std::string(kNombreServicio) + ".service"; }

struct TEstadoServicio {
  bool instalado = false;  // registered with the service manager
  bool enMarcha = false;   // ... and running now
};

// One question to the service manager about the service. On Linux a
// systemctl that cannot be started, fails or takes longer than 5 s counts as
// "not installed, not running".
TEstadoServicio EstadoServicio();

// Linux: reads the "LoadState=" and "ActiveState=" lines of `systemctl
// show`. A unit counts as installed unless its load state is missing or
// "not-found", and as running when its active state is "active" or
// "reloading".
TEstadoServicio LeerEstadoServicio(const std::string& salida);

}  // namespace orvan::plataforma
