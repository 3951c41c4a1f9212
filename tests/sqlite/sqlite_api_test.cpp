#include "sqlite/sqlite_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

const char* const kRequeridas[22] = {
    "sqlite3_open_v2",      "sqlite3_close_v2",
    "sqlite3_errmsg",       "sqlite3_prepare_v2",
    "sqlite3_finalize",     "sqlite3_bind_parameter_index",
    "sqlite3_bind_null",    "sqlite3_bind_int64",
    "sqlite3_bind_double",  "sqlite3_bind_text",
    "sqlite3_step",         "sqlite3_column_count",
    "sqlite3_column_name",  "sqlite3_column_type",
    "sqlite3_column_int64", "sqlite3_column_double",
    "sqlite3_column_text",  "sqlite3_column_bytes",
    "sqlite3_changes",      "sqlite3_last_insert_rowid",
    "sqlite3_busy_timeout", "sqlite3_libversion",
};

// The system's own SQLite, opened independently of the process-wide state.
class SistemaSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    biblioteca_ = plataforma::CargarBiblioteca("libsqlite3.so.0");
    if (biblioteca_ == nullptr) GTEST_SKIP() << "libsqlite3.so.0 not installed";
  }
  void TearDown() override { plataforma::LiberarBiblioteca(biblioteca_); }

  // Looks names up in the real library, hiding those in `ocultas`; records
  // every name asked for.
  std::function<void*(const char*)> Buscador(std::vector<std::string> ocultas) {
    return [this, ocultas](const char* nombre) -> void* {
      pedidas_.emplace_back(nombre);
      for (const std::string& o : ocultas) {
        if (o == nombre) return nullptr;
      }
      return plataforma::BuscarSimbolo(biblioteca_, nombre);
    };
  }

  void* biblioteca_ = nullptr;
  std::vector<std::string> pedidas_;
};

TEST_F(SistemaSqlite, ResolvesRequiredNamesInTableOrderThenOptionalOnes) {
  TSqliteApi api{};
  std::string mensaje;
  ASSERT_TRUE(sqlite_internal::ResolveEntryPoints(Buscador({}), api, mensaje));
  ASSERT_GE(pedidas_.size(), 22u);
  EXPECT_EQ(std::vector<std::string>(pedidas_.begin(), pedidas_.begin() + 22),
            std::vector<std::string>(std::begin(kRequeridas), std::end(kRequeridas)));
  EXPECT_NE(api.backup_init, nullptr);
  EXPECT_NE(api.backup_step, nullptr);
  EXPECT_NE(api.backup_finish, nullptr);
  EXPECT_NE(api.set_authorizer, nullptr);
  EXPECT_NE(api.db_config, nullptr);
  EXPECT_NE(api.create_function_v2, nullptr);
  EXPECT_NE(api.result_error_toobig, nullptr);
  EXPECT_STRNE(api.libversion(), "");
}

TEST_F(SistemaSqlite, EachRequiredNameIsRequired) {
  for (const char* nombre : kRequeridas) {
    TSqliteApi api{};
    std::string mensaje;
    EXPECT_FALSE(sqlite_internal::ResolveEntryPoints(Buscador({nombre}), api, mensaje));
    EXPECT_EQ(mensaje, std::string("La biblioteca SQLite no exporta ") + nombre);
  }
}

TEST_F(SistemaSqlite, FirstMissingNameIsTheOneReported) {
  TSqliteApi api{};
  std::string mensaje;
  EXPECT_FALSE(sqlite_internal::ResolveEntryPoints(
      Buscador({"sqlite3_libversion", "sqlite3_last_insert_rowid"}), api, mensaje));
  EXPECT_EQ(mensaje, "La biblioteca SQLite no exporta sqlite3_last_insert_rowid");
  EXPECT_EQ(pedidas_.back(), "sqlite3_last_insert_rowid");  // resolution stopped there
}

