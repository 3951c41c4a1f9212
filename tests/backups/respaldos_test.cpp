// Daily backups and retention, on real files: archives are opened with
// Python's zipfile, an implementation we did not write.
#include "backups/respaldos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "foundation/config.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "sqlite/db.h"
#include "support/entorno.h"
#include "support/respaldo_prueba.h"
#include "support/temp_dir.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

std::string Consulta(const std::string& ruta, const std::string& sql) {
  TDB db(ruta);
  TStmt stmt = db.Prepare(sql);
  return stmt.Step() == SQLITE_ROW_ ? stmt.ColumnText(0) : std::string();
}

void CrearBase(const std::string& ruta, int filas) {
  TDB db(ruta);
  db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL)");
  db.Exec("BEGIN");
  for (int i = 1; i <= filas; ++i) {
    db.Exec("INSERT INTO t(v) VALUES ('fila " + std::to_string(i) + " con algo de texto')");
  }
  db.Exec("COMMIT");
}

void Envejecer(const std::string& ruta, std::chrono::minutes edad) {
  ASSERT_TRUE(entorno::FijarHoraModificacion(ruta, std::chrono::system_clock::now() - edad)) << ruta;
}

constexpr std::chrono::minutes kDias(int n) { return std::chrono::minutes(n * 24 * 60); }

// Lists the archive, tests every entry's CRC and extracts it into `destino`.
std::string LeerZip(const TempDir& dir, const std::string& zip, const std::string& destino) {
  const std::string script = dir.file("leer_zip.py");
  std::ofstream(script) << "import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "print('entradas=' + '|'.join(z.namelist()))\n"
                           "print('defectuosa=' + str(z.testzip()))\n"
                           "z.extractall(sys.argv[2])\n";
  return entorno::Ejecutar(entorno::Python() + " " + entorno::Citar(script) + " " +
                          entorno::Citar(zip) + " " + entorno::Citar(destino) + " 2>&1");
}

int Contar(const std::string& texto, const std::string& trozo) {
  int n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

class RespaldoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(entorno::UsarZonaHoraria("Europe/Madrid"));
    CrearBase(base_, 300);
    TomarLogPendiente();
  }

  TEntornoRespaldo Entorno() const { return EntornoRespaldo(base_, carpeta_); }

  // Checks that `zip` holds exactly `entrada`, a sound copy of the database.
  // Marks the test skipped (its other checks still run) without Python.
  void ComprobarArchivo(const std::string& zip, const std::string& entrada, int filas) {
    ASSERT_TRUE(fs::exists(zip)) << zip;
    if (entorno::Python().empty()) GTEST_SKIP() << "python3 is not available to open the archive";
    const std::string destino = dir_.file("extraido");
    fs::remove_all(destino);
    const std::string salida = LeerZip(dir_, zip, destino);
    EXPECT_NE(salida.find("entradas=" + entrada + "\n"), std::string::npos) << salida;
    EXPECT_NE(salida.find("defectuosa=None\n"), std::string::npos) << salida;
    const std::string copia = destino + "/" + entrada;
    EXPECT_EQ(Consulta(copia, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Consulta(copia, "SELECT count(*) FROM t"), std::to_string(filas));
  }

  std::vector<std::string> Archivos() const {
    std::vector<std::string> nombres;
    for (const auto& e : fs::directory_iterator(carpeta_)) nombres.push_back(plataforma::TextoRuta(e.path().filename()));
    std::sort(nombres.begin(), nombres.end());
    return nombres;
  }

  TempDir dir_{"respaldos"};
  std::string base_ = dir_.file("kardex.db");
  std::string carpeta_ = dir_.file("backs");
};

TEST_F(RespaldoTest, DailyBackupIsAZipWithOneSoundCopyAndALogLine) {
  RespaldoDiario(Entorno(), "");

  const std::string zip = carpeta_ + "/kardex_2025-03-07.zip";
  ASSERT_TRUE(fs::exists(zip));
  EXPECT_EQ(Archivos(), std::vector<std::string>{"kardex_2025-03-07.zip"});  // no temporary left
  ComprobarArchivo(zip, "kardex_2025-03-07.db", 300);

  const std::string log = TomarLogPendiente();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      log, m, std::regex(R"(\] Respaldo creado: kardex_2025-03-07\.zip \((\d+) KB, base (\d+) KB\)\r\n)")))
      << log;
  EXPECT_EQ(std::stoull(m[1]), fs::file_size(zip) / 1024);
  EXPECT_EQ(std::stoull(m[2]), fs::file_size(base_) / 1024);
  EXPECT_LT(fs::file_size(zip), fs::file_size(base_));  // compressed
}

