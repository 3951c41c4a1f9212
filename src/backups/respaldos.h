// Compressed copies of the served database in the backup folder.
//
// RespaldoDiario makes at most one ordinary copy a day (the first login of
// the day asks for it) plus one extra copy for every restore, each a ZIP
// archive holding one `VACUUM INTO` copy of the database. LimpiarRespaldos
// deletes archives and copies older than ten days and temporary leftovers
// older than one hour.
//
// Everything comes in a TEntornoRespaldo: nothing here knows the server (the
// bridge builds the environment from its settings snapshot) nor reads the
// settings: the backup folder arrives as the effective one and is used as
// given. The download and restore of the whole database (transferencia.h)
// take the same environment.
//
// Everything written here (the folder, the temporary copy, the archive) is
// created new and owner-only on Linux, never through a link.
//
// Thread rule: any thread. Backups are serialised by a lock of this module,
// so two first logins of a day make one copy; no lock of the server is held
// while copying. RespaldoDiario and LimpiarRespaldos never throw: their
// failures only reach the log, since the login that asks for a copy must not
// fail for it. CrearCarpetaRespaldos throws, as it says.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace orvan {

// Free bytes available on the volume holding a folder; nullopt when unknown.
using TEspacioLibre = std::function<std::optional<uint64_t>(const std::string& carpeta)>;

// What a backup or a whole-database transfer needs to know about the server.
struct TEntornoRespaldo {
  std::string RutaBase;  // the live database file
  // The effective backup folder (TConfiguracion::CarpetaBackupsEfectiva,
  // trimmed), used as given.
  std::string CarpetaBackups;
  bool BackupsActivo = true;
  // Free-space probe; empty means plataforma::EspacioLibre. Tests inject one.
  TEspacioLibre EspacioLibre;
  // The moment that names files; 0 means now.
  std::time_t Ahora = 0;
  // How long a copy through SQLite's backup API keeps waiting for locks.
  int EsperaMs = 10000;
};

// Makes a backup. An empty `sufijo` is the daily copy, skipped when today's
// archive already exists; any other suffix always makes a new archive.
void RespaldoDiario(const TEntornoRespaldo& entorno, const std::string& sufijo) noexcept;

// Retention for one folder: "*.zip" and "*.db" files last written more than
// ten days ago, ".tmp_*" files more than one hour ago, are deleted; folders
// and every other file are left alone. `protegida`, when given, names a file
// that is never deleted (the live database, should the backup folder be the
// database's own folder).
void LimpiarRespaldos(const std::string& carpeta, const std::string& protegida = {}) noexcept;

// Creates the backup folder when missing, owner-only (it holds whole copies of the
// database, password hashes included). Throws std::runtime_error when it
// cannot.
void CrearCarpetaRespaldos(const std::string& carpeta);
// Local time of `momento` in strftime `formato`.
std::string HoraLocal(std::time_t momento, const char* formato);
// "kardex_" + date, or with a suffix "kardex_" + date + "_" + hhnnss + "-" + suffix.
std::string NombreRespaldo(const std::string& sufijo, std::time_t momento);
// VACUUM INTO with the destination as a string literal (quotes doubled).
std::string SentenciaVacuumInto(const std::string& destino);

}  // namespace orvan
