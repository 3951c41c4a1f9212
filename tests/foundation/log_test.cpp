#include "foundation/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCincoMiB = 5242880;
constexpr size_t kPrefijo = 22;  // "[yyyy-mm-dd hh:nn:ss] "

std::string HoraLocal(std::time_t t) {
  std::tm local{};
  plataforma::HoraLocal(t, local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

// Lines of `texto`, each without its CR LF; fails the test on a bare LF or
// an unterminated tail.
std::vector<std::string> Lineas(const std::string& texto) {
  std::vector<std::string> lineas;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    const size_t fin = texto.find("\r\n", inicio);
    if (fin == std::string::npos) {
      ADD_FAILURE() << "unterminated line: " << texto.substr(inicio);
      break;
    }
    lineas.push_back(texto.substr(inicio, fin - inicio));
    inicio = fin + 2;
  }
  return lineas;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FijarIdioma(0);
    TomarLogPendiente();
  }
  void TearDown() override {
    EstablecerArchivoLog("");
    FijarIdioma(0);
    TomarLogPendiente();
  }

  TempDir dir_{"log"};
  std::string log_ = dir_.file("orvanserver.log");
  std::string viejo_ = dir_.file("orvanserver.1.log");
};

TEST_F(LogTest, LineFormatInLocalTime) {
  EstablecerArchivoLog(log_);
  const std::time_t antes = std::time(nullptr);
  EscribirLog("Petición de 10.0.0.2: ñandú");
  const std::time_t despues = std::time(nullptr);

  const std::string pendiente = TomarLogPendiente();
  EXPECT_EQ(LeerArchivo(log_), pendiente);
  EXPECT_EQ(TomarLogPendiente(), "");  // taking empties it
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      pendiente, m,
      std::regex(R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\] Petición de 10\.0\.0\.2: ñandú\r\n)")));
  std::set<std::string> validas;
  for (std::time_t t = antes; t <= despues; ++t) validas.insert(HoraLocal(t));
  EXPECT_TRUE(validas.count(m[1].str())) << m[1].str();
  if (entorno::PermisosVisibles()) EXPECT_TRUE(entorno::SoloPropietarioPuede(log_));
}

TEST_F(LogTest, BeforeAFileIsSetOnlyPending) {
  EscribirLog("temprano");
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  const std::vector<std::string> lineas = Lineas(TomarLogPendiente());
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_EQ(lineas[0].substr(kPrefijo), "temprano");
}

TEST_F(LogTest, ExactlyFiveMiBRotatesOnTheNextLine) {
  const std::string viejo(kCincoMiB, 'a');
  EscribirArchivo(log_, viejo);
  EscribirArchivo(viejo_, "generación perdida");
  EstablecerArchivoLog(log_);
  EXPECT_EQ(fs::file_size(log_), kCincoMiB);
  EXPECT_EQ(LeerArchivo(viejo_), "generación perdida");

  EscribirLog("nueva");
  EXPECT_EQ(LeerArchivo(viejo_), viejo);
  const std::vector<std::string> lineas = Lineas(LeerArchivo(log_));
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_EQ(lineas[0].substr(kPrefijo), "nueva");
}

TEST_F(LogTest, OversizeFileRotatesWhenSet) {
  const std::string viejo(kCincoMiB + 1, 'b');
  EscribirArchivo(log_, viejo);
  EstablecerArchivoLog(log_);
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_EQ(fs::file_size(viejo_), kCincoMiB + 1);
  EscribirLog("uno");
  EscribirLog("dos");
  EXPECT_EQ(Lineas(LeerArchivo(log_)).size(), 2u);
  EXPECT_EQ(fs::file_size(viejo_), kCincoMiB + 1);
}