TEST_F(RespaldoTest, SecondCallOfTheDayMakesNoCopyButStillCleansUp) {
  RespaldoDiario(Entorno(), "");
  TDB(base_).Exec("INSERT INTO t(v) VALUES ('nueva')");
  const std::string viejo = carpeta_ + "/viejo.zip";
  std::ofstream(viejo) << "x";
  Envejecer(viejo, kDias(11));
  TomarLogPendiente();

  RespaldoDiario(Entorno(), "");

  EXPECT_FALSE(fs::exists(viejo));
  EXPECT_EQ(TomarLogPendiente(), "");
  ComprobarArchivo(carpeta_ + "/kardex_2025-03-07.zip", "kardex_2025-03-07.db", 300);
}

TEST_F(RespaldoTest, SuffixMakesANewArchiveEvenWhenTodaysExists) {
  RespaldoDiario(Entorno(), "");
  TDB(base_).Exec("INSERT INTO t(v) VALUES ('nueva')");

  RespaldoDiario(Entorno(), "-Restore_2025-03-07_142233");

  const std::string nombre = "kardex_2025-03-07_142233--Restore_2025-03-07_142233";
  EXPECT_EQ(Archivos(), (std::vector<std::string>{"kardex_2025-03-07.zip", nombre + ".zip"}));
  ComprobarArchivo(carpeta_ + "/" + nombre + ".zip", nombre + ".db", 301);
}

TEST_F(RespaldoTest, DisabledOrMissingDatabaseDoesNothingAtAll) {
  struct Caso {
    bool activo;
    bool borrarBase;
  };
  for (const Caso& c : {Caso{false, false}, Caso{true, true}}) {
    SCOPED_TRACE(c.activo ? "database missing" : "backups disabled");
    fs::create_directories(carpeta_);
    const std::string viejo = carpeta_ + "/viejo.zip";
    std::ofstream(viejo) << "x";
    Envejecer(viejo, kDias(11));
    if (c.borrarBase) fs::remove(base_);
    TEntornoRespaldo e = Entorno();
    e.BackupsActivo = c.activo;

    RespaldoDiario(e, "");
    RespaldoDiario(e, "-Restore_2025-03-07_142233");

    EXPECT_EQ(Archivos(), std::vector<std::string>{"viejo.zip"});
    EXPECT_EQ(TomarLogPendiente(), "");
  }
}

TEST_F(RespaldoTest, RetentionGoesByAgeAndPattern) {
  struct Caso {
    const char* nombre;
    int minutos;
    bool carpeta;
    bool queda;
  };
  const Caso casos[] = {
      {"old.zip", 11 * 24 * 60, false, false},
      {"x.db", 11 * 24 * 60, false, false},
      {"VIEJO.ZIP", 11 * 24 * 60, false, false},
      {"reciente.zip", 9 * 24 * 60, false, true},
      {"reciente.db", 9 * 24 * 60, false, true},
      {".tmp_kardex_2025-01-01.db", 2 * 60, false, false},
      {".tmp_otro", 2 * 60, false, false},
      {".tmp_joven.db", 30, false, true},
      {"notas.txt", 30 * 24 * 60, false, true},
      {"kardex.db-wal", 30 * 24 * 60, false, true},
      {"carpeta.zip", 30 * 24 * 60, true, true},
      {".tmp_carpeta", 30 * 24 * 60, true, true},
  };
  fs::create_directories(carpeta_);
  for (const Caso& c : casos) {
    const std::string ruta = carpeta_ + "/" + c.nombre;
    if (c.carpeta) {
      fs::create_directory(ruta);
    } else {
      std::ofstream(ruta) << "x";
    }
    Envejecer(ruta, std::chrono::minutes(c.minutos));
  }

  LimpiarRespaldos(carpeta_);

  for (const Caso& c : casos) {
    EXPECT_EQ(fs::exists(carpeta_ + "/" + c.nombre), c.queda) << c.nombre;
  }
}

TEST_F(RespaldoTest, BackupsBesideTheDatabaseNeverDeleteTheLiveFile) {
  Envejecer(base_, kDias(30));
  const std::string otra = dir_.file("otra.db");
  std::ofstream(otra) << "x";
  Envejecer(otra, kDias(30));
  TEntornoRespaldo e = Entorno();
  e.CarpetaBackups = dir_.path();

  RespaldoDiario(e, "");

  EXPECT_TRUE(fs::exists(base_));
  EXPECT_FALSE(fs::exists(otra));
  EXPECT_TRUE(fs::exists(dir_.file("kardex_2025-03-07.zip")));
}

