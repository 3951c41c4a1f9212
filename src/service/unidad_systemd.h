// The systemd unit file of the service and the account it runs under.
//
// The service runs as the user who installed it: under sudo or pkexec that
// is the calling user (SUDO_UID, then PKEXEC_UID); root only when root ran
// the installation directly. That user's window and the service then
// resolve the same data folder, so both share one ini file and one log, and
// the service never leaves root-owned files beside the user's database.
//
// Thread rule: any thread, except RutaLogServicio (single-threaded process
// only: it forks). Nothing here throws except std::bad_alloc.
#pragma once

#include <sys/types.h>

#include <string>

namespace orvan {

struct TCuenta {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string usuario;  // name, or the uid in decimal when the name is unusable
  std::string grupo;    // name, or the gid in decimal
  std::string home;     // home folder from the user database
};

// The account the service will run under (see above).
TCuenta CuentaServicio();

// The whole unit file: the description as a comment, the display name,
// Type=notify, the quoted program path (which must pass RutaAptaParaSystemd)
// with " --service", a restart 5 s after a failure, a descriptor limit of
// 16384, User=/Group= and
// HOME of `cuenta`, ProgramData when `programData` is not empty, and
// WantedBy=multi-user.target.
std::string TextoUnidad(const std::string& programa, const TCuenta& cuenta,
                        const std::string& programData);

// `texto` as one double-quoted systemd word: backslash, quote and control
// characters escaped C-style and "%" doubled (specifiers).
std::string ComillasSystemd(const std::string& texto);

// Whether systemd runs a program at `ruta`: it refuses executable paths with
// quotes, backslashes or control characters whatever the quoting. ("$" needs
// no escape there: the program's own path is never expanded.)
bool RutaAptaParaSystemd(const std::string& ruta);

// Writes `texto` to `ruta` through a temporary file in the same folder,
// synced and renamed over it, mode 0644. 0 on success, else the errno.
int EscribirUnidad(const std::string& ruta, const std::string& texto);

// The log file the service will write to: the data folder resolved as
// `cuenta` with the environment the unit gives it (HOME, ProgramData when
// not empty, no XDG_DATA_HOME). Resolved in a child process that takes on
// that account, so a folder it creates belongs to the user, never to root.
std::string RutaLogServicio(const TCuenta& cuenta, const std::string& programData);

}  // namespace orvan