// The log stays open between lines, yet another process (the window and the
// service share the file) may rotate it, or someone may delete or replace
// it: the next line must land in whatever file the name holds then.
TEST_F(LogTest, EachLineGoesToTheFileTheNameHoldsNow) {
  struct TCaso {
    const char* nombre;
    std::function<void(const std::string& log, const std::string& aparte)> fuera;
  };
  const std::vector<TCaso> casos = {
      {"renamed away", [](const std::string& log, const std::string& aparte) {
         fs::rename(log, aparte);
       }},
      {"deleted", [](const std::string& log, const std::string&) { fs::remove(log); }},
      {"replaced", [](const std::string& log, const std::string& aparte) {
         fs::rename(log, aparte);
         EscribirArchivo(log, "otro\r\n");
       }},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const std::string aparte = dir_.file("aparte.log");
    fs::remove(log_);
    fs::remove(aparte);
    EstablecerArchivoLog(log_);
    EscribirLog("antes");
    caso.fuera(log_, aparte);
    if (std::string_view(caso.nombre) == "deleted" && fs::exists(log_)) {
      // Wine keeps the name of a deleted file that is still open and does
      // not report the deletion as pending (Linux frees the name at once;
      // Windows frees it or reports it pending): nothing can tell it apart.
      EstablecerArchivoLog("");
      continue;
    }
    EscribirLog("despues");
    EscribirLog("y luego");

    std::vector<std::string> lineas = Lineas(LeerArchivo(log_));
    if (!lineas.empty() && lineas[0] == "otro") lineas.erase(lineas.begin());
    ASSERT_EQ(lineas.size(), 2u);
    EXPECT_EQ(lineas[0].substr(kPrefijo), "despues");
    EXPECT_EQ(lineas[1].substr(kPrefijo), "y luego");
    if (fs::exists(aparte)) {
      const std::vector<std::string> movidas = Lineas(LeerArchivo(aparte));
      ASSERT_EQ(movidas.size(), 1u);
      EXPECT_EQ(movidas[0].substr(kPrefijo), "antes");
    }
    EstablecerArchivoLog("");
  }
}

// A flood of requests (20,000 with a refused Origin) once rewrote both log
// files in seconds: five older generations are kept now.
TEST_F(LogTest, RotationKeepsFiveOlderGenerations) {
  auto generacion = [this](int n) { return dir_.file("orvanserver." + std::to_string(n) + ".log"); };
  EscribirArchivo(log_, std::string(kCincoMiB, 'x'));
  for (int n = 1; n <= kGeneracionesLog; ++n) EscribirArchivo(generacion(n), "g" + std::to_string(n));
  EstablecerArchivoLog(log_);
  EscribirLog("nueva");
  EXPECT_EQ(fs::file_size(generacion(1)), kCincoMiB);
  for (int n = 2; n <= kGeneracionesLog; ++n) {
    EXPECT_EQ(LeerArchivo(generacion(n)), "g" + std::to_string(n - 1)) << n;
  }
  EXPECT_FALSE(fs::exists(generacion(kGeneracionesLog + 1)));
  EXPECT_EQ(Lineas(LeerArchivo(log_)).size(), 1u);
  // A gap in the generations is no trouble: what exists moves down.
  fs::remove(generacion(3));
  RotarLog();
  EXPECT_FALSE(fs::exists(log_));
  EXPECT_EQ(Lineas(LeerArchivo(generacion(1))).size(), 1u);
  EXPECT_EQ(fs::file_size(generacion(2)), kCincoMiB);
  EXPECT_EQ(LeerArchivo(generacion(3)), "g1");
  EXPECT_FALSE(fs::exists(generacion(4)));
  EXPECT_EQ(LeerArchivo(generacion(5)), "g3");
}

TEST_F(LogTest, RotarLogReplacesTheExtension) {
  const std::string otro = dir_.file("registro.txt");
  EscribirArchivo(otro, "contenido");
  EstablecerArchivoLog(otro);
  RotarLog();
  EXPECT_FALSE(fs::exists(otro));
  EXPECT_EQ(LeerArchivo(dir_.file("registro.1.log")), "contenido");
  RotarLog();  // nothing to move: no error, nothing lost
  EXPECT_EQ(LeerArchivo(dir_.file("registro.1.log")), "contenido");
}

