// Whole-database download and restore on real files, with other connections
// and another process (Python's sqlite3) using the database meanwhile.
#include "backups/transferencia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/sha256_base64.h"
#include "sqlite/db.h"
#include "support/base_prueba.h"
#include "support/entorno.h"
#include "support/respaldo_prueba.h"
#include "support/temp_dir.h"

namespace orvan {

namespace fs = std::filesystem;
namespace {

// Another process writing to the database in a loop, each transaction
// keeping a(v) and b.total in step, until the object goes away (or a minute
// has passed, so a failed test never leaves it running).
class Escritor {
 public:
  Escritor(const TempDir& dir, const std::string& base) : parada_(dir.file("parar")) {
    const std::string script = dir.file("escritor.py");
    std::ofstream(script)
        << "import os, sqlite3, sys, time\n"
           "c = sqlite3.connect(sys.argv[1], timeout=10, isolation_level=None)\n"
           "fin = time.time() + 60\n"
           "n = 0\n"
           "while not os.path.exists(sys.argv[2]) and time.time() < fin:\n"
           "    v = n % 7 + 1\n"
           "    try:\n"
           "        c.execute('BEGIN IMMEDIATE')\n"
           "        c.execute('INSERT INTO a(v, relleno) VALUES (?, hex(randomblob(40)))', (v,))\n"
           "        c.execute('UPDATE b SET total = total + ?', (v,))\n"
           "        c.execute('COMMIT')\n"
           "        n += 1\n"
           "        time.sleep(0.01)  # a breath, or readers of a rollback journal starve\n"
           "    except sqlite3.DatabaseError:\n"
           "        try:\n"
           "            c.execute('ROLLBACK')\n"
           "        except sqlite3.DatabaseError:\n"
           "            pass\n"
           "print('escritas', n)\n";
    fs::remove(parada_);
    const long inicial = Filas(base);
    proceso_ = popen((entorno::Python() + " " + entorno::Citar(script) + " " +
                      entorno::Citar(base) + " " + entorno::Citar(parada_))
                         .c_str(),
                     "r");
    // Wait (bounded) until it has committed something.
    for (int i = 0; i < 200 && Filas(base) == inicial; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Escritor() { Parar(); }

  // Stops the writer and returns how many transactions it committed.
  long Parar() {
    if (proceso_ == nullptr) return escritas_;
    std::ofstream(parada_) << "x";
    char buf[128] = {};
    while (std::fgets(buf, sizeof buf, proceso_) != nullptr) {
      std::sscanf(buf, "escritas %ld", &escritas_);
    }
    pclose(proceso_);
    proceso_ = nullptr;
    return escritas_;
  }

  static long Filas(const std::string& base) {
    return std::stol(Consulta(base, "SELECT count(*) FROM a"));
  }

 private:
  std::string parada_;
  std::FILE* proceso_ = nullptr;
  long escritas_ = 0;
};

class TransferenciaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(entorno::UsarZonaHoraria("Europe/Madrid"));
    TomarLogPendiente();
  }

  TEntornoRespaldo Entorno() const { return EntornoRespaldo(base_, carpeta_); }

  TResultadoTransferencia Descargar(const TEntornoRespaldo& e) { return SendDatabaseCopy(e); }

  TResultadoTransferencia Restaurar(const json& cuerpo, const TEntornoRespaldo& e) {
    return RestoreDatabase(e, cerrojoBase_, cuerpo);
  }

  static json CuerpoCon(const std::string& archivo) {
    return json{{"action", "restore"}, {"database_base64", Base64Encode(LeerArchivo(archivo))}};
  }

  // True while a restore's temporary file (kardex.db.nuevo-<random>, or any
  // journal of it) is left beside the database.
  bool QuedaTemporal() const {
    for (const std::string& n : Archivos(dir_.path())) {
      if (n.rfind("kardex.db.nuevo", 0) == 0) return true;
    }
    return false;
  }

  // The archive the restore's safety backup must have made.
  std::string RespaldoPrevio() const {
    return carpeta_ + "/kardex_2025-03-07_142233--Restore_2025-03-07_142233.zip";
  }

