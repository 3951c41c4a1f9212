#include "sqlite/sqlite_api.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/platform.h"

namespace orvan {

namespace {

// Written only under loadMutex while `library` is still null; `library` is
// stored (release) after the table is complete, so a reader that sees it
// non-null (acquire) sees the whole table and the final status text.
std::mutex loadMutex;
std::atomic<void*> library{nullptr};
TSqliteApi api{};
std::string status;

bool FileExists(const std::string& ruta) {
  std::error_code ec;
  return std::filesystem::is_regular_file(plataforma::Ruta(ruta), ec);
}

}  // namespace

namespace sqlite_internal {

bool ResolveEntryPoints(const std::function<void*(const char*)>& buscar, TSqliteApi& tabla,
                        std::string& mensaje) {
  auto required = [&](const char* nombre, auto& campo) {
    void* p = buscar(nombre);
    campo = reinterpret_cast<std::remove_reference_t<decltype(campo)>>(p);
    if (p == nullptr) mensaje = std::string("La biblioteca SQLite no exporta ") + nombre;
    return p != nullptr;
  };
  auto optional = [&](const char* nombre, auto& campo) {
    campo = reinterpret_cast<std::remove_reference_t<decltype(campo)>>(buscar(nombre));
  };

  // Table order matters: the first missing name is the one reported.
  const bool completa =
      required("sqlite3_open_v2", tabla.open_v2) && required("sqlite3_close_v2", tabla.close_v2) &&
      required("sqlite3_errmsg", tabla.errmsg) &&
      required("sqlite3_prepare_v2", tabla.prepare_v2) &&
      required("sqlite3_finalize", tabla.finalize) &&
      required("sqlite3_bind_parameter_index", tabla.bind_parameter_index) &&
      required("sqlite3_bind_null", tabla.bind_null) &&
      required("sqlite3_bind_int64", tabla.bind_int64) &&
      required("sqlite3_bind_double", tabla.bind_double) &&
      required("sqlite3_bind_text", tabla.bind_text) && required("sqlite3_step", tabla.step) &&
      required("sqlite3_column_count", tabla.column_count) &&
      required("sqlite3_column_name", tabla.column_name) &&
      required("sqlite3_column_type", tabla.column_type) &&
      required("sqlite3_column_int64", tabla.column_int64) &&
      required("sqlite3_column_double", tabla.column_double) &&
      required("sqlite3_column_text", tabla.column_text) &&
      required("sqlite3_column_bytes", tabla.column_bytes) &&
      required("sqlite3_changes", tabla.changes) &&
      required("sqlite3_last_insert_rowid", tabla.last_insert_rowid) &&
      required("sqlite3_busy_timeout", tabla.busy_timeout) &&
      required("sqlite3_libversion", tabla.libversion);
  if (!completa) return false;

  optional("sqlite3_backup_init", tabla.backup_init);
  optional("sqlite3_backup_step", tabla.backup_step);
  optional("sqlite3_backup_finish", tabla.backup_finish);
  optional("sqlite3_backup_remaining", tabla.backup_remaining);
  optional("sqlite3_backup_pagecount", tabla.backup_pagecount);
  optional("sqlite3_errcode", tabla.errcode);
  optional("sqlite3_extended_errcode", tabla.extended_errcode);
  optional("sqlite3_errstr", tabla.errstr);
  optional("sqlite3_db_readonly", tabla.db_readonly);
  optional("sqlite3_stmt_readonly", tabla.stmt_readonly);
  optional("sqlite3_get_autocommit", tabla.get_autocommit);
  optional("sqlite3_limit", tabla.limit);
  optional("sqlite3_progress_handler", tabla.progress_handler);
  optional("sqlite3_set_authorizer", tabla.set_authorizer);
  optional("sqlite3_config", tabla.config);
  optional("sqlite3_total_changes", tabla.total_changes);
  optional("sqlite3_next_stmt", tabla.next_stmt);
  optional("sqlite3_db_mutex", tabla.db_mutex);
  optional("sqlite3_mutex_enter", tabla.mutex_enter);
  optional("sqlite3_mutex_leave", tabla.mutex_leave);
  optional("sqlite3_db_config", tabla.db_config);
  optional("sqlite3_set_last_insert_rowid", tabla.set_last_insert_rowid);
  optional("sqlite3_create_function_v2", tabla.create_function_v2);
  optional("sqlite3_user_data", tabla.user_data);
  optional("sqlite3_value_type", tabla.value_type);
  optional("sqlite3_value_bytes", tabla.value_bytes);
  optional("sqlite3_value_text", tabla.value_text);
  optional("sqlite3_value_blob", tabla.value_blob);
  optional("sqlite3_result_int64", tabla.result_int64);
  optional("sqlite3_result_text", tabla.result_text);
  optional("sqlite3_result_blob", tabla.result_blob);
  optional("sqlite3_result_value", tabla.result_value);
  optional("sqlite3_result_error", tabla.result_error);
  optional("sqlite3_result_error_code", tabla.result_error_code);
  optional("sqlite3_result_error_toobig", tabla.result_error_toobig);
  optional("sqlite3_result_error_nomem", tabla.result_error_nomem);
  return true;
}

std::string NoEncontrada(const std::vector<std::string>& candidatos) {
  std::vector<std::string> nombres;
  for (const std::string& candidato : candidatos) {
    const size_t corte = candidato.find_last_of("/\\");
    std::string nombre = corte == std::string::npos ? candidato : candidato.substr(corte + 1);
    if (std::find(nombres.begin(), nombres.end(), nombre) == nombres.end()) {
      nombres.push_back(std::move(nombre));
    }
  }
  if (nombres.empty()) return "No se encontró la biblioteca SQLite";
  std::string texto = "No se encontró " + nombres[0];
  for (size_t i = 1; i < nombres.size(); ++i) {
    texto += (i + 1 == nombres.size() ? " ni " : ", ") + nombres[i];
  }
  return texto;
}

bool LoadFromCandidates(const std::vector<std::string>& candidatos, void*& biblioteca,
                        TSqliteApi& tabla, std::string& mensaje, std::string& estado) {
  biblioteca = nullptr;
  for (size_t i = 0; i < candidatos.size(); ++i) {
    const std::string& candidato = candidatos[i];
    // Only the copy beside the program is a path; the rest go to the
    // system loader's own search.
    if (i == 0 && !FileExists(candidato)) continue;
    void* h = plataforma::CargarBiblioteca(candidato);
    if (h == nullptr) continue;
    TSqliteApi candidata{};
    std::string error;
    auto buscar = [h](const char* nombre) { return plataforma::BuscarSimbolo(h, nombre); };
    if (!ResolveEntryPoints(buscar, candidata, error)) {
      plataforma::LiberarBiblioteca(h);
      estado = error;
      continue;
    }
    tabla = candidata;
    biblioteca = h;
    mensaje = candidato;
    return true;
  }
  estado = NoEncontrada(candidatos);
  mensaje = estado;
  return false;
}

}  // namespace sqlite_internal

bool LoadSqlite(std::string& mensaje) {
  if (library.load(std::memory_order_acquire) != nullptr) {
    mensaje = status;  // no longer written once the library is published
    return true;
  }
  std::scoped_lock cerrojo(loadMutex);
  if (library.load(std::memory_order_relaxed) != nullptr) {
    mensaje = status;
    return true;
  }
  void* h = nullptr;
  const bool cargada =
      sqlite_internal::LoadFromCandidates(plataforma::CandidatosSqlite(), h, api, mensaje, status);
  if (cargada) {
    // Only possible before the library initialises itself on the first
    // open; when something in the process already did, SQLite answers
    // SQLITE_MISUSE and the statistics simply stay on.
    if (api.config != nullptr) api.config(SQLITE_CONFIG_MEMSTATUS_, 0);
    library.store(h, std::memory_order_release);
  }
  return cargada;
}

const TSqliteApi& Sqlite() { return api; }

std::string SqliteVersion() {
  if (library.load(std::memory_order_acquire) == nullptr) return std::string();
  const char* version = api.libversion();
  return version != nullptr ? std::string(version) : std::string();
}

}  // namespace orvan