TEST_F(RespaldoTest, FreeSpaceDecidesWhetherTheCopyIsMade) {
  struct Caso {
    std::optional<uint64_t> libre;
    bool copia;
  };
  const Caso casos[] = {
      {uint64_t{1} << 30, true},  // plenty
      {std::nullopt, true},       // unknown: try anyway
      {0, true},                  // reported as zero: treated as unknown
      {1024, false},              // far too little
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.libre ? std::to_string(*c.libre) : "unknown");
    fs::remove_all(carpeta_);
    TEntornoRespaldo e = Entorno();
    std::string preguntada;
    e.EspacioLibre = [&](const std::string& carpeta) {
      preguntada = carpeta;
      return c.libre;
    };
    RespaldoDiario(e, "");
    EXPECT_EQ(preguntada, carpeta_);
    EXPECT_EQ(fs::exists(carpeta_ + "/kardex_2025-03-07.zip"), c.copia);
    const std::string log = TomarLogPendiente();
    EXPECT_EQ(Contar(log, "] No hay espacio suficiente para el respaldo (libre: 0 MB, necesario: 0 MB). Se omite.\r\n"),
              c.copia ? 0 : 1)
        << log;
  }
}

TEST_F(RespaldoTest, ShortfallMessageShowsWholeMegabytes) {
  fs::resize_file(base_, uint64_t{60} << 20);  // only the size is looked at before skipping
  TEntornoRespaldo e = Entorno();
  e.EspacioLibre = [](const std::string&) { return std::optional<uint64_t>(uint64_t{100} << 20); };

  RespaldoDiario(e, "");

  EXPECT_EQ(Archivos(), std::vector<std::string>{});
  const std::string log = TomarLogPendiente();
  EXPECT_NE(log.find("] No hay espacio suficiente para el respaldo (libre: 100 MB, necesario: 120 MB). "
                     "Se omite.\r\n"),
            std::string::npos)
      << log;
}

TEST_F(RespaldoTest, ApostrophesInBothPathsAreCopiedFaithfully) {
  EXPECT_EQ(SentenciaVacuumInto("/a/o'brien/''x.db"), "VACUUM INTO '/a/o''brien/''''x.db'");

  const std::string carpetaBase = dir_.file("d'Artagnan");
  fs::create_directories(carpetaBase);
  const std::string base = carpetaBase + "/kar'dex.db";
  CrearBase(base, 7);
  TEntornoRespaldo e = Entorno();
  e.RutaBase = base;
  e.CarpetaBackups = dir_.file("copias 'de' seguridad");

  RespaldoDiario(e, "");

  ComprobarArchivo(e.CarpetaBackups + "/kardex_2025-03-07.zip", "kardex_2025-03-07.db", 7);
}

TEST_F(RespaldoTest, ConcurrentFirstCallsMakeOneCopy) {
  std::atomic<int> copias{0};
  TEntornoRespaldo e = Entorno();
  e.EspacioLibre = [&](const std::string&) {
    copias.fetch_add(1);  // asked once per copy actually attempted
    return std::optional<uint64_t>();
  };
  std::atomic<bool> salida{false};
  std::vector<std::thread> hilos;
  for (int i = 0; i < 4; ++i) {
    hilos.emplace_back([&] {
      while (!salida.load()) std::this_thread::yield();
      RespaldoDiario(e, "");
    });
  }
  salida = true;
  for (auto& h : hilos) h.join();

  EXPECT_EQ(copias.load(), 1);
  const std::string log = TomarLogPendiente();
  EXPECT_EQ(Contar(log, "Respaldo creado: "), 1) << log;
  EXPECT_EQ(Contar(log, "No se pudo"), 0) << log;
  EXPECT_EQ(Archivos(), std::vector<std::string>{"kardex_2025-03-07.zip"});
}

TEST_F(RespaldoTest, FailedCopyIsLoggedAndLeavesNoFiles) {
  fs::remove(base_);
  std::ofstream(base_, std::ios::binary) << std::string(8192, 'z');

  RespaldoDiario(Entorno(), "");

  EXPECT_EQ(Archivos(), std::vector<std::string>{});
  const std::string log = TomarLogPendiente();
  EXPECT_NE(log.find("] No se pudo crear el respaldo: file is not a database\r\n"), std::string::npos)
      << log;
}

}  // namespace

}  // namespace orvan
