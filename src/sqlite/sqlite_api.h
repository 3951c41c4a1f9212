// Binding to the SQLite library at run time.
//
// The program is never linked against SQLite: LoadSqlite loads the library
// once per process and resolves 22 required entry points by name. A few more
// (the online backup API, run-time limits, the progress handler, the
// authorizer, what the connection cache checks, the connection's mutex,
// connection switches, SQL functions of our own) are optional: a library
// without them is accepted, and only the feature that needs them reports an
// error or goes without.
//
// Only src/sqlite calls the entry points; the rest of the program goes
// through TDB and TStmt (sqlite/db.h).
//
// Thread rule: the first successful LoadSqlite happens on the thread that
// starts the server, before requests are accepted; afterwards the table is
// read-only and any thread may use it. LoadSqlite itself may be called from
// any thread: attempts are serialized and the table is published only once
// it is complete. Nothing here throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_backup;
struct sqlite3_mutex;
struct sqlite3_context;
struct sqlite3_value;

namespace orvan {

inline constexpr int SQLITE_OK_ = 0;
inline constexpr int SQLITE_DENY_ = 1;
inline constexpr int SQLITE_BUSY_ = 5;
inline constexpr int SQLITE_LOCKED_ = 6;
inline constexpr int SQLITE_ROW_ = 100;
inline constexpr int SQLITE_DONE_ = 101;
inline constexpr int SQLITE_INTEGER_ = 1;
inline constexpr int SQLITE_FLOAT_ = 2;
inline constexpr int SQLITE_TEXT_ = 3;
inline constexpr int SQLITE_BLOB_ = 4;
inline constexpr int SQLITE_NULL_ = 5;
inline constexpr int SQLITE_INTERRUPT_ = 9;
// Authorizer actions (the third argument names the database: "main",
// "temp" or an attached one).
inline constexpr int SQLITE_CREATE_INDEX_ = 1;
inline constexpr int SQLITE_CREATE_TABLE_ = 2;
inline constexpr int SQLITE_CREATE_TEMP_INDEX_ = 3;
inline constexpr int SQLITE_CREATE_TEMP_TABLE_ = 4;
inline constexpr int SQLITE_CREATE_TEMP_TRIGGER_ = 5;
inline constexpr int SQLITE_CREATE_TEMP_VIEW_ = 6;
inline constexpr int SQLITE_CREATE_TRIGGER_ = 7;
inline constexpr int SQLITE_CREATE_VIEW_ = 8;
inline constexpr int SQLITE_DELETE_ = 9;
inline constexpr int SQLITE_DROP_INDEX_ = 10;
inline constexpr int SQLITE_DROP_TABLE_ = 11;
inline constexpr int SQLITE_DROP_TEMP_INDEX_ = 12;
inline constexpr int SQLITE_DROP_TEMP_TABLE_ = 13;
inline constexpr int SQLITE_DROP_TEMP_TRIGGER_ = 14;
inline constexpr int SQLITE_DROP_TEMP_VIEW_ = 15;
inline constexpr int SQLITE_DROP_TRIGGER_ = 16;
inline constexpr int SQLITE_DROP_VIEW_ = 17;
inline constexpr int SQLITE_INSERT_ = 18;
inline constexpr int SQLITE_PRAGMA_ = 19;
inline constexpr int SQLITE_READ_ = 20;  // read a column
inline constexpr int SQLITE_SELECT_ = 21;
inline constexpr int SQLITE_TRANSACTION_ = 22;
inline constexpr int SQLITE_UPDATE_ = 23;
inline constexpr int SQLITE_ATTACH_ = 24;
inline constexpr int SQLITE_DETACH_ = 25;
inline constexpr int SQLITE_ALTER_TABLE_ = 26;
inline constexpr int SQLITE_REINDEX_ = 27;
inline constexpr int SQLITE_ANALYZE_ = 28;
inline constexpr int SQLITE_CREATE_VTABLE_ = 29;
inline constexpr int SQLITE_DROP_VTABLE_ = 30;
inline constexpr int SQLITE_FUNCTION_ = 31;
inline constexpr int SQLITE_SAVEPOINT_ = 32;
inline constexpr int SQLITE_RECURSIVE_ = 33;
inline constexpr int SQLITE_LIMIT_LENGTH_ = 0;
inline constexpr int SQLITE_LIMIT_LIKE_PATTERN_LENGTH_ = 8;
inline constexpr int SQLITE_OPEN_READONLY_ = 0x1;
inline constexpr int SQLITE_CONFIG_MEMSTATUS_ = 9;
inline constexpr int SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER_ = 1004;
// Text encoding and flags of sqlite3_create_function_v2. A library older
// than a flag ignores it.
inline constexpr int SQLITE_UTF8_ = 1;
inline constexpr int SQLITE_DETERMINISTIC_ = 0x800;
inline constexpr int SQLITE_INNOCUOUS_ = 0x200000;
// read-write, create, full mutex
inline constexpr int SQLITE_OPEN_FLAGS_ = 0x10006;

using sqlite3_destructor = void (*)(void*);
// What sqlite3_set_authorizer calls while a statement compiles.
using sqlite3_authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
// A scalar SQL function's body.
using sqlite3_funcion = void (*)(sqlite3_context*, int, sqlite3_value**);

struct TSqliteApi {
  // The 22 required entry points, in the order they are resolved.
  int (*open_v2)(const char*, sqlite3**, int, const char*);
  int (*close_v2)(sqlite3*);
  const char* (*errmsg)(sqlite3*);
  int (*prepare_v2)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
  int (*finalize)(sqlite3_stmt*);
  int (*bind_parameter_index)(sqlite3_stmt*, const char*);
  int (*bind_null)(sqlite3_stmt*, int);
  int (*bind_int64)(sqlite3_stmt*, int, int64_t);
  int (*bind_double)(sqlite3_stmt*, int, double);
  int (*bind_text)(sqlite3_stmt*, int, const char*, int, sqlite3_destructor);
  int (*step)(sqlite3_stmt*);
  int (*column_count)(sqlite3_stmt*);
  const char* (*column_name)(sqlite3_stmt*, int);
  int (*column_type)(sqlite3_stmt*, int);
  int64_t (*column_int64)(sqlite3_stmt*, int);
  double (*column_double)(sqlite3_stmt*, int);
  const unsigned char* (*column_text)(sqlite3_stmt*, int);
  int (*column_bytes)(sqlite3_stmt*, int);
  int (*changes)(sqlite3*);
  int64_t (*last_insert_rowid)(sqlite3*);
  int (*busy_timeout)(sqlite3*, int);
  const char* (*libversion)();

