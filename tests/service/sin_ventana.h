// The headless run (orvanservicio --headless) as a child process for the
// service tests: a data folder with a demo database and an ini on a free
// loopback port, the child started and polled until it answers.
//
// Thread rule: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/proceso.h"
#include "support/cliente_http.h"
#include "support/demo_db.h"
#include "support/temp_dir.h"

namespace orvan::prueba {

class SinVentanaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.file("OrvanServer"));
    CrearBaseDemo(dir_.file("kardex.db"), false);
    puerto_ = PuertoEfimero();
    std::ofstream(dir_.file("OrvanServer/orvanserver.ini"))
        << "[servidor]\nBaseDatos=" << dir_.file("kardex.db") << "\nPuerto=" << puerto_ << "\n";
  }

  // Starts the headless run and waits (at most 15 s) until it has said it
  // runs: the listener answers pings a moment before the start is complete,
  // so an answer alone does not say the run got past its start.
  std::unique_ptr<TProceso> Lanzar(rlim_t descriptores = 0) {
    TEntorno entorno;
    entorno.Poner("ProgramData", dir_.path());
    auto p = std::make_unique<TProceso>(std::vector<std::string>{Programa(), "--headless"}, entorno,
                                        dir_.path(), descriptores);
    for (int i = 0; i < 150; ++i) {
      if (LeerArchivo(dir_.file("stdout.txt")).find("Ctrl+C para terminar.") != std::string::npos &&
          Ping()) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return p;
  }

  bool Ping() {
    try {
      return Post(puerto_, "/proxy", R"({"action":"ping"})").status == 200;
    } catch (const std::exception&) {
      return false;
    }
  }

  std::string Log() { return LeerArchivo(dir_.file("OrvanServer/orvanserver.log")); }

  TempDir dir_{"orvan-sin-ventana"};
  uint16_t puerto_ = 0;
};

}  // namespace orvan::prueba
