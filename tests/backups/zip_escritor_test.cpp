// The one-entry ZIP writer, checked with readers we did not write: Python's
// zipfile (which verifies the CRC on reading) and Info-ZIP's `unzip -t`.
#include "backups/zip_escritor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/entorno.h"
#include "support/temp_dir.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

// What Python reports about the only entry of an archive; the entry's bytes
// go to `extraido`.
const char* const kLector = R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print('entradas=%d' % len(z.infolist()))
i = z.infolist()[0]
print('nombre=' + i.filename.encode('utf-8').hex())
print('metodo=%d' % i.compress_type)
print('utf8=%d' % ((i.flag_bits >> 11) & 1))
print('version=%d' % i.extract_version)
print('fecha=%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)
print('tamano=%d' % i.file_size)
open(sys.argv[2], 'wb').write(z.read(i))
crudo = open(sys.argv[1], 'rb').read()
n, x = int.from_bytes(crudo[26:28], 'little'), int.from_bytes(crudo[28:30], 'little')
print('extra_local=%d' % (int.from_bytes(crudo[30 + n:32 + n], 'little') if x else 0))
print('fin_zip64=%d' % (b'PK\x06\x06' in crudo))
print('leida=1')
)";

std::string Citar(const std::string& texto) {
  std::string s = "'";
  for (char c : texto) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

std::string Ejecutar(const std::string& comando) {
  std::string salida;
  std::FILE* p = popen(comando.c_str(), "r");
  if (p == nullptr) return salida;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) salida += buf;
  pclose(p);
  return salida;
}

std::string Hex(const std::string& texto) {
  static const char* const digitos = "0123456789abcdef";
  std::string h;
  for (unsigned char c : texto) {
    h += digitos[c >> 4];
    h += digitos[c & 15];
  }
  return h;
}

std::string Aleatorio(size_t n) {
  std::mt19937 azar(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(azar());
  return s;
}

// Text that compresses like a database: repeated rows with changing numbers.
std::string Filas(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "fila " + std::to_string(i * 7919 % 100003) + " kardex;";
  s.resize(n);
  return s;
}

// 2024-07-15 10:20:35 local time (summer time in Madrid); DOS keeps even seconds.
std::time_t MomentoLocal() {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 6;
  t.tm_mday = 15;
  t.tm_hour = 10;
  t.tm_min = 20;
  t.tm_sec = 35;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

class ZipEscritorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(entorno::UsarZonaHoraria("Europe/Madrid"));
    std::ofstream(dir_.file("lector.py")) << kLector;
  }

  std::string Origen(const std::string& contenido) {
    const std::string ruta = dir_.file("origen.db");
    std::ofstream(ruta, std::ios::binary) << contenido;
    fs::last_write_time(ruta, std::chrono::file_clock::from_sys(
                                  std::chrono::system_clock::from_time_t(MomentoLocal())));
    return ruta;
  }

  // Python's view of the archive, and checks that `unzip -t` accepts it.
  std::map<std::string, std::string> Abrir(const std::string& zip) {
    const std::string salida = Ejecutar("python3 " + Citar(dir_.file("lector.py")) + " " +
                                        Citar(zip) + " " + Citar(extraido_) + " 2>&1");
    std::map<std::string, std::string> campos;
    std::istringstream lineas(salida);
    for (std::string l; std::getline(lineas, l);) {
      const size_t igual = l.find('=');
      if (igual != std::string::npos) campos[l.substr(0, igual)] = l.substr(igual + 1);
    }
    EXPECT_EQ(campos["leida"], "1") << salida;
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
      EXPECT_EQ(std::system(("unzip -tqq " + Citar(zip) + " >/dev/null 2>&1").c_str()), 0);
    }
    return campos;
  }

  TempDir dir_{"zip"};
  std::string zip_ = dir_.file("salida.zip");
  std::string extraido_ = dir_.file("extraido");
};

