// Data folder, paths and the settings record backed by orvanserver.ini.
//
// The data folder holds orvanserver.ini, orvanserver.log (with its older
// generations orvanserver.1.log ... orvanserver.5.log) and, unless
// configured elsewhere, the "backs" folder of daily backups.
//
// Thread rule: the path functions may be called from any thread. A
// TConfiguracion is used by one thread at a time; it has no lock of its own.
// Cargar and Guardar throw std::runtime_error when an existing file cannot be
// read or the file cannot be written; nothing else here throws.
#pragma once

#include <cstdint>
#include <string>

// Recortar and the other text helpers, which readers of settings use.
#include "foundation/cadenas.h"

namespace orvan {

// The data folder: the program's folder when an orvanserver.ini lies beside
// the program (portable install); otherwise $ProgramData/OrvanServer,
// created on demand; when that cannot be created, a per-user folder.
std::string CarpetaDatos();
std::string RutaIni();                   // CarpetaDatos() + "orvanserver.ini"
std::string RutaLog();                   // CarpetaDatos() + "orvanserver.log"
std::string CarpetaBackupsPorDefecto();  // CarpetaDatos() + "backs"; not created

// True when a remote password guards nothing: empty, or still the built-in
// one every copy of the program ships with.
bool ClaveDebil(const std::string& pass);

class TConfiguracion {
 public:
  explicit TConfiguracion(std::string rutaIni);

  // Reads the ini file if it exists; a missing file leaves every field as is.
  // Text values come back exactly as Guardar was given them: one pair of
  // double quotes around a value is removed. On Linux a file that its group
  // or others may open (an ini written by hand) is first made owner-only,
  // with a log line.
  void Cargar();
  // Writes every setting the window edits, keeping other keys and sections
  // of the file (HostsPermitidos and McpLimiteSegundos are read only: they
  // are set by hand in the file and stay as written). A
  // text value with a blank at either end, or already wrapped in double
  // quotes, is written in double quotes. The file is readable only by its
  // owner.
  void Guardar() const;
  // `Backups` when not blank, else CarpetaBackupsPorDefecto(). The one place
  // the backup folder is decided: the window names it, and the bridge hands
  // it (trimmed) to backups/, which uses it as given.
  std::string CarpetaBackupsEfectiva() const;

  std::string ArchivoIni;
  std::string BaseDatos;
  int32_t Puerto = 8080;
  std::string Pass = "mi_clave_de_prueba";
  std::string Backups;
  bool AutoIniciar = true;
  bool BackupsActivo = true;
  bool McpActivo = false;
  std::string McpToken;
  std::string Idioma = "es";
  // [servidor] MaxConexiones: lowers the listener's connection cap (0 or
  // absent: the cap the descriptor limit allows). Read only: Guardar leaves
  // the key as the file has it, like every key the window does not edit.
  int32_t MaxConexiones = 0;
  // [seguridad] HostsPermitidos: names (besides IP literals, localhost and
  // this machine's names) under which browsers may reach the bridge.
  std::string HostsPermitidos;
  // [mcp] LimiteSegundos: how long one MCP tool call may query the
  // database; 1..86400, anything else 30.
  int32_t McpLimiteSegundos = 30;
};

}  // namespace orvan
