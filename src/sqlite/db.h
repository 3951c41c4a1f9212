// Connections, statements and the two JSON texts in which the bridge
// returns results (the value text and the rows text). TDB also carries what
// callers need of SQLite beyond statements: the whole-database copy of the
// online backup API, a read authorizer, the run-time limits and SQL
// functions of our own (sqlite/funciones.cpp), so that no file outside
// src/sqlite calls SQLite's entry points.
//
// Every connection refuses the SQL function fts3_tokenizer() while a
// statement compiles ("not authorized to use function: fts3_tokenizer"),
// with literal or bound arguments, and has SQLite's FTS3 tokenizer switch
// off: the function hands out a library address, and with two arguments it
// installs a raw pointer as the connection's tokenizer, which the next FTS3
// query calls. It also refuses ("not authorized") to set the PRAGMAs whose
// value holds for the whole process: soft_heap_limit, hard_heap_limit,
// temp_store_directory and data_store_directory.
//
// Each unit of work opens its own TDB, or borrows one from the connection
// cache (sqlite/cache_conexiones.h), uses it on one thread and frees or
// gives it back when done; a TStmt must be destroyed before its TDB. Every failure is an
// ESqliteError carrying SQLite's or our Spanish message, except the
// conversion error for an array or object parameter, an EJsonConversion
// ("Cannot convert data from array value" / "... object value").
//
// Thread rule: one per unit of work, never shared.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "foundation/json_text.h"
#include "sqlite/sqlite_api.h"

namespace orvan {

class ESqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An array or object given where a parameter value was expected. Kept apart
// from ESqliteError: it is a fault of the request's JSON, not of SQLite.
class EJsonConversion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStmt;

// How long a connection waits for another's write lock (SQLite's busy
// timeout) unless told otherwise.
inline constexpr int kEsperaOcupadaMs = 10000;

class TDB {
 public:
  // Opens (and creates when missing) the file in full-mutex mode with a busy
  // timeout of kEsperaOcupadaMs. `flags` other than the default are for
  // read-only users.
  explicit TDB(const std::string& rutaBase, int flags = SQLITE_OPEN_FLAGS_);
  ~TDB();
  TDB(const TDB&) = delete;
  TDB& operator=(const TDB&) = delete;

  // Compiles the first statement of `sql` and binds `params` when given.
  TStmt Prepare(const std::string& sql, const json* params = nullptr);
  // Compiles, steps once and frees.
  void Exec(const std::string& sql);
  // The rows changed by the last INSERT, UPDATE or DELETE of this
  // connection (sqlite3_changes); 0 while none has changed a row since open
  // or since Reiniciar.
  int32_t Changes();
  void Checkpoint();  // PRAGMA wal_checkpoint(TRUNCATE)
  std::string ErrMsg();

  // The busy timeout from now on, in milliseconds (0 or less: a busy
  // database fails at once), and the one in force.
  void FijarEspera(int ms);
  int Espera() const { return esperaMs_; }

  // Replaces this database's whole content with that of `origen` through
  // SQLite's online backup API, in one step, retrying while a lock is busy
  // for up to `esperaMs` (also both connections' busy timeout from now on).
  // Throws ESqliteError with SQLite's message, or "La biblioteca SQLite no
  // exporta sqlite3_backup_init" when the library lacks the backup API; on
  // failure this database keeps its content.
  void CopiarDesde(TDB& origen, int esperaMs);

  // From now on a statement that reads any column of one of `tablas` (names
  // compared ASCII case-insensitively), directly or through a view, fails to
  // compile with SQLite's "access to <table>.<column> is prohibited".
  // Replaces an earlier list. Throws ESqliteError "La biblioteca SQLite no
  // exporta sqlite3_set_authorizer" when the library lacks the authorizer,
  // or SQLite's message.
  void NegarLectura(std::vector<std::string> tablas);

  // Caps the bytes of any text or blob a statement may build (SQLite's
  // length limit). Nothing when the library lacks sqlite3_limit.
  void LimitarLargo(int bytes);

  // Has SQLite call `detener(dato)` about every `pasos` steps of a running
  // statement; a nonzero answer interrupts it (Step then throws). `detener`
  // must not throw; null removes the handler. The functions of AcotarFunciones
  // ask the same check inside one call. Nothing but that when the library
  // lacks sqlite3_progress_handler.
  void VigilarProgreso(int pasos, int (*detener)(void*), void* dato);
  // The check VigilarProgreso installed: true when the running statement
  // must stop now; false without one.
  bool Detener() noexcept;

  // ---- For connections that run SQL from outside (MCP) ----

  // Caps the bytes of a LIKE or GLOB pattern (SQLite's pattern limit; a
  // longer one fails with "LIKE or GLOB pattern too complex"). Nothing when
  // the library lacks sqlite3_limit.
  void LimitarPatron(int bytes);
  // From now on instr, replace, like, glob and the two-argument trim, ltrim,
  // rtrim and unhex run our own twins of SQLite's (sqlite/funciones.cpp):
  // the same results, but one call is stopped by Detener; and json_patch
  // and jsonb_patch, whose one call cannot be bounded, are refused while a
  // statement compiles ("not authorized to use function: json_patch").
  // The functions are registered once per connection and stay; Reiniciar
  // lifts the refusal and the stop check. False, and nothing changed, when
  // the library lacks an entry point they need; throws ESqliteError when
  // SQLite refuses a registration.
  bool AcotarFunciones();
  // What our own functions must know of the library behind them, found out
  // by AcotarFunciones from SQLite's own functions.
  struct TRasgos {
    bool reemplazoVacioEsTexto = false;  // replace(x, '', y) answers x as text
    bool likeIgnoraBlobs = false;        // a blob never matches LIKE or GLOB
  };
  const TRasgos& Rasgos() const { return rasgos_; }

