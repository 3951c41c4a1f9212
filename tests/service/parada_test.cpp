// orvanservicio --headless stopped from outside: the server stops, the log
// says so, and the run ends with code 0 instead of being killed mid-write.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "service/proceso.h"
#include "service/sin_ventana.h"

namespace orvan {

namespace {

using ParadaTest = prueba::SinVentanaTest;

bool TerminaEn(const std::string& texto, const std::string& final) {
  return texto.size() >= final.size() &&
         texto.compare(texto.size() - final.size(), final.size(), final) == 0;
}

// SIGTERM is how systemd, kill and most supervisors stop a process; SIGINT
// is Ctrl+C in a terminal.
TEST_F(ParadaTest, HeadlessRunStopsCleanlyOnASignal) {
  const struct {
    const char* nombre;
    int senal;
  } casos[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::filesystem::remove(dir_.file("OrvanServer/orvanserver.log"));
    auto proceso = Lanzar();
    ASSERT_TRUE(Ping()) << LeerArchivo(dir_.file("stderr.txt"));
    proceso->Senal(c.senal);
    const auto r = proceso->Esperar(30);
    EXPECT_EQ(r.codigo, 0) << r.errores;
    // Nothing on the console after the start lines: a stop is no failure.
    EXPECT_TRUE(TerminaEn(r.salida, "\nCtrl+C para terminar.\n")) << r.salida;
    // The server's own last word, with the rest of its lines written whole.
    const std::string log = Log();
    EXPECT_NE(log.find("] Servidor escuchando en el puerto " + std::to_string(puerto_)),
              std::string::npos)
        << log;
    EXPECT_TRUE(TerminaEn(log, "] Servidor detenido\r\n")) << log;
  }
}

}  // namespace

}  // namespace orvan
