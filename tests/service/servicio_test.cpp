// --service: from a terminal, and under a harness that plays systemd (a
// datagram socket named in NOTIFY_SOCKET that the test reads, and SIGTERM
// for the stop).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/proceso.h"
#include "support/cliente_http.h"
#include "support/demo_db.h"
#include "support/temp_dir.h"

namespace orvan {

namespace fs = std::filesystem;
using prueba::TEntorno;

namespace {

const std::string kNoServicio =
    "Este parametro solo funciona cuando lo arranca el Administrador de servicios.\n"
    "Error: 1063\n";

TEST(ServicioTest, FromATerminal) {
  TempDir dir("orvan-servicio");
  struct Caso {
    const char* nombre;
    TEntorno entorno;
  } casos[] = {
      {"no NOTIFY_SOCKET", TEntorno()},
      {"empty NOTIFY_SOCKET", TEntorno().Poner("NOTIFY_SOCKET", "")},
      // A shell inside a user service inherits INVOCATION_ID.
      {"INVOCATION_ID only", TEntorno().Poner("INVOCATION_ID", "0123456789abcdef")},
  };
  for (auto& c : casos) {
    c.entorno.Poner("ProgramData", dir.path());
    const auto r = prueba::Ejecutar({prueba::Programa(), "--SERVICE"}, c.entorno, dir.path());
    EXPECT_EQ(r.salida, kNoServicio) << c.nombre;
    EXPECT_EQ(r.codigo, 1) << c.nombre;
  }
  EXPECT_FALSE(fs::exists(dir.file("OrvanServer/orvanserver.log")));
}

// A notify socket, the data folder with its ini, and the service process.
class ServicioSystemdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.file("OrvanServer"));
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un dir{};
    dir.sun_family = AF_UNIX;
    const std::string ruta = dir_.file("notify");
    ASSERT_LT(ruta.size(), sizeof dir.sun_path);
    std::memcpy(dir.sun_path, ruta.c_str(), ruta.size());
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
  }
  void TearDown() override {
    proceso_.reset();  // a service still running is killed before its socket goes
    close(socket_);
  }

  void EscribirIni(const std::string& base, int puerto) {
    std::ofstream(dir_.file("OrvanServer/orvanserver.ini"))
        << "[servidor]\nBaseDatos=" << base << "\nPuerto=" << puerto << "\n";
    // Owner-only, as the programs write it (an open one gets a log line).
    std::filesystem::permissions(dir_.file("OrvanServer/orvanserver.ini"),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write);
  }

  std::unique_ptr<prueba::TProceso> Lanzar() {
    TEntorno e;
    e.Poner("NOTIFY_SOCKET", dir_.file("notify")).Poner("ProgramData", dir_.path());
    return std::make_unique<prueba::TProceso>(
        std::vector<std::string>{prueba::Programa(), "--service"}, e, dir_.path());
  }

  // The demo database on a free port, the service started on it and its
  // READY=1 received: where the tests of a running service begin.
  void ArrancarListo() {
    base_ = dir_.file("kardex.db");
    CrearBaseDemo(base_, false);
    puerto_ = PuertoEfimero();
    EscribirIni(base_, puerto_);
    proceso_ = Lanzar();
    ASSERT_TRUE(EsperarMensaje("READY=1", proceso_.get()))
        << LeerArchivo(dir_.file("stderr.txt"));
  }

  // Notify messages until one holds `clave` (true), or `proceso` has ended
  // and sent nothing more, or 30 s pass (false). Without a process only what
  // is already queued is read. Every message is kept.
  bool EsperarMensaje(const std::string& clave, prueba::TProceso* proceso = nullptr) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limite) {
      // Checked before the poll, so a message sent just before the end is read.
      siginfo_t info{};
      const bool vivo = proceso &&
                        waitid(P_PID, static_cast<id_t>(proceso->pid()), &info,
                               WEXITED | WNOHANG | WNOWAIT) == 0 &&
                        info.si_pid == 0;
      pollfd p{socket_, POLLIN, 0};
      if (poll(&p, 1, vivo ? 200 : 0) <= 0) {
        if (vivo) continue;
        return false;
      }
      char buf[4096];
      const ssize_t n = recv(socket_, buf, sizeof buf, 0);
      if (n <= 0) continue;
      mensajes_.emplace_back(buf, static_cast<size_t>(n));
      if (mensajes_.back().find(clave) != std::string::npos) return true;
    }
    return false;
  }

  // The log's lines without their time stamps.
  std::vector<std::string> LineasLog() {
    std::vector<std::string> lineas;
    std::istringstream texto(LeerArchivo(dir_.file("OrvanServer/orvanserver.log")));
    for (std::string l; std::getline(texto, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lineas.push_back(l.size() > 22 ? l.substr(22) : l);
    }
    return lineas;
  }

  TempDir dir_{"orvan-systemd"};
  int socket_ = -1;
  std::vector<std::string> mensajes_;
  // What ArrancarListo set up.
  std::string base_;
  int puerto_ = 0;
  std::unique_ptr<prueba::TProceso> proceso_;
};