TEST_F(ZipEscritorTest, RoundTripKeepsBytesNameDateAndFlags) {
  struct Caso {
    const char* titulo;
    std::string entrada;
    std::string contenido;
    const char* utf8;
  };
  // Over three 1 MiB blocks, half of them incompressible; a non-ASCII name; nothing.
  const Caso casos[] = {
      {"large", "kardex.db", Filas(1700000) + Aleatorio(1500000), "0"},
      {"non-ASCII name", "kárdex_año.db", Filas(5000), "1"},
      {"empty", "vacio.db", "", "0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.titulo);
    ComprimirEnZip(zip_, Origen(c.contenido), c.entrada);

    auto z = Abrir(zip_);
    EXPECT_EQ(z["entradas"], "1");
    EXPECT_EQ(z["nombre"], Hex(c.entrada));
    EXPECT_EQ(z["metodo"], "8");
    EXPECT_EQ(z["utf8"], c.utf8);
    EXPECT_EQ(z["version"], "20");
    EXPECT_EQ(z["fecha"], "2024-07-15 10:20:34");
    EXPECT_EQ(z["extra_local"], "0");
    EXPECT_EQ(z["fin_zip64"], "0");
    EXPECT_EQ(LeerArchivo(extraido_), c.contenido);
  }
  // Compressible input really was deflated.
  ComprimirEnZip(zip_, Origen(Filas(1 << 20)), "kardex.db");
  EXPECT_LT(fs::file_size(zip_), (1u << 20) / 3);
}

TEST_F(ZipEscritorTest, Zip64RecordsFromTheLimitOn) {
  struct Caso {
    const char* titulo;
    std::string contenido;
    const char* finZip64;  // the directory starts past the limit only if the data is large
  };
  const uint64_t limite = 64 * 1024;
  const Caso casos[] = {
      {"only the original size overflows", std::string(300000, 'z'), "0"},
      {"both sizes and the directory offset overflow", Aleatorio(300000), "1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.titulo);
    ComprimirEnZip(zip_, Origen(c.contenido), "kardex.db", limite);

    auto z = Abrir(zip_);
    EXPECT_EQ(z["version"], "45");
    EXPECT_EQ(z["extra_local"], "1");  // the ZIP64 field's id
    EXPECT_EQ(z["fin_zip64"], c.finZip64);
    EXPECT_EQ(z["tamano"], std::to_string(c.contenido.size()));
    EXPECT_EQ(LeerArchivo(extraido_), c.contenido);
  }
}

TEST_F(ZipEscritorTest, FailuresThrowAndLeaveNoArchive) {
  const std::string origen = Origen(Filas(1000));
  const std::string carpeta = dir_.file("carpeta.zip");
  fs::create_directory(carpeta);
  struct Caso {
    const char* titulo;
    std::string archivo;
    std::string origen;
    std::string nombrado;  // the message names the failing file
  };
  const Caso casos[] = {
      {"missing source", zip_, dir_.file("no_existe.db"), "no_existe.db"},
      {"destination folder missing", dir_.file("no/hay/salida.zip"), origen, "salida.zip"},
      {"destination is a folder", carpeta, origen, "carpeta.zip"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.titulo);
    try {
      ComprimirEnZip(c.archivo, c.origen, "kardex.db");
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.nombrado), std::string::npos) << e.what();
    }
    EXPECT_EQ(fs::exists(c.archivo), c.archivo == carpeta);  // a folder is not ours to remove
  }
  EXPECT_TRUE(fs::is_directory(carpeta));
  EXPECT_THROW(ComprimirEnZip(zip_, origen, ""), std::runtime_error);
  EXPECT_FALSE(fs::exists(zip_));
}

TEST_F(ZipEscritorTest, WriteFailureHalfwayRemovesThePartialArchive) {
  const std::string origen = Origen(Aleatorio(3 << 20));
  // A file size limit makes writes past 1 MiB fail (EFBIG) instead of
  // killing the process.
  rlimit antes{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
  rlimit limitado = antes;
  limitado.rlim_cur = 1 << 20;
  auto senal = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limitado), 0);
  std::string mensaje;
  try {
    ComprimirEnZip(zip_, origen, "kardex.db");
  } catch (const std::runtime_error& e) {
    mensaje = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &antes);
  signal(SIGXFSZ, senal);

  EXPECT_NE(mensaje.find("No se pudo escribir el archivo " + zip_), std::string::npos) << mensaje;
  EXPECT_FALSE(fs::exists(zip_));
}

}  // namespace

}  // namespace orvan
