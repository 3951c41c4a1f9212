#include "sqlite/db.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/cadenas.h"

namespace orvan {

namespace {

// Integer parameters outside this range are bound as floats, as clients
// have always seen them stored.
constexpr int64_t kMaxIntParam = 2147483647;

// Every NUL of `texto` as the six characters \u0000.
std::string NulVisible(const std::string& texto) {
  std::string r;
  for (char c : texto) {
    if (c == '\0') {
      r += "\\u0000";
    } else {
      r += c;
    }
  }
  return r;
}

int ParameterIndex(sqlite3_stmt* stmt, const std::string& nombre) {
  const TSqliteApi& api = Sqlite();
  int indice = api.bind_parameter_index(stmt, nombre.c_str());
  if (indice == 0) indice = api.bind_parameter_index(stmt, ("@" + nombre).c_str());
  if (indice == 0) indice = api.bind_parameter_index(stmt, (":" + nombre).c_str());
  return indice;
}

void BindValue(sqlite3_stmt* stmt, int indice, const json& valor) {
  const TSqliteApi& api = Sqlite();
  switch (valor.type()) {
    case json::value_t::number_integer: {
      const int64_t n = valor.get<int64_t>();
      if (n >= -kMaxIntParam && n <= kMaxIntParam) {
        api.bind_int64(stmt, indice, n);
      } else {
        api.bind_double(stmt, indice, static_cast<double>(n));
      }
      break;
    }
    case json::value_t::number_unsigned: {
      const uint64_t n = valor.get<uint64_t>();
      if (n <= static_cast<uint64_t>(kMaxIntParam)) {
        api.bind_int64(stmt, indice, static_cast<int64_t>(n));
      } else {
        api.bind_double(stmt, indice, static_cast<double>(n));
      }
      break;
    }
    case json::value_t::number_float:
      api.bind_double(stmt, indice, valor.get<double>());
      break;
    case json::value_t::boolean:
      api.bind_int64(stmt, indice, valor.get<bool>() ? 1 : 0);
      break;
    case json::value_t::null:
      api.bind_null(stmt, indice);
      break;
    case json::value_t::string: {
      // Request bodies are far below 2 GiB, so the length fits an int.
      const std::string& texto = valor.get_ref<const std::string&>();
      api.bind_text(stmt, indice, texto.data(), static_cast<int>(texto.size()), SqliteTransient());
      break;
    }
    case json::value_t::array:
      throw EJsonConversion("Cannot convert data from array value");
    case json::value_t::object:
      throw EJsonConversion("Cannot convert data from object value");
    default:
      // binary and discarded values never come out of the parser.
      throw EJsonConversion("Cannot convert data from binary value");
  }
}

// True when a statement compiling `accion` on database `base` leaves state
// in the connection that a new one would not have. Actions on the main
// file's content and schema persist in the file, where every connection
// sees them; transactions end before a unit of work does (autocommit is
// checked apart).
bool DejaEstado(int accion, const char* base) noexcept {
  switch (accion) {
    case SQLITE_SELECT_:
    case SQLITE_READ_:
    case SQLITE_FUNCTION_:
    case SQLITE_RECURSIVE_:
    case SQLITE_INSERT_:
    case SQLITE_UPDATE_:
    case SQLITE_DELETE_:
    case SQLITE_TRANSACTION_:
    case SQLITE_SAVEPOINT_:
    case SQLITE_CREATE_INDEX_:
    case SQLITE_CREATE_TABLE_:
    case SQLITE_CREATE_TRIGGER_:
    case SQLITE_CREATE_VIEW_:
    case SQLITE_DROP_INDEX_:
    case SQLITE_DROP_TABLE_:
    case SQLITE_DROP_TRIGGER_:
    case SQLITE_DROP_VIEW_:
    case SQLITE_ALTER_TABLE_:
    case SQLITE_REINDEX_:
    case SQLITE_ANALYZE_:
      // Anything on the temp database lives and dies with the connection.
      return base != nullptr && IgualesSinMayusculas(base, "temp");
    default:
      // PRAGMA (any: settings live in the connection), ATTACH, DETACH,
      // temporary objects, virtual tables, and actions of a newer library.
      return true;
  }
}

// True when the action changes the planner's statistics, which other open
// connections keep from when they read the schema.
bool TocaEstadisticas(int accion, const char* a1) noexcept {
  if (accion == SQLITE_ANALYZE_) return true;
  if (accion == SQLITE_PRAGMA_) return a1 != nullptr && IgualesSinMayusculas(a1, "optimize");
  if (accion == SQLITE_INSERT_ || accion == SQLITE_UPDATE_ || accion == SQLITE_DELETE_) {
    return a1 != nullptr && EmpiezaSinMayusculas(a1, "sqlite_stat");
  }
  return false;
}

// True when a call of the SQL function `nombre` is refused on every
// connection, or on one whose functions AcotarFunciones bounded.
bool FuncionNegada(const char* nombre, bool acotada) noexcept {
  if (nombre == nullptr) return false;
  // Reads or replaces the connection's FTS3 tokenizer by raw pointer.
  if (IgualesSinMayusculas(nombre, "fts3_tokenizer")) return true;
  // One call merges two documents key by key, in time their product.
  return acotada && (IgualesSinMayusculas(nombre, "json_patch") ||
                     IgualesSinMayusculas(nombre, "jsonb_patch"));
}

// True when a PRAGMA would set `nombre` to `valor` for the whole process:
// closing the connection would not undo it, and it reaches every other one
// (a heap limit of one byte fails every query until the server restarts).
// Reading them stays allowed.
bool PragmaDelProceso(const char* nombre, const char* valor) noexcept {
  if (nombre == nullptr || valor == nullptr) return false;
  for (const char* p :
       {"soft_heap_limit", "hard_heap_limit", "temp_store_directory", "data_store_directory"}) {
    if (IgualesSinMayusculas(nombre, p)) return true;
  }
  return false;
}

}  // namespace

// Called by SQLite while it compiles a statement; must not throw (no
// allocation here).
int TDB::Autorizar(void* datos, int accion, const char* a1, const char* a2, const char* base,
                   const char*) noexcept {
  TDB& db = *static_cast<TDB*>(datos);
  if (accion == SQLITE_FUNCTION_ && FuncionNegada(a2, db.acotada_)) return SQLITE_DENY_;
  if (accion == SQLITE_PRAGMA_ && PragmaDelProceso(a1, a2)) return SQLITE_DENY_;
  if (db.vigilada_) {
    if (DejaEstado(accion, base)) db.alterada_ = true;
    if (TocaEstadisticas(accion, a1)) db.alteraOtras_ = true;
  }
  if (accion != SQLITE_READ_ || a1 == nullptr) return SQLITE_OK_;
  for (const std::string& t : db.lecturaNegada_) {
    if (IgualesSinMayusculas(a1, t)) return SQLITE_DENY_;
  }
  return SQLITE_OK_;
}

bool TDB::InstalarAutorizador() {
  return Sqlite().set_authorizer(handle_, &Autorizar, this) == SQLITE_OK_;
}

// --- TDB ---

TDB::TDB(const std::string& rutaBase, int flags) : rutaBase_(rutaBase) {
  std::string mensaje;
  if (!LoadSqlite(mensaje)) throw ESqliteError("No se pudo cargar SQLite (" + mensaje + ")");
  const TSqliteApi& api = Sqlite();
  sqlite3* h = nullptr;
  const int rc = api.open_v2(rutaBase_.c_str(), &h, flags, nullptr);
  if (rc != SQLITE_OK_) {
    // The destructor does not run for a throwing constructor: release here.
    if (h != nullptr) {
      std::string error = api.errmsg(h);
      api.close_v2(h);
      throw ESqliteError(error);
    }
    throw ESqliteError("código " + std::to_string(rc));
  }
  handle_ = h;
  api.busy_timeout(handle_, esperaMs_);
  // Both are optional: an older library may lack them (and, without the
  // authorizer, fts3_tokenizer goes unrefused).
  if (api.set_authorizer != nullptr) InstalarAutorizador();
  if (api.db_config != nullptr) {
    api.db_config(handle_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER_, 0, static_cast<int*>(nullptr));
  }
}

TDB::~TDB() {
  if (handle_ != nullptr) Sqlite().close_v2(handle_);
}

TStmt TDB::Prepare(const std::string& sql, const json* params) {
  TStmt stmt(*this, sql);
  if (params != nullptr) stmt.Bind(*params);  // on throw the statement is finalized
  return stmt;
}

void TDB::Exec(const std::string& sql) {
  TStmt stmt(*this, sql);
  stmt.Step();
}

int32_t TDB::Changes() {
  const TSqliteApi& api = Sqlite();
  // A connection the cache lends again still holds another unit's count:
  // until this unit changes a row, answer what a new connection would.
  if (totalAlEntregar_ >= 0 && api.total_changes(handle_) == totalAlEntregar_) return 0;
  return api.changes(handle_);
}

int64_t TDB::TotalCambios() {
  const int64_t total = Sqlite().total_changes(handle_);
  return totalAlEntregar_ >= 0 ? total - totalAlEntregar_ : total;
}

void TDB::Checkpoint() { Exec("PRAGMA wal_checkpoint(TRUNCATE)"); }

std::string TDB::ErrMsg() {
  const char* mensaje = Sqlite().errmsg(handle_);
  return mensaje != nullptr ? std::string(mensaje) : std::string();
}

void TDB::FijarEspera(int ms) {
  Sqlite().busy_timeout(handle_, ms);
  esperaMs_ = ms;
}

void TDB::CopiarDesde(TDB& origen, int esperaMs) {
  const TSqliteApi& api = Sqlite();
  if (api.backup_init == nullptr || api.backup_step == nullptr || api.backup_finish == nullptr) {
    throw ESqliteError("La biblioteca SQLite no exporta sqlite3_backup_init");
  }
  origen.FijarEspera(esperaMs);
  FijarEspera(esperaMs);
  sqlite3_backup* copia = api.backup_init(handle_, "main", origen.handle_, "main");
  if (copia == nullptr) throw ESqliteError(ErrMsg());

  // The busy handlers already wait; the loop also covers the lock conflicts
  // SQLite reports at once without calling them.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(esperaMs);
  int rc;
  for (;;) {
    rc = api.backup_step(copia, -1);
    if (rc == SQLITE_DONE_) break;
    if ((rc == SQLITE_BUSY_ || rc == SQLITE_LOCKED_) && std::chrono::steady_clock::now() < limite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    break;
  }
  const int fin = api.backup_finish(copia);
  if (rc == SQLITE_DONE_ && fin == SQLITE_OK_) return;

  // finish reports real errors on the destination; busy and locked are not
  // errors to it, so their text comes from the step's code.
  std::string mensaje;
  if (fin != SQLITE_OK_) mensaje = ErrMsg();
  if (mensaje.empty() && api.errstr != nullptr) mensaje = api.errstr(rc);
  if (mensaje.empty()) mensaje = "database is locked";
  throw ESqliteError(mensaje);
}

void TDB::NegarLectura(std::vector<std::string> tablas) {
  const TSqliteApi& api = Sqlite();
  if (api.set_authorizer == nullptr) {
    throw ESqliteError("La biblioteca SQLite no exporta sqlite3_set_authorizer");
  }
  lecturaNegada_ = std::move(tablas);
  if (!InstalarAutorizador()) throw ESqliteError(ErrMsg());
}

void TDB::LimitarLargo(int bytes) {
  const TSqliteApi& api = Sqlite();
  if (api.limit != nullptr) api.limit(handle_, SQLITE_LIMIT_LENGTH_, bytes);
}

void TDB::VigilarProgreso(int pasos, int (*detener)(void*), void* dato) {
  const TSqliteApi& api = Sqlite();
  if (api.progress_handler != nullptr) api.progress_handler(handle_, pasos, detener, dato);
  detener_ = detener;
  datoDetener_ = detener != nullptr ? dato : nullptr;
}

bool TDB::Detener() noexcept { return detener_ != nullptr && detener_(datoDetener_) != 0; }

void TDB::LimitarPatron(int bytes) {
  const TSqliteApi& api = Sqlite();
  if (api.limit != nullptr) api.limit(handle_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH_, bytes);
}

bool TDB::Vigilar() {
  const TSqliteApi& api = Sqlite();
  // Without any one of these a connection cannot be told clean or made new.
  if (api.set_authorizer == nullptr || api.get_autocommit == nullptr || api.next_stmt == nullptr ||
      api.total_changes == nullptr || api.set_last_insert_rowid == nullptr) {
    return false;
  }
  if (!InstalarAutorizador()) return false;
  try {
    if (!RegistrarHistoria()) return false;
  } catch (const ESqliteError&) {
    return false;
  }
  vigilada_ = true;
  alterada_ = false;
  alteraOtras_ = false;
  if (api.limit != nullptr) {
    largoInicial_ = api.limit(handle_, SQLITE_LIMIT_LENGTH_, -1);
    patronInicial_ = api.limit(handle_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH_, -1);
  }
  return true;
}

bool TDB::Limpia() const {
  // Unwatched, nothing is known of what ran; watched, something outlives it.
  if (!vigilada_ || alterada_) return false;
  const TSqliteApi& api = Sqlite();
  // Outside autocommit, or with a statement alive, the connection may hold
  // a lock or a read transaction.
  return api.get_autocommit(handle_) != 0 && api.next_stmt(handle_, nullptr) == nullptr;
}

void TDB::Reiniciar() {
  const TSqliteApi& api = Sqlite();
  FijarEspera(kEsperaOcupadaMs);
  lecturaNegada_.clear();
  acotada_ = false;
  VigilarProgreso(0, nullptr, nullptr);
  if (api.limit != nullptr && largoInicial_ >= 0) {
    api.limit(handle_, SQLITE_LIMIT_LENGTH_, largoInicial_);
  }
  if (api.limit != nullptr && patronInicial_ >= 0) {
    api.limit(handle_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH_, patronInicial_);
  }
  alterada_ = false;
  alteraOtras_ = false;
  if (api.set_last_insert_rowid != nullptr) api.set_last_insert_rowid(handle_, 0);
  if (api.total_changes != nullptr) totalAlEntregar_ = api.total_changes(handle_);
}

// --- TStmt ---

TStmt::TStmt(TDB& db, const std::string& sql) : db_(&db) {
  if (RecortarVista(sql).empty()) throw ESqliteError("La consulta SQL está vacía");
  sqlite3_stmt* h = nullptr;
  const int rc = Sqlite().prepare_v2(db.Handle(), sql.c_str(), -1, &h, nullptr);
  if (rc != SQLITE_OK_) {
    if (h != nullptr) Sqlite().finalize(h);
    throw ESqliteError(db.ErrMsg());
  }
  // Only comments, semicolons or blanks compile to no statement at all.
  if (h == nullptr) throw ESqliteError("La consulta SQL está vacía");
  handle_ = h;
}

TStmt::~TStmt() {
  if (handle_ != nullptr) Sqlite().finalize(handle_);
}

TStmt::TStmt(TStmt&& otro) noexcept
    : handle_(std::exchange(otro.handle_, nullptr)), db_(otro.db_) {}

void TStmt::Bind(const json& params) {
  if (handle_ == nullptr || !params.is_object()) return;
  for (const auto& [nombre, valor] : params.items()) {
    // SQLite reads names up to a NUL: "a\0b" would bind @a. No parameter of
    // any query can hold a NUL, so such a name is simply not found (and
    // named with the NUL written out: an error message ends at a NUL).
    if (nombre.find('\0') != std::string::npos) {
      throw ESqliteError("Parámetro no encontrado en la consulta: " + NulVisible(nombre));
    }
    const int indice = ParameterIndex(handle_, nombre);
    if (indice == 0) throw ESqliteError("Parámetro no encontrado en la consulta: " + nombre);
    BindValue(handle_, indice, valor);
  }
}

TMutexConexion::TMutexConexion(TDB& db) {
  const TSqliteApi& api = Sqlite();
  if (api.db_mutex == nullptr || api.mutex_enter == nullptr || api.mutex_leave == nullptr) return;
  mutex_ = api.db_mutex(db.Handle());
  if (mutex_ != nullptr) api.mutex_enter(mutex_);
}

TMutexConexion::~TMutexConexion() {
  if (mutex_ != nullptr) Sqlite().mutex_leave(mutex_);
}

int TStmt::Step() {
  const int rc = Sqlite().step(handle_);
  if (rc == SQLITE_ROW_ || rc == SQLITE_DONE_) return rc;
  throw ESqliteError(db_->ErrMsg());
}

bool TStmt::SoloLectura() {
  const TSqliteApi& api = Sqlite();
  return api.stmt_readonly != nullptr && api.stmt_readonly(handle_) != 0;
}

int TStmt::ColumnCount() { return Sqlite().column_count(handle_); }

std::string TStmt::ColumnName(int i) {
  const char* nombre = Sqlite().column_name(handle_, i);
  return nombre != nullptr ? std::string(nombre) : std::string();
}

int TStmt::ColumnType(int i) { return Sqlite().column_type(handle_, i); }

int64_t TStmt::ColumnInt64(int i) { return Sqlite().column_int64(handle_, i); }

double TStmt::ColumnDouble(int i) { return Sqlite().column_double(handle_, i); }

std::string TStmt::ColumnText(int i) { return std::string(ColumnTextView(i)); }

std::string_view TStmt::ColumnTextView(int i) {
  // Text first, then its length: asking for the length first could measure
  // a different conversion of the value.
  const unsigned char* texto = Sqlite().column_text(handle_, i);
  const int bytes = Sqlite().column_bytes(handle_, i);
  if (texto == nullptr || bytes <= 0) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(texto), static_cast<size_t>(bytes));
}

// --- JSON texts ---

void WriteValue(TStmt& stmt, int i, TJsonBuf& buf) {
  switch (stmt.ColumnType(i)) {
    case SQLITE_INTEGER_:
      buf.AddInt(stmt.ColumnInt64(i));
      break;
    case SQLITE_FLOAT_:
      buf.AddFloat(stmt.ColumnDouble(i));
      break;
    case SQLITE_NULL_:
      buf.AddNull();
      break;
    default:  // text, blob or any future type: its bytes as a string
      buf.AddString(stmt.ColumnTextView(i));
      break;
  }
}

void WriteRows(TStmt& stmt, TJsonBuf& buf) {
  const int n = stmt.ColumnCount();
  std::vector<std::string> claves;
  claves.reserve(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    std::string clave = "\"";
    JsonEscapeAppend(clave, stmt.ColumnName(i));
    clave += "\":";
    claves.push_back(std::move(clave));
  }
  buf.BeginArray();
  // Every step and column call takes the connection's mutex (full-mutex
  // mode); held here across the rows, those calls only count a recursion
  // instead of an atomic lock and unlock each, thousands per answer.
  TMutexConexion mutex(stmt.Db());
  // A statement without result columns is never stepped, so it never runs.
  while (n > 0 && stmt.Step() == SQLITE_ROW_) {
    buf.BeginObject();
    for (int i = 0; i < n; ++i) {
      buf.AddRawKey(claves[static_cast<size_t>(i)]);
      WriteValue(stmt, i, buf);
    }
    buf.EndObject();
  }
  buf.EndArray();
}

}  // namespace orvan
