// Whole-database download and restore of the /proxy endpoint, beside the
// daily copies they share the backup folder and the safety copy with.
//
// Download: a consistent snapshot of the live database is taken with
// SQLite's online backup API into a temporary ".tmp_" file of the backup
// folder (unique to the request, so the retention sweep removes leftovers),
// and the result names that file for the HTTP layer to stream and then
// delete. Streaming the live file instead could send a torn copy while other
// connections write.
//
// Restore: the upload is decoded into a file of this request, checked, a
// safety backup is made, and the file's content is copied into the live database with the same
// backup API under the server's CerrojoBase. SQLite takes its own locks and waits, so connections
// that hold the database open lose nothing they committed and see the new content afterwards; a
// copy that cannot get the locks in time, or that SQLite refuses, leaves the live database
// untouched.
//
// Both take what they need as arguments (the environment from the request's
// settings snapshot, with the effective backup folder; the server's database
// lock and connection cache): no running server needed. Both return a
// TResultadoTransferencia, a value: the status and JSON text of the answer,
// or the file to send. The router alone turns it into an HTTP answer.
//
// Ownership: the snapshot file a download names belongs to whoever sends it,
// who deletes it afterwards; every other file made here is removed here.
//
// Thread rule: any thread, one call per request. Failures are results;
// nothing here throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "backups/respaldos.h"

namespace orvan {

class TCacheConexiones;

// What a download or a restore answers.
struct TResultadoTransferencia {
  int status = 200;
  // The JSON body; empty when `archivo` is sent instead.
  std::string cuerpo;
  // A download's snapshot, to stream and then delete; empty otherwise.
  std::string archivo;
  // The name the client saves the snapshot under (NombreDescarga).
  std::string nombre;
};

// The "download" action: the snapshot, or 404, 403 or 500 with
// {"error":...}.
TResultadoTransferencia SendDatabaseCopy(const TEntornoRespaldo& entorno);

// The "restore" action with the request's parsed body: 400 when the upload
// is missing, else 200 with {"success":...}. With `conexiones`, the copy
// runs under a pause of that cache: its idle connections are closed first,
// no connection opens until the copy is done, and those lent meanwhile are
// closed when given back.
TResultadoTransferencia RestoreDatabase(const TEntornoRespaldo& entorno, std::mutex& cerrojoBase,
                                        const nlohmann::ordered_json& objeto,
                                        TCacheConexiones* conexiones = nullptr);

// Hands the upload's Base64 text, in pieces, to the function it is given.
using TSubidaBase64 = std::function<void(const std::function<void(std::string_view)>& destino)>;

// The same action when the body was not parsed whole: `subida` gives the
// "database_base64" text (about `largo` bytes of it). The upload is decoded
// into its file as it goes, so a large database is never in memory twice.
TResultadoTransferencia RestoreDatabase(const TEntornoRespaldo& entorno, std::mutex& cerrojoBase,
                                        uint64_t largo, const TSubidaBase64& subida,
                                        TCacheConexiones* conexiones = nullptr);

// An upload decoded: its length and its first 16 bytes (what tells a
// database file).
struct TDecodificado {
  uint64_t bytes = 0;
  std::string cabecera;
};

// Decodes the Base64 text `subida` hands over, in pieces of any size, as
// Base64Decode decodes it whole, and gives the bytes to `escribir` in blocks
// of at least `bloque` bytes (the last one shorter).
TDecodificado DecodificarSubida(const TSubidaBase64& subida,
                                const std::function<void(std::string_view)>& escribir,
                                size_t bloque = size_t{1} << 20);

// A "restore" body read without a tree: every member but the upload is
// parsed into `objeto`, and `base64` is left pointing at the upload's JSON
// string inside `cuerpo` (to go to RecorrerCadenaAscii and the other
// RestoreDatabase). False for anything else (another action, a body the
// reader does not vouch for, an upload that is not plain ASCII text): the
// body is then parsed whole, as any other, and answered the same.
bool LeerRestauracion(std::string_view cuerpo, nlohmann::ordered_json& objeto,
                      std::string_view& base64);

// "kardex_backup_" + local "yyyy-mm-dd_hhnnss" + ".db".
std::string NombreDescarga(std::time_t momento);

}  // namespace orvan