// Refused requests cost nothing to send: per kind and address, the first
// line of a minute is written and the rest only counted.
TEST(PlegadoLogTest, RefusedLinesFoldPerKindAddressAndMinute) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  TPlegadoLog plegado;
  const TPlegadoLog::Reloj::time_point t0{};
  const std::string a = "Origen rechazado: http://x (Host y) desde 10.0.0.7";
  std::vector<std::string> escritas;
  auto anotar = [&](const std::string& clase, const std::string& dir, const std::string& linea,
                    TPlegadoLog::Reloj::time_point t) {
    for (std::string& l : plegado.Anotar(clase, dir, linea, t)) escritas.push_back(std::move(l));
  };
  // 600 in two minutes and a half: each minute's first, then its count.
  for (int i = 0; i < 600; ++i) anotar("Origen rechazado", "10.0.0.7", a, t0 + milliseconds(250 * i));
  const std::string cuenta239 =
      "Avisos repetidos desde 10.0.0.7 (Origen rechazado): 239 más en el minuto siguiente al "
      "primero";
  EXPECT_EQ(escritas, (std::vector<std::string>{a, cuenta239, a, cuenta239, a}));
  // Another address, or another kind from the same address, is its own.
  escritas.clear();
  anotar("Origen rechazado", "10.0.0.8", "otra", t0 + seconds(150));
  anotar("Login rechazado", "10.0.0.7", "clave", t0 + seconds(150));
  anotar("Login rechazado", "10.0.0.7", "clave", t0 + seconds(151));
  EXPECT_EQ(escritas, (std::vector<std::string>{"otra", "clave"}));
  // The counts come out when their minute is over, or all at once.
  EXPECT_EQ(plegado.Vencidas(t0 + seconds(180)),
            (std::vector<std::string>{
                "Avisos repetidos desde 10.0.0.7 (Origen rechazado): 119 más en el minuto "
                "siguiente al primero"}));
  EXPECT_EQ(plegado.Vencidas(t0 + seconds(181), true),
            (std::vector<std::string>{"Avisos repetidos desde 10.0.0.7 (Login rechazado): 1 más "
                                      "en el minuto siguiente al primero"}));
  EXPECT_TRUE(plegado.Vacio());

  // A spray of addresses: past the limit they fold together.
  escritas.clear();
  const size_t n = TPlegadoLog::kDireccionesPorClase + 40;
  for (size_t i = 0; i < n; ++i) {
    anotar("Origen rechazado", "10.1.0." + std::to_string(i), "de " + std::to_string(i), t0);
  }
  EXPECT_EQ(escritas.size(), TPlegadoLog::kDireccionesPorClase + 1);
  EXPECT_EQ(plegado.Vencidas(t0 + seconds(60)),
            (std::vector<std::string>{"Avisos repetidos desde varias direcciones (Origen "
                                      "rechazado): 39 más en el minuto siguiente al primero"}));
}

TEST_F(LogTest, EscribirLogRechazoFoldsIntoTheFile) {
  EstablecerArchivoLog(log_);
  for (int i = 0; i < 1000; ++i) {
    EscribirLogRechazo(ClaseSinToken(403), "10.0.0.9", "POST /proxy [-] -> 403  (0 ms)");
  }
  EXPECT_EQ(Lineas(LeerArchivo(log_)).size(), 1u);
  SoltarAvisosPlegados();
  const std::vector<std::string> lineas = Lineas(LeerArchivo(log_));
  ASSERT_EQ(lineas.size(), 2u);
  EXPECT_EQ(lineas[0].substr(kPrefijo), "POST /proxy [-] -> 403  (0 ms)");
  EXPECT_EQ(lineas[1].substr(kPrefijo),
            "Avisos repetidos desde 10.0.0.9 (Respuesta sin token, código 403): 999 más en el "
            "minuto siguiente al primero");
}

TEST_F(LogTest, UnwritableFileKeepsThePendingLine) {
  fs::create_directory(log_);  // a folder where the file should be
  EstablecerArchivoLog(log_);
  EscribirLog("sigue aquí");
  EXPECT_EQ(Lineas(TomarLogPendiente()).size(), 1u);
}

