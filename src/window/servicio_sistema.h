// The window's view of the system service OrvanServer.service: whether it
// is installed and whether it runs, as systemd reports it, and where the
// service program lies.
//
// The window never starts or stops the service through systemd itself;
// `orvanservicio --install` installs and starts it, `--uninstall` stops and
// removes it. systemctl is found on PATH, so tests can put a fake one first.
//
// Thread rule: any thread; each query runs systemctl and waits for it (at
// most a few seconds). Nothing here throws: systemd that cannot be reached
// counts as "not installed, not running".
#pragma once

#include <string>

struct TEstadoServicio {
  bool instalado = false;
  bool enMarcha = false;
};

// Reads the "LoadState=" and "ActiveState=" lines of `systemctl show`. A unit
// counts as installed unless its load state is missing or "not-found", and
// as running when its active state is "active" or "reloading".
TEstadoServicio LeerEstadoServicio(const std::string& salida);

// Asks systemd about OrvanServer.service.
TEstadoServicio ConsultarServicio();

bool ServicioInstalado();
bool ServicioEnMarcha();

// The service program beside the window program: <program folder>/orvanservicio.
std::string RutaServicio();
