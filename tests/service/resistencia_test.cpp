// orvanservicio --headless against what used to stop it serving for good: a
// flood of half request heads under a low descriptor limit, and a listening
// socket that breaks while it runs (the run must then end with an error, so
// that whatever started it can start it again).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "service/proceso.h"
#include "service/sin_ventana.h"
#include "support/conexion.h"
#include "support/servidor_prueba.h"

namespace orvan {

namespace {

using ResistenciaTest = prueba::SinVentanaTest;

// 256 descriptors: before the connection cap, some 60 idle connections (a
// thread and four descriptors each) ran the process out of descriptors and
// the accept loop ended for good. Now the cap closes the oldest half heads
// and every ping is answered during and after the flood.
TEST_F(ResistenciaTest, HalfHeadFloodUnderALowDescriptorLimit) {
  auto proceso = Lanzar(256);
  ASSERT_TRUE(Ping()) << LeerArchivo(dir_.file("stderr.txt"));
  std::vector<TConexion> medias;
  for (int i = 0; i < 200; ++i) {
    medias.emplace_back(puerto_);
    ASSERT_TRUE(medias.back().conectada()) << i;
    medias.back().Enviar("POST /proxy HTTP/1.1\r\nHost: x\r\n");
    // Stops at the first unanswered ping: no point holding more.
    if (i % 20 == 19) ASSERT_TRUE(Ping()) << "durante la inundación, tras " << i + 1;
  }
  medias.clear();
  EXPECT_TRUE(Ping());
  const std::string log = Log();
  EXPECT_NE(log.find("Tope de "), std::string::npos) << log;
  EXPECT_EQ(log.find("Error en el hilo del servidor"), std::string::npos) << log;
  proceso->Senal(SIGTERM);
  proceso->Esperar();
}

TEST_F(ResistenciaTest, BrokenListenerEndsTheRunWithAnError) {
  auto proceso = Lanzar();
  ASSERT_TRUE(Ping());
  if (!prueba::RomperEscucha(proceso->pid(), puerto_)) {
    GTEST_SKIP() << "this system does not let a test take another process's descriptors";
  }
  const auto r = proceso->Esperar(30);
  EXPECT_EQ(r.codigo, 1);
  EXPECT_NE(r.salida.find("\nEl servidor dejo de escuchar: El socket de escucha falló: "),
            std::string::npos)
      << r.salida;
  EXPECT_NE(Log().find("Error en el hilo del servidor: El socket de escucha falló: "),
            std::string::npos)
      << Log();
}

// In a process that stays (the window's), a server whose listener failed
// while running reports it, and starts again when asked.
TEST(ResistenciaServidorTest, StartsAgainAfterItsListenerFailed) {
  TServidorPrueba s;
  if (!prueba::RomperEscucha(getpid(), s.puerto())) {
    GTEST_SKIP() << "this system does not let a test take another process's descriptors";
  }
  for (int i = 0; i < 250 && s.servidor().Activo(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(s.servidor().Activo());
  EXPECT_EQ(s.servidor().UltimoError().rfind("El socket de escucha falló: ", 0), 0u)
      << s.servidor().UltimoError();
  ASSERT_TRUE(s.servidor().Iniciar()) << s.servidor().UltimoError();
  EXPECT_EQ(s.Proxy(R"({"action":"ping"})").status, 200);
}

}  // namespace

}  // namespace orvan