  // Extracts the only entry of a backup archive with Python and returns its path.
  std::string Extraer(const std::string& zip) {
    const std::string destino = dir_.file("extraido");
    fs::remove_all(destino);
    const std::string script = dir_.file("extraer.py");
    std::ofstream(script) << "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "z.extractall(sys.argv[2])\n"
                             "print(z.namelist()[0])\n";
    const std::string salida =
        entorno::Ejecutar(entorno::Python() + " " + entorno::Citar(script) + " " +
                          entorno::Citar(zip) + " " + entorno::Citar(destino) + " 2>&1");
    return destino + "/" + salida.substr(0, salida.find('\n'));
  }

  // Checks that the safety backup holds `antes`; marks the test skipped (its
  // other checks still run) without Python to open it.
  void ComprobarRespaldoPrevio(const std::string& antes) {
    ASSERT_TRUE(fs::exists(RespaldoPrevio())) << RespaldoPrevio();
    if (entorno::Python().empty()) GTEST_SKIP() << "python3 is not available to open the archive";
    EXPECT_EQ(Contenido(Extraer(RespaldoPrevio())), antes);
  }

  TempDir dir_{"transferencia"};
  std::string base_ = dir_.file("kardex.db");
  std::string carpeta_ = dir_.file("backs");
  std::mutex cerrojoBase_;
};

// ---- download ----

TEST_F(TransferenciaTest, DownloadOfAMissingDatabaseAnswers404) {
  const TResultadoTransferencia r = Descargar(Entorno());
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.cuerpo, "{\"error\":\"Archivo de base de datos no encontrado\"}");
  EXPECT_TRUE(r.archivo.empty());
}

TEST_F(TransferenciaTest, DownloadIsATemporarySnapshotWithTheNameToSaveItUnder) {
  CrearBase(base_, "wal", 500);
  const std::string antes = Contenido(base_);

  const TResultadoTransferencia r = Descargar(Entorno());
  const TResultadoTransferencia otra = Descargar(Entorno());

  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.nombre, "kardex_backup_2025-03-07_142233.db");
  EXPECT_TRUE(r.cuerpo.empty());

  // Unique per request, in the backup folder, named for the retention sweep.
  EXPECT_NE(r.archivo, otra.archivo);
  for (const TResultadoTransferencia* x : {&r, &otra}) {
    const fs::path p(x->archivo);
    EXPECT_EQ(p.parent_path(), fs::path(carpeta_));
    EXPECT_EQ(p.filename().string().rfind(".tmp_", 0), 0u) << p;
  }
  EXPECT_EQ(Contenido(r.archivo), antes);
  ComprobarCoherente(r.archivo);
}

TEST_F(TransferenciaTest, DownloadWhileAnotherProcessWritesIsAlwaysSound) {
  if (entorno::Python().empty())
    GTEST_SKIP() << "python3 is not available to write from another process";
  for (const char* modo : {"wal", "delete"}) {
    SCOPED_TRACE(modo);
    fs::remove_all(carpeta_);
    for (const char* lado : {"", "-wal", "-shm", "-journal"}) fs::remove(base_ + lado);
    CrearBase(base_, modo, 2000);
    Escritor escritor(dir_, base_);

    std::vector<long> filas;
    for (int i = 0; i < 20; ++i) {
      const TResultadoTransferencia r = Descargar(Entorno());
      ASSERT_EQ(r.status, 200) << r.cuerpo;
      ComprobarCoherente(r.archivo);
      filas.push_back(std::stol(Consulta(r.archivo, "SELECT count(*) FROM a")));
      fs::remove(r.archivo);
      for (const char* lado : {"-wal", "-shm"}) fs::remove(r.archivo + lado);
    }
    EXPECT_GT(escritor.Parar(), 0);
    EXPECT_TRUE(std::is_sorted(filas.begin(), filas.end()));
    EXPECT_LT(filas.front(), filas.back());  // the writer really ran meanwhile
    EXPECT_EQ(Archivos(carpeta_), std::vector<std::string>{});
  }
}

