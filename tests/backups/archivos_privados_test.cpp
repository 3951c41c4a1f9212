// What the server writes on Linux is its owner's only, and temporaries are
// created new: never through a symbolic link someone left at their name.
// (Linux only: modes and symbolic links; Windows files keep the rights of
// their folder.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "backups/respaldos.h"
#include "backups/transferencia.h"
#include "backups/zip_escritor.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/sha256_base64.h"
#include "platform/platform.h"
#include "sqlite/db.h"
#include "support/entorno.h"
#include "support/respaldo_prueba.h"
#include "support/temp_dir.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

unsigned Modo(const std::string& ruta) {
  struct stat st {};
  if (lstat(ruta.c_str(), &st) != 0) return 01000;  // no such file
  return st.st_mode & 0777;
}

class ArchivosPrivadosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(entorno::UsarZonaHoraria("Europe/Madrid"));
    // The usual umask: without our own modes, new files would be 0644.
    umaskPrevia_ = umask(022);
    TDB db(base_);
    db.Exec("CREATE TABLE t(x)");
    db.Exec("INSERT INTO t VALUES ('clave-hash')");
    TomarLogPendiente();
  }
  void TearDown() override { umask(umaskPrevia_); }

  TEntornoRespaldo Entorno() const { return EntornoRespaldo(base_, carpeta_); }

  TempDir dir_{"privados"};
  std::string base_ = dir_.file("kardex.db");
  std::string carpeta_ = dir_.file("backs/anidada");
  std::string victima_ = dir_.file("victima");
  mode_t umaskPrevia_ = 022;
};

TEST_F(ArchivosPrivadosTest, BackupFolderAndArchiveAreOwnerOnly) {
  RespaldoDiario(Entorno(), "");
  const std::string zip = carpeta_ + "/kardex_2025-03-07.zip";
  ASSERT_TRUE(fs::exists(zip)) << TomarLogPendiente();
  EXPECT_EQ(Modo(zip), 0600u);
  EXPECT_EQ(Modo(carpeta_), 0700u);
  EXPECT_EQ(Modo(dir_.file("backs")), 0700u);
}

// A link at the archive's name once sent the whole database (password
// hashes included) wherever it pointed.
TEST_F(ArchivosPrivadosTest, BackupNeverWritesThroughALink) {
  RespaldoDiario(Entorno(), "-x");  // creates the folder
  const std::string zip = carpeta_ + "/kardex_2025-03-07.zip";
  fs::remove(zip);
  fs::create_symlink(victima_, zip);  // dangling: the daily copy is still due
  RespaldoDiario(Entorno(), "");
  EXPECT_FALSE(fs::exists(victima_));
  EXPECT_FALSE(fs::is_symlink(zip));
  EXPECT_EQ(Modo(zip), 0600u);

  std::ofstream(victima_) << "intacta";
  fs::remove(zip);
  fs::create_symlink(victima_, dir_.file("otro.zip"));
  ComprimirEnZip(dir_.file("otro.zip"), base_, "kardex.db");
  EXPECT_EQ(LeerArchivo(victima_), "intacta");
  EXPECT_EQ(Modo(dir_.file("otro.zip")), 0600u);
}

TEST_F(ArchivosPrivadosTest, DownloadSnapshotIsOwnerOnly) {
  const TResultadoTransferencia r = SendDatabaseCopy(Entorno());
  ASSERT_EQ(r.status, 200) << r.cuerpo;
  ASSERT_FALSE(r.archivo.empty());
  EXPECT_EQ(Modo(r.archivo), 0600u);
  EXPECT_EQ(Modo(carpeta_), 0700u);
  fs::remove(r.archivo);
}

// Restore once wrote the upload through a kardex.db.nuevo link into its
// target.
TEST_F(ArchivosPrivadosTest, RestoreNeverWritesThroughALink) {
  std::ofstream(victima_) << "intacta";
  fs::create_symlink(victima_, base_ + ".nuevo");
  const std::string subida = dir_.file("subida.db");
  {
    TDB db(subida);
    db.Exec("CREATE TABLE nueva(x)");
  }
  std::mutex cerrojo;
  const TResultadoTransferencia r = RestoreDatabase(
      Entorno(), cerrojo, nlohmann::ordered_json{{"database_base64", Base64Encode(LeerArchivo(subida))}});
  EXPECT_EQ(r.cuerpo, "{\"success\":true,\"message\":\"Restauración exitosa\"}");
  EXPECT_EQ(LeerArchivo(victima_), "intacta");
  EXPECT_TRUE(fs::is_symlink(base_ + ".nuevo"));  // not ours: left alone
  TDB db(base_);
  TStmt st = db.Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'nueva'");
  ASSERT_EQ(st.Step(), SQLITE_ROW_);
  EXPECT_EQ(st.ColumnInt64(0), 1);
}

TEST_F(ArchivosPrivadosTest, PrivateFilesAndFolders) {
  const std::string archivo = dir_.file("nuevo.txt");
  std::FILE* f = plataforma::CrearArchivoPrivado(archivo);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(Modo(archivo), 0600u);
  // Never over an existing name, nor through a link, dangling or not.
  EXPECT_EQ(plataforma::CrearArchivoPrivado(archivo), nullptr);
  fs::create_symlink(dir_.file("no-existe"), dir_.file("enlace"));
  EXPECT_EQ(plataforma::CrearArchivoPrivado(dir_.file("enlace")), nullptr);
  EXPECT_FALSE(fs::exists(dir_.file("no-existe")));

  const std::string carpeta = dir_.file("a/b/c");
  ASSERT_TRUE(plataforma::CrearCarpetaPrivada(carpeta));
  EXPECT_EQ(Modo(dir_.file("a")), 0700u);
  EXPECT_EQ(Modo(carpeta), 0700u);
  fs::permissions(dir_.file("a"), fs::perms(0755));
  EXPECT_TRUE(plataforma::CrearCarpetaPrivada(carpeta));
  EXPECT_EQ(Modo(dir_.file("a")), 0755u);  // existing folders keep their mode
}

TEST_F(ArchivosPrivadosTest, DataFolderIsOwnerOnlyWhenCreated) {
  const std::string programData = dir_.file("programdata");
  const char* previo = std::getenv("ProgramData");
  const std::string guardado = previo ? previo : "";
  setenv("ProgramData", programData.c_str(), 1);
  const std::string carpeta = CarpetaDatos();
  if (previo) {
    setenv("ProgramData", guardado.c_str(), 1);
  } else {
    unsetenv("ProgramData");
  }
  if (carpeta != programData + "/OrvanServer") GTEST_SKIP() << "portable install: " << carpeta;
  EXPECT_EQ(Modo(carpeta), 0700u);
}

}  // namespace

}  // namespace orvan
