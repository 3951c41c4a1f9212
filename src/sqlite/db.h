// Connections, statements and the two JSON texts in which the bridge
// returns results (the value text and the rows text). TDB also carries what
// callers need of SQLite beyond statements: the whole-database copy of the
// online backup API, a read authorizer and the run-time limits, so that no
// file outside src/sqlite calls SQLite's entry points.
//
// Each unit of work opens its own TDB, uses it on one thread and frees it
// when done; a TStmt must be destroyed before its TDB. Every failure is an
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
  explicit TDB(const std::string& path, int flags = SQLITE_OPEN_FLAGS_);
  ~TDB();
  TDB(const TDB&) = delete;
  TDB& operator=(const TDB&) = delete;

  // Compiles the first statement of `sql` and binds `params` when given.
  TStmt Prepare(const std::string& sql, const json* params = nullptr);
  // Compiles, steps once and frees.
  void Exec(const std::string& sql);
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
  // must not throw. Nothing when the library lacks sqlite3_progress_handler.
  void VigilarProgreso(int pasos, int (*detener)(void*), void* dato);

  sqlite3* Handle() const { return handle_; }
  const std::string& Path() const { return path_; }

 private:
  sqlite3* handle_ = nullptr;
  std::string path_;
  int esperaMs_ = kEsperaOcupadaMs;
  // Read by the authorizer while this connection compiles a statement.
  std::vector<std::string> lecturaNegada_;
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

// The value text of column `i` of the current row.
void WriteValue(TStmt& stmt, int i, TJsonBuf& buf);
// The rows text: an array of one object per row, keyed by column name. A
// statement without result columns is never stepped.
void WriteRows(TStmt& stmt, TJsonBuf& buf);

}  // namespace orvan
