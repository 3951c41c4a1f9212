// Whole-database download and restore of the /proxy endpoint.
//
// Download: a consistent snapshot of the live database is taken with
// SQLite's online backup API into a temporary ".tmp_" file of the backup
// folder (unique to the request, so the retention sweep removes leftovers),
// and the answer names that file for the HTTP layer to stream and then
// delete. Streaming the live file instead could send a torn copy while other
// connections write.
//
// Restore: the uploaded file is checked, a safety backup is made, and the
// file's content is copied into the live database with the same backup API
// under the server's CerrojoBase. SQLite takes its own locks and waits, so
// connections that hold the database open lose nothing they committed and
// see the new content afterwards; a copy that cannot get the locks in time,
// or that SQLite refuses, leaves the live database untouched.
//
// Both take what they need as arguments (the environment from the request's
// settings snapshot, the server's database lock and connection cache): no
// running server needed.
//
// Thread rule: any thread, one call per request. Answers go into the
// TRespuesta; nothing here throws except std::bad_alloc.
#pragma once

#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "backups/respaldos.h"
#include "http/http.h"

namespace orvan {

class TCacheConexiones;

// The "download" action.
void SendDatabaseCopy(const TEntornoRespaldo& entorno, TRespuesta& respuesta);

// The "restore" action with the request's parsed body. With `conexiones`,
// the copy runs under a pause of that cache: its idle connections are
// closed first, no connection opens until the copy is done, and those lent
// meanwhile are closed when given back.
void RestoreDatabase(const TEntornoRespaldo& entorno, std::mutex& cerrojoBase,
                     const nlohmann::ordered_json& objeto, TRespuesta& respuesta,
                     TCacheConexiones* conexiones = nullptr);

// "kardex_backup_" + local "yyyy-mm-dd_hhnnss" + ".db".
std::string NombreDescarga(std::time_t momento);

}  // namespace orvan