TEST_F(ServicioSystemdTest, ReadyThenStopsOnSigterm) {
  ASSERT_NO_FATAL_FAILURE(ArrancarListo());
  // Ready means listening.
  EXPECT_EQ(Post(static_cast<uint16_t>(puerto_), "/proxy", R"({"action":"ping"})").status, 200);
  ASSERT_GE(mensajes_.size(), 2u);
  EXPECT_EQ(mensajes_.front(), "STATUS=Iniciando");
  EXPECT_EQ(mensajes_.back(), "READY=1\nSTATUS=En ejecucion, puerto " + std::to_string(puerto_));

  proceso_->Senal(SIGTERM);
  EXPECT_TRUE(EsperarMensaje("STOPPING=1", proceso_.get()));
  EXPECT_TRUE(EsperarMensaje("STATUS=Detenido", proceso_.get()));
  const auto r = proceso_->Esperar();
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.salida, "");

  // The service's own lines, in order, among the server's.
  const auto log = LineasLog();
  const std::vector<std::string> esperadas = {
      "Modo servicio. Base de datos: " + base_ + "  puerto: " + std::to_string(puerto_),
      "Servidor escuchando en el puerto " + std::to_string(puerto_), "Servidor detenido",
      "Servicio detenido"};
  size_t i = 0;
  for (const auto& linea : log) {
    if (i < esperadas.size() && linea.rfind(esperadas[i], 0) == 0) ++i;
  }
  EXPECT_EQ(i, esperadas.size()) << LeerArchivo(dir_.file("OrvanServer/orvanserver.log"));
  EXPECT_EQ(log.front(), esperadas.front());
  EXPECT_EQ(log.back(), "Servicio detenido");
}

// A listener that fails for good while running ends the service with code
// 1, which the unit's Restart=on-failure answers with a new start.
TEST_F(ServicioSystemdTest, BrokenListenerEndsWithAnError) {
  ASSERT_NO_FATAL_FAILURE(ArrancarListo());
  if (!prueba::RomperEscucha(proceso_->pid(), static_cast<uint16_t>(puerto_))) {
    GTEST_SKIP() << "this system does not let a test take another process's descriptors";
  }
  EXPECT_TRUE(EsperarMensaje(
      "STATUS=El servicio termina con error para reiniciarse: El socket de escucha falló: ",
      proceso_.get()));
  const auto r = proceso_->Esperar();
  EXPECT_EQ(r.codigo, 1);
  const auto log = LineasLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("El servicio termina con error para reiniciarse: ", 0), 0u)
      << log.back();
}

// The server cannot start: the reason in the log and the status, no READY,
// exit code 1 so systemd marks the unit failed.
TEST_F(ServicioSystemdTest, CannotStart) {
  const std::string base = dir_.file("kardex.db");
  CrearBaseDemo(base, false);
  const int ocupante = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  ASSERT_EQ(bind(ocupante, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
  listen(ocupante, 1);
  socklen_t l = sizeof d;
  getsockname(ocupante, reinterpret_cast<sockaddr*>(&d), &l);
  const int tomado = ntohs(d.sin_port);

  struct Caso {
    const char* nombre;
    std::string base;
    int puerto;
    std::string razon;
  } casos[] = {
      {"missing database", dir_.file("nada.db"), PuertoEfimero(),
       "No existe la base de datos: " + dir_.file("nada.db")},
      {"port taken", base, tomado,
       "El puerto " + std::to_string(tomado) + " está ocupado por otro programa"},
  };
  for (const auto& c : casos) {
    fs::remove(dir_.file("OrvanServer/orvanserver.log"));
    mensajes_.clear();
    EscribirIni(c.base, c.puerto);
    auto proceso = Lanzar();
    const auto r = proceso->Esperar();
    EXPECT_EQ(r.codigo, 1) << c.nombre;
    EXPECT_EQ(r.salida, "") << c.nombre;
    EXPECT_FALSE(EsperarMensaje("READY=1")) << c.nombre;
    EXPECT_EQ(mensajes_, (std::vector<std::string>{
                             "STATUS=Iniciando", "STATUS=El servicio no pudo iniciar: " + c.razon}))
        << c.nombre;
    EXPECT_EQ(LineasLog(),
              (std::vector<std::string>{"Modo servicio. Base de datos: " + c.base +
                                            "  puerto: " + std::to_string(c.puerto),
                                        c.razon, "El servicio no pudo iniciar: " + c.razon}))
        << c.nombre;
  }
  close(ocupante);
}

// An ini that cannot be read escapes as an exception: logged, exit code 1.
TEST_F(ServicioSystemdTest, UnhandledError) {
  fs::create_directories(dir_.file("OrvanServer/orvanserver.ini"));
  auto proceso = Lanzar();
  const auto r = proceso->Esperar();
  EXPECT_EQ(r.codigo, 1);
  const std::string razon =
      "Error no controlado en el servicio: No se pudo leer el archivo de "
      "configuración " +
      dir_.file("OrvanServer/orvanserver.ini");
  EXPECT_EQ(LineasLog(), std::vector<std::string>{razon});
  EXPECT_FALSE(EsperarMensaje("READY=1"));
  EXPECT_EQ(mensajes_, (std::vector<std::string>{"STATUS=Iniciando", "STATUS=" + razon}));
}

}  // namespace

}  // namespace orvan