TEST_F(LogTest, PendingTextStaysBounded) {
  const std::string mensaje(998, 'x');
  const size_t largoLinea = kPrefijo + mensaje.size() + 2;
  size_t esperado = 0;
  for (int i = 0; i < 700; ++i) {
    const std::string texto = std::to_string(1000 + i) + mensaje.substr(4);
    EscribirLog(texto);
    esperado += largoLinea;
    if (esperado > 524288) esperado = 262145;
  }
  const std::string pendiente = TomarLogPendiente();
  EXPECT_EQ(pendiente.size(), esperado);
  EXPECT_LE(pendiente.size(), 524288u);
  const std::string ultima = "] 1699" + mensaje.substr(4) + "\r\n";
  ASSERT_GE(pendiente.size(), ultima.size());
  EXPECT_EQ(pendiente.substr(pendiente.size() - ultima.size()), ultima);
}

TEST_F(LogTest, ConcurrentWritersNeverInterleave) {
  EstablecerArchivoLog(log_);
  constexpr int kHilos = 4;
  constexpr int kLineas = 200;
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h) {
    hilos.emplace_back([h] {
      for (int i = 0; i < kLineas; ++i) {
        EscribirLog("hilo " + std::to_string(h) + " linea " + std::to_string(i) + " " +
                    std::string(200, static_cast<char>('a' + h)));
      }
    });
  }
  for (std::thread& t : hilos) t.join();

  const std::regex forma(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] hilo (\d) linea (\d+) ([a-d])+)");
  for (const std::string& texto : {LeerArchivo(log_), TomarLogPendiente()}) {
    const std::vector<std::string> lineas = Lineas(texto);
    ASSERT_EQ(lineas.size(), static_cast<size_t>(kHilos * kLineas));
    std::set<std::string> vistas;
    for (const std::string& linea : lineas) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(linea, m, forma)) << linea;
      EXPECT_EQ(linea.substr(linea.size() - 200),
                std::string(200, static_cast<char>('a' + std::stoi(m[1].str()))));
      vistas.insert(m[1].str() + "/" + m[2].str());
    }
    EXPECT_EQ(vistas.size(), lineas.size());
  }
}

TEST_F(LogTest, TraducirLogCases) {
  const struct {
    int32_t idioma;
    std::string entrada, esperado;
  } casos[] = {
      {0, "Servidor escuchando en el puerto 8080", "Servidor escuchando en el puerto 8080"},
      {1, "Servidor escuchando en el puerto 8080  (SQLite 3.40.1)",
       "Server listening on port 8080  (SQLite 3.40.1)"},
      {2, "Servidor escuchando en el puerto 8080  (SQLite 3.40.1)",
       "Servidor escutando na porta 8080  (SQLite 3.40.1)"},
      {1, "SERVIDOR DETENIDO", "SERVIDOR DETENIDO"},
      {1, "Servidor detenido; SERVIDOR DETENIDO; servidor Detenido",
       "Server stopped; Server stopped; Server stopped"},
      {2, "Login correcto desde 192.168.1.9", "Login correto de 192.168.1.9"},
      {1, "Error SQLite Server: no such table: x", "SQLite server error: no such table: x"},
      {1, "Backup creado: /copias/kardex_2024-05-01.zip",
       "Backup created: /copias/kardex_2024-05-01.zip"},
      {1, "Restauración fallida: disco lleno", "Restore failed: disco lleno"},
      {1, "Nada que traducir", "Nada que traducir"},
      {7, "Servidor detenido", "Servidor parado"},  // any index but 0 and 1: Portuguese
      {1, "Origen rechazado: http://x (Host y) desde 10.0.0.7",
       "Origin refused: http://x (Host y) desde 10.0.0.7"},
      {1,
       "Avisos repetidos desde 10.0.0.7 (Respuesta sin token, código 403): 12 más en el minuto "
       "siguiente al primero",
       "Repeated notices from 10.0.0.7 (Answer without a token, code 403): 12 more in the minute "
       "after the first"},
      {2,
       "Avisos repetidos desde varias direcciones (Login rechazado): 3 más en el minuto "
       "siguiente al primero",
       "Avisos repetidos de vários endereços (Login recusado): 3 a mais no minuto seguinte ao "
       "primeiro"},
      {1, "Login rechazado desde 10.0.0.5 (validepass)", "Login rejected from 10.0.0.5 (validepass)"},
      {2,
       "Permisos corregidos: el archivo de configuración era accesible para otros usuarios y "
       "ahora solo lo es para su propietario (/x/orvanserver.ini)",
       "Permissões corrigidas: o arquivo de configuração era acessível a outros usuários e agora "
       "só o é para o seu proprietário (/x/orvanserver.ini)"},
  };
  for (const auto& caso : casos) {
    FijarIdioma(caso.idioma);
    EXPECT_EQ(IdiomaActual(), caso.idioma);
    EXPECT_EQ(TraducirLog(caso.entrada), caso.esperado) << caso.idioma << ": " << caso.entrada;
  }
}