TEST_F(SistemaSqlite, MissingOptionalEntryPointsAreAccepted) {
  TSqliteApi api{};
  std::string mensaje;
  ASSERT_TRUE(sqlite_internal::ResolveEntryPoints(
      Buscador({"sqlite3_backup_init", "sqlite3_backup_step", "sqlite3_errstr",
                "sqlite3_set_authorizer", "sqlite3_db_config", "sqlite3_create_function_v2",
                "sqlite3_set_last_insert_rowid"}),
      api, mensaje));
  EXPECT_EQ(api.backup_init, nullptr);
  EXPECT_EQ(api.backup_step, nullptr);
  EXPECT_EQ(api.errstr, nullptr);
  EXPECT_EQ(api.set_authorizer, nullptr);
  EXPECT_EQ(api.db_config, nullptr);
  EXPECT_EQ(api.create_function_v2, nullptr);
  EXPECT_EQ(api.set_last_insert_rowid, nullptr);
  EXPECT_NE(api.value_text, nullptr);
  EXPECT_NE(api.backup_finish, nullptr);
  EXPECT_NE(api.last_insert_rowid, nullptr);
}

// Full path of the loaded system library, read from the process's mappings.
std::string RutaReal(const char* fragmento) {
  std::ifstream mapas("/proc/self/maps");
  std::string linea;
  while (std::getline(mapas, linea)) {
    const size_t barra = linea.find('/');
    if (barra != std::string::npos && linea.find(fragmento, barra) != std::string::npos) {
      return linea.substr(barra);
    }
  }
  return std::string();
}

TEST_F(SistemaSqlite, CandidatesAreTriedInOrder) {
  const std::string real = RutaReal("libsqlite3");
  ASSERT_FALSE(real.empty());
  TempDir dir("sqlite_api");
  const std::string copia = dir.file("libsqlite3.so");
  std::filesystem::copy_file(real, copia);

  struct Caso {
    const char* nombre;
    std::vector<std::string> candidatos;
    bool carga;
    std::string mensaje;
    std::string estado;
  };
  const std::string ausente = dir.file("falta/libsqlite3.so");
  const Caso casos[] = {
      {"copy beside the program wins", {copia, "libsqlite3.so.0"}, true, copia, ""},
      {"library lacking names is passed over",
       {ausente, "libc.so.6", "libsqlite3.so.0"},
       true,
       "libsqlite3.so.0",
       "La biblioteca SQLite no exporta sqlite3_open_v2"},
      {"nothing usable",
       {ausente, "libc.so.6", "no-such-lib.so"},
       false,
       "No se encontró libsqlite3.so, libc.so.6 ni no-such-lib.so",
       "No se encontró libsqlite3.so, libc.so.6 ni no-such-lib.so"},
      // A bare first candidate is a file check, never a loader search.
      {"first candidate needs the file",
       {"libsqlite3.so.0"},
       false,
       "No se encontró libsqlite3.so.0",
       "No se encontró libsqlite3.so.0"},
  };
  for (const Caso& c : casos) {
    void* biblioteca = nullptr;
    TSqliteApi api{};
    std::string mensaje, estado;
    EXPECT_EQ(sqlite_internal::LoadFromCandidates(c.candidatos, biblioteca, api, mensaje, estado),
              c.carga)
        << c.nombre;
    EXPECT_EQ(mensaje, c.mensaje) << c.nombre;
    EXPECT_EQ(estado, c.estado) << c.nombre;
    EXPECT_EQ(biblioteca != nullptr, c.carga) << c.nombre;
    if (biblioteca != nullptr) {
      EXPECT_STRNE(api.libversion(), "") << c.nombre;
      plataforma::LiberarBiblioteca(biblioteca);
    }
  }
}