  // ---- For the connection cache ----

  // From now on the authorizer also watches for statements that leave state
  // in this connection beyond one unit of work (see Limpia). False, and
  // nothing watched, when the library lacks an entry point that the watch,
  // Limpia or Reiniciar needs (authorizer, autocommit, statement list,
  // total changes, resetting the last row id, the functions of Reiniciar).
  bool Vigilar();
  // True when the connection may serve another unit of work as if new:
  // watched, autocommit on, no statement left unfinalized, and nothing
  // compiled since Vigilar or Reiniciar that outlives the unit (any PRAGMA,
  // ATTACH or DETACH, a temporary table, view, trigger or index made or
  // dropped, anything on the temp database, a virtual table made or
  // dropped, an action the watch does not know).
  bool Limpia() const;
  // True when a statement compiled since Vigilar or Reiniciar changed what
  // other connections to the file keep in memory without reloading it: the
  // planner's statistics (ANALYZE, PRAGMA optimize, writes to sqlite_stat*).
  bool AlteraOtras() const { return alteraOtras_; }
  // Makes a watched connection look new to its next unit of work: busy
  // timeout 10 s, no refused tables, no progress handler, the length and
  // pattern limits open gave, the watch cleared, last_insert_rowid() 0, and
  // Changes() and the SQL functions changes() and total_changes() counting
  // from 0 (Vigilar installs those two: SQLite cannot reset the counts, and
  // a view or trigger may call them where no text scan of a request sees it).
  void Reiniciar();
  // The rows this connection changed since open or Reiniciar, as
  // total_changes() answers on it.
  int64_t TotalCambios();

  sqlite3* Handle() const { return handle_; }
  const std::string& RutaBase() const { return rutaBase_; }

 private:
  // The one authorizer of a TDB (refused functions and tables, the cache's
  // watch); `datos` is the TDB.
  static int Autorizar(void* datos, int accion, const char* a1, const char* a2, const char* base,
                       const char* disparador) noexcept;
  bool InstalarAutorizador();  // false when SQLite refuses it
  // Registers one SQL function of sqlite/funciones.cpp with this TDB as its
  // data; throws ESqliteError when SQLite refuses it.
  void Registrar(const char* nombre, int argumentos, int opciones, sqlite3_funcion cuerpo);
  bool RegistrarHistoria();  // changes() and total_changes(); false without the entry points

  sqlite3* handle_ = nullptr;
  std::string rutaBase_;
  int esperaMs_ = kEsperaOcupadaMs;
  // Read by the authorizer while this connection compiles a statement.
  std::vector<std::string> lecturaNegada_;
  // The cache's watch: set by Vigilar, written by the authorizer.
  bool vigilada_ = false;
  bool alterada_ = false;
  bool alteraOtras_ = false;
  int largoInicial_ = -1;         // SQLITE_LIMIT_LENGTH as open gave it
  int patronInicial_ = -1;        // SQLITE_LIMIT_LIKE_PATTERN_LENGTH as open gave it
  int64_t totalAlEntregar_ = -1;  // sqlite3_total_changes at Reiniciar; -1 before
  // The check of VigilarProgreso, for our own functions too.
  int (*detener_)(void*) = nullptr;
  void* datoDetener_ = nullptr;
  // AcotarFunciones: registered (stays), and in force (until Reiniciar).
  bool acotadasRegistradas_ = false;
  bool acotada_ = false;
  TRasgos rasgos_;
};

class TStmt {
 public:
  TStmt(TDB& db, const std::string& sql);
  ~TStmt();
  TStmt(TStmt&& otro) noexcept;
  TStmt& operator=(TStmt&&) = delete;
  TStmt(const TStmt&) = delete;

  // Binds every member of a JSON object by name (name, "@"+name, ":"+name).
  void Bind(const json& params);
  // 100 (row ready) or 101 (done); anything else throws.
  int Step();
  // True when SQLite says the statement does not write the database; false
  // when the library lacks sqlite3_stmt_readonly (then it counts as a writer).
  bool SoloLectura();
  int ColumnCount();
  std::string ColumnName(int i);
  int ColumnType(int i);
  int64_t ColumnInt64(int i);
  double ColumnDouble(int i);
  std::string ColumnText(int i);
  // The same bytes without a copy; valid until the next Step or column call.
  std::string_view ColumnTextView(int i);

  sqlite3_stmt* Handle() const { return handle_; }
  TDB& Db() const { return *db_; }

 private:
  sqlite3_stmt* handle_ = nullptr;
  TDB* db_;
};

// Holds a connection's own mutex (sqlite3_db_mutex) for its lifetime, on
// this thread: SQLite takes it again recursively in every call on that
// connection, which then costs no atomic operation. Nothing happens when
// the library lacks the entry points or runs without mutexes. Never held
// across anything that waits for another thread.
class TMutexConexion {
 public:
  explicit TMutexConexion(TDB& db);
  ~TMutexConexion();
  TMutexConexion(const TMutexConexion&) = delete;
  TMutexConexion& operator=(const TMutexConexion&) = delete;

 private:
  sqlite3_mutex* mutex_ = nullptr;
};

// The value text of column `i` of the current row.
void WriteValue(TStmt& stmt, int i, TJsonBuf& buf);
// The rows text: an array of one object per row, keyed by column name. A
// statement without result columns is never stepped.
void WriteRows(TStmt& stmt, TJsonBuf& buf);

}  // namespace orvan