TEST_F(TransferenciaTest, DownloadFailuresAnswer500AndLeaveNoTemporary) {
  struct Caso {
    const char* nombre;
    bool basura;
    std::optional<uint64_t> libre;
    const char* error;
  };
  const Caso casos[] = {
      {"no room", false, 1024,
       "{\"error\":\"No hay espacio suficiente para la copia de la base de datos"},
      {"not a database", true, std::nullopt, "{\"error\":\"file is not a database\"}"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    fs::remove(base_);
    if (c.basura) {
      std::ofstream(base_, std::ios::binary) << std::string(8192, 'z');
    } else {
      CrearBase(base_, "delete", 200);
    }
    TEntornoRespaldo e = Entorno();
    e.EspacioLibre = [&](const std::string&) { return c.libre; };

    const TResultadoTransferencia r = Descargar(e);

    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.cuerpo.rfind(c.error, 0), 0u) << r.cuerpo;
    EXPECT_TRUE(r.archivo.empty());
    EXPECT_EQ(Archivos(carpeta_), std::vector<std::string>{});
  }
}

TEST_F(TransferenciaTest, UnreadableDatabaseAnswers403) {
  CrearBase(base_, "delete", 10);
  fs::permissions(base_, fs::perms::none);
  if (std::FILE* f = std::fopen(base_.c_str(), "rb")) {
    std::fclose(f);
    fs::permissions(base_, fs::perms::owner_read | fs::perms::owner_write);
    GTEST_SKIP() << "permissions do not apply to this user";
  }
  const TResultadoTransferencia r = Descargar(Entorno());
  fs::permissions(base_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.cuerpo, "{\"error\":\"Permission denied\"}");
}

// ---- restore: refusals ----

TEST_F(TransferenciaTest, RestoreInputChecksRefuseAndTouchNothing) {
  CrearBase(base_, "wal", 50);
  const std::string antes = Contenido(base_);
  struct Caso {
    const char* nombre;
    json cuerpo;
    int status;
    std::string respuesta;  // exact, or a prefix when `prefijo`
    bool prefijo;
  };
  const std::string noSqlite =
      "{\"success\":false,\"error\":\"El archivo no es una base de datos SQLite\"}";
  const Caso casos[] = {
      {"missing", json{{"action", "restore"}}, 400,
       "{\"error\":\"No se recibió el archivo en base64\"}", false},
      {"null", json{{"database_base64", nullptr}}, 400,
       "{\"error\":\"No se recibió el archivo en base64\"}", false},
      {"array", json{{"database_base64", json::array({1})}}, 200, "{\"success\":false,\"error\":\"",
       true},
      {"empty", json{{"database_base64", ""}}, 200,
       "{\"success\":false,\"error\":\"El archivo recibido está vacío\"}", false},
      {"only 15 header bytes", json{{"database_base64", Base64Encode("SQLite format 3")}}, 200,
       noSqlite, false},
      {"other file",
       json{{"database_base64", Base64Encode("PK\x03\x04 this is a zip, not sqlite")}}, 200,
       noSqlite, false},
      {"a number", json{{"database_base64", 12345}}, 200, noSqlite, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const TResultadoTransferencia r = Restaurar(c.cuerpo, Entorno());
    EXPECT_EQ(r.status, c.status);
    if (c.prefijo) {
      EXPECT_EQ(r.cuerpo.rfind(c.respuesta, 0), 0u) << r.cuerpo;
      EXPECT_GT(r.cuerpo.size(), c.respuesta.size() + 2) << "message missing";
    } else {
      EXPECT_EQ(r.cuerpo, c.respuesta);
    }
  }
  EXPECT_EQ(Contenido(base_), antes);
  EXPECT_FALSE(fs::exists(carpeta_));  // no safety backup for refused input
  EXPECT_FALSE(QuedaTemporal());
  EXPECT_EQ(TomarLogPendiente(), "");
}

TEST_F(TransferenciaTest, RestoreRefusesAFileThatFailsTheCheckAfterTheSafetyBackup) {
  CrearBase(base_, "wal", 50);
  const std::string antes = Contenido(base_);
  // A real database with one table page overwritten, and a bare header.
  const std::string subida = dir_.file("subida.db");
  CrearBase(subida, "delete", 400);
  std::string bytes = LeerArchivo(subida);
  std::fill(bytes.begin() + 4096 + 8, bytes.begin() + 4096 + 400, '\xff');
  const std::string soloCabecera = std::string("SQLite format 3") + '\0' + std::string(100, 'z');

  for (const std::string& datos : {bytes, soloCabecera}) {
    fs::remove_all(carpeta_);
    const TResultadoTransferencia r =
        Restaurar(json{{"database_base64", Base64Encode(datos)}}, Entorno());

    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.cuerpo.rfind("{\"success\":false,\"error\":\"", 0), 0u) << r.cuerpo;
    EXPECT_EQ(Contenido(base_), antes);
    EXPECT_TRUE(fs::exists(RespaldoPrevio()));
    EXPECT_FALSE(QuedaTemporal());
    const std::string log = TomarLogPendiente();
    EXPECT_NE(log.find("] Restauración fallida: "), std::string::npos) << log;
  }
}