// The message names the files looked for, each once: the Windows text is
// the one users of that system have always seen.
TEST(NoEncontrada, NamesEachFileLookedForOnce) {
  const struct {
    std::vector<std::string> candidatos;
    const char* mensaje;
  } casos[] = {
      {{"C:\\Program Files\\Orvan\\sqlite3.dll", "winsqlite3.dll", "sqlite3.dll"},
       "No se encontró sqlite3.dll ni winsqlite3.dll"},
      {{"/opt/orvan/libsqlite3.so", "libsqlite3.so.0", "libsqlite3.so"},
       "No se encontró libsqlite3.so ni libsqlite3.so.0"},
      {{"/a/uno.so", "dos.so", "tres.so", "dos.so"}, "No se encontró uno.so, dos.so ni tres.so"},
      {{"solo.so"}, "No se encontró solo.so"},
      {{}, "No se encontró la biblioteca SQLite"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(sqlite_internal::NoEncontrada(c.candidatos), c.mensaje) << c.mensaje;
  }
}

// The platform's own list gives its system's text: a reordered or renamed
// candidate would change what users read.
TEST(NoEncontrada, PlatformCandidatesGiveTheirSystemsText) {
  const std::vector<std::string> candidatos = plataforma::CandidatosSqlite();
  ASSERT_EQ(candidatos.size(), 3u);
  const bool windows = candidatos[1] == "winsqlite3.dll";
  EXPECT_EQ(sqlite_internal::NoEncontrada(candidatos),
            windows ? "No se encontró sqlite3.dll ni winsqlite3.dll"
                    : "No se encontró libsqlite3.so ni libsqlite3.so.0");
}

// The process-wide loader, checked in a fresh process so that no earlier
// test has loaded the library already.
TEST(LoadSqlite, VersionIsEmptyBeforeLoadAndSetAfter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!SqliteVersion().empty()) std::exit(1);
        std::string mensaje;
        if (!LoadSqlite(mensaje)) std::exit(2);
        if (SqliteVersion().rfind("3.", 0) != 0) std::exit(3);
        if (SqliteVersion() != Sqlite().libversion()) std::exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Memory statistics serialise every allocation of every connection behind
// one global mutex; the loader switches them off before the first open. With
// them off SQLite's own counter of memory in use stays at zero.
TEST(LoadSqlite, MemoryStatisticsAreOffBeforeTheFirstOpen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string cargada;
        if (!LoadSqlite(cargada)) std::exit(2);
        const TSqliteApi& api = Sqlite();
        sqlite3* db = nullptr;
        if (api.open_v2(":memory:", &db, SQLITE_OPEN_FLAGS_, nullptr) != SQLITE_OK_) std::exit(3);
        sqlite3_stmt* st = nullptr;
        const char* sql = "CREATE TABLE t(a); INSERT INTO t VALUES (zeroblob(100000));";
        if (api.prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK_) std::exit(4);
        api.step(st);
        api.finalize(st);
        void* biblioteca = plataforma::CargarBiblioteca(cargada);
        using TUsada = int64_t (*)();
        auto usada =
            reinterpret_cast<TUsada>(plataforma::BuscarSimbolo(biblioteca, "sqlite3_memory_used"));
        if (usada == nullptr) std::exit(5);
        const int64_t bytes = usada();
        api.close_v2(db);
        std::exit(bytes == 0 ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LoadSqlite, ConcurrentFirstLoadsAgree) {
  std::vector<std::thread> hilos;
  std::vector<int> cargadas(4, 0);
  std::vector<std::string> versiones(4);
  for (size_t i = 0; i < 4; ++i) {
    hilos.emplace_back([&, i] {
      std::string mensaje;
      cargadas[i] = LoadSqlite(mensaje) ? 1 : 0;
      versiones[i] = SqliteVersion();
    });
  }
  for (std::thread& h : hilos) h.join();
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cargadas[i], 1);
    EXPECT_EQ(versiones[i], versiones[0]);
  }
  EXPECT_FALSE(versiones[0].empty());
  std::string otra;
  EXPECT_TRUE(LoadSqlite(otra));  // already loaded: at once
}

}  // namespace

}  // namespace orvan