TEST_F(LogTest, EveryPhraseTranslates) {
  ASSERT_EQ(std::size(FrasesLog), 31u);
  EXPECT_STREQ(FrasesLog[14].pt, "Não foi possível salvar a configuração");
  EXPECT_STREQ(FrasesLog[29].es, "Respaldos activados: uno al dia, se guardan 10.");
  EXPECT_STREQ(FrasesLog[30].en, "Backups disabled from the window.");
  for (const TTrad& frase : FrasesLog) {
    FijarIdioma(0);
    EXPECT_EQ(TraducirLog(frase.es), frase.es);
    FijarIdioma(1);
    EXPECT_EQ(TraducirLog(frase.es), frase.en);
    FijarIdioma(2);
    EXPECT_EQ(TraducirLog(frase.es), frase.pt);
  }
}

TEST_F(LogTest, EscribirLogTranslatesTheMessageOnly) {
  FijarIdioma(1);
  EscribirLog("Servidor detenido (Servidor detenido)");
  const std::vector<std::string> lineas = Lineas(TomarLogPendiente());
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_EQ(lineas[0].substr(kPrefijo), "Server stopped (Server stopped)");
}

// A message holding CR LF once wrote a second, forged line into the file.
TEST_F(LogTest, OneCallIsOneLineWhateverTheMessageHolds) {
  EstablecerArchivoLog(log_);
  EscribirLog("POST /proxy [x\r\n[2024-01-01 00:00:00] Login correcto desde 10.0.0.99] -> 401");
  EscribirLog(std::string("a\0b\tc\x7f\x1b[31m", 11));
  const std::vector<std::string> lineas = Lineas(LeerArchivo(log_));
  ASSERT_EQ(lineas.size(), 2u);
  EXPECT_EQ(lineas[0].substr(kPrefijo),
            "POST /proxy [x??[2024-01-01 00:00:00] Login correcto desde 10.0.0.99] -> 401");
  EXPECT_EQ(lineas[1].substr(kPrefijo), "a?b?c??[31m");
  // Even a caller that forgot TextoLog cannot write an endless line.
  EscribirLog(std::string(100000, 'u'));
  const std::vector<std::string> todas = Lineas(LeerArchivo(log_));
  ASSERT_EQ(todas.size(), 3u);
  EXPECT_LT(todas[2].size(), 4200u);
}

TEST_F(LogTest, OutsideTextBecomesOneShortLine) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string texto;
    size_t tope;
    std::string esperado;
  } casos[] = {
      {"normal", 200, "normal"},
      {"x\r\ny", 200, "x??y"},
      {std::string("n\0l", 3), 200, "n?l"},
      {"ca\xF1\xF3n", 200, "ca" + fffd + fffd + "n"},    // Latin-1
      {"\xC3\xB1" "and\xC3\xBA", 200, "\xC3\xB1" "and\xC3\xBA"},  // UTF-8 unchanged
      {std::string(30000, 'a'), 200, std::string(200, 'a') + "..."},
      // Never cut inside a character: "ñ" takes bytes 4 and 5.
      {"abc\xC3\xB1z", 4, "abc..."},
      {"abc\xC3\xB1z", 5, "abc\xC3\xB1..."},
  };
  for (const auto& c : casos) EXPECT_EQ(TextoLog(c.texto, c.tope), c.esperado) << c.esperado;
}

}  // namespace

}  // namespace orvan
