// orvanservicio as a user runs it: a real process, its output and exit code.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/cliente_http.h"
#include "support/demo_db.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

struct TSalida {
  std::string texto;
  int codigo;
};

// Runs the program with ProgramData pointing at `datos`; at most `segundos`.
TSalida Correr(const std::string& argumentos, const std::string& datos = "/nonexistent",
               int segundos = 10) {
  std::string cmd = "ProgramData='" + datos + "' timeout " + std::to_string(segundos) + " '" +
                    ORVAN_SERVICIO_EXE + "' " + argumentos + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  TSalida s{"", -1};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) s.texto.append(buf.data(), n);
  int estado = pclose(p);
  s.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return s;
}

const std::string kUso =
    "OrvanServer - servicio HTTP para kardex.db\n"
    "\n"
    "  --service     ejecuta como servicio de Windows\n"
    "  --install     instala el servicio (requiere administrador)\n"
    "  --uninstall   elimina el servicio (requiere administrador)\n"
    "  --headless    corre el servidor sin ventana (pruebas)\n"
    "  --ip          muestra la IP de red de este equipo\n"
    "  --version     muestra la version\n";

TEST(OpcionesTest, CommandLine) {
  struct Caso {
    std::string args;
    std::string salida;
    int codigo;
  } casos[] = {
      {"", kUso, 1},
      {"''", kUso, 1},
      {"--Version", "OrvanServer 1.0\n", 0},
      {"--VERSION extra", "OrvanServer 1.0\n", 0},
      {"--foo", "Parametro desconocido: --foo\n\n" + kUso, 1},
  };
  for (const auto& c : casos) {
    auto r = Correr(c.args);
    EXPECT_EQ(r.texto, c.salida) << c.args;
    EXPECT_EQ(r.codigo, c.codigo) << c.args;
  }
  auto ip = Correr("--ip extra");
  EXPECT_EQ(ip.codigo, 0);
  unsigned a, b, c2, d;
  EXPECT_EQ(std::sscanf(ip.texto.c_str(), "%u.%u.%u.%u\n", &a, &b, &c2, &d), 4) << ip.texto;
}

class HeadlessTest : public ::testing::Test {
 protected:
  void Escribir(const std::string& base, int puerto) {
    std::ofstream(dir_.file("OrvanServer/orvanserver.ini"))
        << "[servidor]\nBaseDatos=" << base << "\nPuerto=" << puerto << "\n";
    // Owner-only, as the programs write it (an open one gets a log line).
    std::filesystem::permissions(dir_.file("OrvanServer/orvanserver.ini"),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write);
  }
  void SetUp() override { std::system(("mkdir -p '" + dir_.file("OrvanServer") + "'").c_str()); }
  TempDir dir_{"orvan-headless"};
};

TEST_F(HeadlessTest, MissingDatabase) {
  Escribir(dir_.file("nada.db"), PuertoEfimero());
  auto r = Correr("--headless", dir_.path());
  EXPECT_EQ(r.texto, "No existe la base de datos: " + dir_.file("nada.db") + "\n");
  EXPECT_EQ(r.codigo, 1);
}

TEST_F(HeadlessTest, TakenPort) {
  const std::string base = dir_.file("kardex.db");
  CrearBaseDemo(base, false);
  int ocupante = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  ASSERT_EQ(bind(ocupante, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
  listen(ocupante, 1);
  socklen_t l = sizeof d;
  getsockname(ocupante, reinterpret_cast<sockaddr*>(&d), &l);
  const int puerto = ntohs(d.sin_port);
  Escribir(base, puerto);
  auto r = Correr("--headless", dir_.path());
  EXPECT_EQ(r.texto, "No se pudo iniciar: El puerto " + std::to_string(puerto) +
                         " está ocupado por otro programa\n");
  EXPECT_EQ(r.codigo, 1);
  close(ocupante);
  std::ifstream log(dir_.file("OrvanServer/orvanserver.log"));
  std::string linea;
  std::getline(log, linea);
  EXPECT_NE(linea.find("El puerto " + std::to_string(puerto) + " está ocupado"), std::string::npos);
}

TEST_F(HeadlessTest, RunsAndServes) {
  const std::string base = dir_.file("kardex.db");
  CrearBaseDemo(base, false);
  const int puerto = PuertoEfimero();
  Escribir(base, puerto);
  const std::string salida = dir_.file("salida.txt");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("ProgramData", dir_.path().c_str(), 1);
    freopen(salida.c_str(), "w", stdout);
    execl(ORVAN_SERVICIO_EXE, ORVAN_SERVICIO_EXE, "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  TRespuestaHttp r;
  for (int i = 0; i < 100 && r.status == 0; ++i) {
    usleep(100000);
    try {
      r = Post(puerto, "/proxy", R"({"action":"ping"})");
    } catch (const std::exception&) {
    }
  }
  EXPECT_EQ(r.status, 200);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::ifstream f(salida);
  std::string l1, l2, l3;
  std::getline(f, l1);
  std::getline(f, l2);
  std::getline(f, l3);
  EXPECT_EQ(l1, "OrvanServer escuchando en http://localhost:" + std::to_string(puerto) + "/");
  EXPECT_EQ(l2.rfind("SQLite 3.", 0), 0u);
  EXPECT_NE(l2.find("  BD: " + base), std::string::npos);
  EXPECT_EQ(l3, "Ctrl+C para terminar.");
}

}  // namespace

}  // namespace orvan