TEST_F(TransferenciaTest, RestoreThatCannotGetTheLockAnswersFalseAndTouchesNothing) {
  struct Caso {
    const char* modo;
    const char* bloqueo;  // held by another connection during the restore
  };
  for (const Caso& c :
       {Caso{"delete", "SELECT count(*) FROM a"}, Caso{"wal", "INSERT INTO b VALUES (-1)"}}) {
    SCOPED_TRACE(c.modo);
    for (const char* lado : {"", "-wal", "-shm"}) fs::remove(base_ + lado);
    fs::remove_all(carpeta_);
    CrearBase(base_, c.modo, 50);
    const std::string antes = Contenido(base_);
    const std::string subida = dir_.file(std::string("subida_") + c.modo + ".db");
    CrearBase(subida, c.modo, 3, 4096, "marca");
    TEntornoRespaldo e = Entorno();
    e.EsperaMs = 300;

    TDB otra(base_);
    otra.Exec("BEGIN");
    {
      TStmt s = otra.Prepare(c.bloqueo);
      s.Step();
    }
    const TResultadoTransferencia r = Restaurar(CuerpoCon(subida), e);
    otra.Exec("ROLLBACK");

    EXPECT_EQ(r.cuerpo, "{\"success\":false,\"error\":\"database is locked\"}");
    EXPECT_EQ(Contenido(base_), antes);
    EXPECT_EQ(Consulta(base_, "PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(fs::exists(RespaldoPrevio()));
    EXPECT_FALSE(QuedaTemporal());
    EXPECT_NE(TomarLogPendiente().find("] Restauración fallida: database is locked\r\n"),
              std::string::npos);
  }
}

TEST_F(TransferenciaTest, WalDatabaseRefusesAFileOfAnotherPageSize) {
  CrearBase(base_, "wal", 50);
  const std::string antes = Contenido(base_);
  const std::string subida = dir_.file("subida.db");
  CrearBase(subida, "delete", 3, 8192, "marca");

  const TResultadoTransferencia r = Restaurar(CuerpoCon(subida), Entorno());

  EXPECT_EQ(r.cuerpo, "{\"success\":false,\"error\":\"attempt to write a readonly database\"}");
  EXPECT_EQ(Contenido(base_), antes);
  EXPECT_EQ(Consulta(base_, "PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(QuedaTemporal());
}

// ---- restore: success ----

TEST_F(TransferenciaTest, RestoreReplacesTheContentAfterASafetyBackup) {
  for (const char* modo : {"delete", "wal"}) {
    SCOPED_TRACE(modo);
    for (const char* lado : {"", "-wal", "-shm"}) fs::remove(base_ + lado);
    fs::remove_all(carpeta_);
    CrearBase(base_, modo, 50);
    const std::string antes = Contenido(base_);
    const std::string subida = dir_.file(std::string("subida_") + modo + ".db");
    CrearBase(subida, "delete", 3, 4096, "marca");
    const std::string nuevo = Contenido(subida);
    std::string b64 = Base64Encode(LeerArchivo(subida));
    ASSERT_EQ(b64.back(), '=');
    while (b64.back() == '=') b64.pop_back();  // clients may leave padding out

    const TResultadoTransferencia r =
        Restaurar(json{{"action", "restore"}, {"database_base64", b64}}, Entorno());

    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.cuerpo, "{\"success\":true,\"message\":\"Restauración exitosa\"}");
    EXPECT_EQ(Contenido(base_), nuevo);
    EXPECT_EQ(Consulta(base_, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Consulta(base_, "PRAGMA journal_mode"), modo);  // the live file keeps its mode
    ComprobarRespaldoPrevio(antes);
    EXPECT_FALSE(QuedaTemporal());
    const std::string log = TomarLogPendiente();
    EXPECT_NE(log.find("] Base de datos restaurada (" + std::to_string(fs::file_size(subida)) +
                       " bytes)\r\n"),
              std::string::npos)
        << log;
  }
}

TEST_F(TransferenciaTest, OpenConnectionsSeeTheRestoredContentAndKeepWorking) {
  CrearBase(base_, "wal", 50);
  const std::string antes = Contenido(base_);
  const std::string subida = dir_.file("subida.db");
  CrearBase(subida, "delete", 3, 4096, "marca");

  TDB ociosa(base_);
  EXPECT_EQ(Consulta(ociosa, "SELECT count(*) FROM a"), "50");
  TDB lectora(base_);
  lectora.Exec("BEGIN");
  EXPECT_EQ(Consulta(lectora, "SELECT count(*) FROM a"), "50");

  const TResultadoTransferencia r = Restaurar(CuerpoCon(subida), Entorno());
  ASSERT_EQ(r.cuerpo, "{\"success\":true,\"message\":\"Restauración exitosa\"}");

  // The open read transaction keeps its snapshot until it ends.
  EXPECT_EQ(Consulta(lectora, "SELECT count(*) FROM a"), "50");
  lectora.Exec("COMMIT");
  EXPECT_EQ(Consulta(lectora, "SELECT count(*) FROM marca"), "0");
  EXPECT_EQ(Consulta(ociosa, "SELECT count(*) FROM a"), "3");

  // A connection opened before the restore writes into the new content.
  ociosa.Exec("INSERT INTO a(v) VALUES (9)");
  ociosa.Exec("UPDATE b SET total = total + 9");
  EXPECT_EQ(Consulta(base_, "SELECT count(*) FROM a"), "4");
  ComprobarCoherente(base_);
  EXPECT_NE(Contenido(base_), antes);
  ComprobarRespaldoPrevio(antes);
}

TEST_F(TransferenciaTest, RestoreWhileAnotherProcessWritesLosesNothingCommittedBefore) {
  if (entorno::Python().empty())
    GTEST_SKIP() << "python3 is not available to write from another process";
  CrearBase(base_, "wal", 200);
  const std::string subida = dir_.file("subida.db");
  CrearBase(subida, "delete", 3, 4096, "marca");
  Escritor escritor(dir_, base_);
  const long antes = Escritor::Filas(base_);  // committed before the restore starts

  const TResultadoTransferencia r = Restaurar(CuerpoCon(subida), Entorno());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the writer go on
  escritor.Parar();

  const bool hecho = r.cuerpo == "{\"success\":true,\"message\":\"Restauración exitosa\"}";
  if (!hecho) {
    EXPECT_EQ(r.cuerpo, "{\"success\":false,\"error\":\"database is locked\"}");
  }
  ComprobarCoherente(base_);
  EXPECT_EQ(Consulta(base_, "SELECT count(*) FROM sqlite_master WHERE name = 'marca'"),
            hecho ? "1" : "0");
  const std::string copia = Extraer(RespaldoPrevio());
  ComprobarCoherente(copia);
  EXPECT_GE(std::stol(Consulta(copia, "SELECT count(*) FROM a")), antes);
  EXPECT_EQ(Consulta(copia, "SELECT max(id) = count(*) FROM a"), "1");  // no gaps
}

TEST_F(TransferenciaTest, DisabledBackupsRestoreWithoutSafetyCopy) {
  CrearBase(base_, "delete", 10);
  const std::string subida = dir_.file("subida.db");
  CrearBase(subida, "delete", 3, 4096, "marca");
  TEntornoRespaldo e = Entorno();
  e.BackupsActivo = false;

  const TResultadoTransferencia r = Restaurar(CuerpoCon(subida), e);

  EXPECT_EQ(r.cuerpo, "{\"success\":true,\"message\":\"Restauración exitosa\"}");
  EXPECT_EQ(Contenido(base_), Contenido(subida));
  EXPECT_FALSE(fs::exists(carpeta_));
}

}  // namespace

}  // namespace orvan