  // Optional: null when the library lacks them.
  sqlite3_backup* (*backup_init)(sqlite3*, const char*, sqlite3*, const char*);
  int (*backup_step)(sqlite3_backup*, int);
  int (*backup_finish)(sqlite3_backup*);
  int (*backup_remaining)(sqlite3_backup*);
  int (*backup_pagecount)(sqlite3_backup*);
  int (*errcode)(sqlite3*);
  int (*extended_errcode)(sqlite3*);
  const char* (*errstr)(int);
  int (*db_readonly)(sqlite3*, const char*);
  int (*stmt_readonly)(sqlite3_stmt*);
  int (*get_autocommit)(sqlite3*);
  int (*limit)(sqlite3*, int, int);
  void (*progress_handler)(sqlite3*, int, int (*)(void*), void*);
  int (*set_authorizer)(sqlite3*, sqlite3_authorizer, void*);
  int (*config)(int, ...);
  int (*total_changes)(sqlite3*);
  sqlite3_stmt* (*next_stmt)(sqlite3*, sqlite3_stmt*);
  sqlite3_mutex* (*db_mutex)(sqlite3*);
  void (*mutex_enter)(sqlite3_mutex*);
  void (*mutex_leave)(sqlite3_mutex*);
  // Variadic in C: (sqlite3*, op, int, int*) for the switches used here.
  int (*db_config)(sqlite3*, int, ...);
  void (*set_last_insert_rowid)(sqlite3*, int64_t);
  // For SQL functions of our own (sqlite/funciones.h).
  int (*create_function_v2)(sqlite3*, const char*, int, int, void*, sqlite3_funcion,
                            sqlite3_funcion, void (*)(sqlite3_context*), void (*)(void*));
  void* (*user_data)(sqlite3_context*);
  int (*value_type)(sqlite3_value*);
  int (*value_bytes)(sqlite3_value*);
  const unsigned char* (*value_text)(sqlite3_value*);
  const void* (*value_blob)(sqlite3_value*);
  void (*result_int64)(sqlite3_context*, int64_t);
  void (*result_text)(sqlite3_context*, const char*, int, sqlite3_destructor);
  void (*result_blob)(sqlite3_context*, const void*, int, sqlite3_destructor);
  void (*result_value)(sqlite3_context*, sqlite3_value*);
  void (*result_error)(sqlite3_context*, const char*, int);
  void (*result_error_code)(sqlite3_context*, int);
  void (*result_error_toobig)(sqlite3_context*);
  void (*result_error_nomem)(sqlite3_context*);
};

// The destructor value that makes SQLite copy bound text.
inline sqlite3_destructor SqliteTransient() {
  return reinterpret_cast<sqlite3_destructor>(static_cast<intptr_t>(-1));
}

// Loads the library when not loaded yet. True when loaded (already, or now).
// Before anything else uses a newly loaded library, its memory statistics
// are switched off: they keep one process-wide counter under a global
// mutex that every allocation takes, which serialises the schema parse of
// connections opened on several threads at once; nothing here reads them.
// On false `mensaje` names the files looked for (NoEncontrada of the
// platform's candidates): "No se encontró sqlite3.dll ni winsqlite3.dll" on
// Windows, "No se encontró libsqlite3.so ni libsqlite3.so.0" on Linux.
bool LoadSqlite(std::string& mensaje);

// The entry-point table; only valid after LoadSqlite returned true.
const TSqliteApi& Sqlite();

// sqlite3_libversion(), or empty text when no library is loaded.
std::string SqliteVersion();

// The loader's two steps without the process-wide state, so tests can feed
// them libraries and lookups of their own.
namespace sqlite_internal {

// Resolves the 22 required entry points in table order, then the optional
// ones, through `buscar`. On the first missing required name returns false
// with `mensaje` = "La biblioteca SQLite no exporta <name>"; `api` is then
// partly filled and must not be used.
bool ResolveEntryPoints(const std::function<void*(const char*)>& buscar, TSqliteApi& api,
                        std::string& mensaje);

// "No se encontró " + the file names of `candidatos` (the part after the
// last '/' or '\'), each once in order of first appearance, joined by ", "
// and a final " ni " ("No se encontró la biblioteca SQLite" for none).
std::string NoEncontrada(const std::vector<std::string>& candidatos);

// Tries `candidatos` in order; the first is skipped unless that file exists.
// On success returns true with the open library in `biblioteca` (owned by the
// caller), `api` filled and `mensaje` = the candidate loaded. On failure
// returns false with `mensaje` = NoEncontrada(candidatos). `estado` receives
// each rejected library's message.
bool LoadFromCandidates(const std::vector<std::string>& candidatos, void*& biblioteca,
                        TSqliteApi& api, std::string& mensaje, std::string& estado);

}  // namespace sqlite_internal

}  // namespace orvan
