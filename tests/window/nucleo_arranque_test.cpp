// The window program's start-up switches, decided in the core for both
// systems: a fake program stands in for the toolkit's single-instance guard
// and its messages to a running copy, and records what it was asked.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "escritorio_falso.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "window/nucleo.h"

namespace orvan {

namespace {

class TProgramaFalso : public TPrograma {
 public:
  explicit TProgramaFalso(TEscritorio& escritorio) : escritorio_(escritorio) {}

  bool PrimeraCopia() override { return !otraCorre; }
  void MostrarOtraCopia() override { pedidos.push_back("mostrar"); }
  bool SalirOtraCopia(int esperaMs) override {
    pedidos.push_back("salir " + std::to_string(esperaMs));
    return otraSale;
  }
  std::unique_ptr<TEscritorio> Escritorio() override {
    return std::make_unique<TEscritorioDelegado>(escritorio_);
  }
  void EjecutarVentana(const std::string& primerArgumento) override {
    pedidos.push_back("ventana " + primerArgumento);
    if (!error.empty()) throw std::runtime_error(error);
  }

  bool otraCorre = false;  // another copy holds the guard
  bool otraSale = true;    // ... and leaves when asked
  std::string error;       // what the window throws
  std::vector<std::string> pedidos;

 private:
  TEscritorio& escritorio_;
};

class ArranqueTest : public EntornoVentanaTest {
 protected:
  ArranqueTest() : EntornoVentanaTest("orvan-arranque") {}
};

TEST_F(ArranqueTest, OneRuleForEverySystem) {
  const struct {
    const char* argumento;
    bool otraCorre, otraSale;
    int codigo;
    std::vector<std::string> pedidos;
    bool abreCarpeta;
  } casos[] = {
      {"", false, true, 0, {"ventana "}, false},
      {"--Tray", false, true, 0, {"ventana --Tray"}, false},
      // A second copy shows the first one's window, whatever it was asked.
      {"", true, true, 0, {"mostrar"}, false},
      {"--ventana", true, true, 0, {"mostrar"}, false},
      {"--carpeta", true, true, 0, {"mostrar"}, false},
      {"--carpeta", false, true, 0, {}, true},
      {"--CARPETA", false, true, 0, {}, true},
      // "--salir": nothing to do when none runs; otherwise 20 s for it to go.
      {"--salir", false, true, 0, {}, false},
      {"--SALIR", true, true, 0, {"salir 20000"}, false},
      {"--salir", true, false, 1, {"salir 20000"}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.argumento) + (c.otraCorre ? " (another copy runs)" : ""));
    escritorio_.abiertas.clear();
    TProgramaFalso programa(escritorio_);
    programa.otraCorre = c.otraCorre;
    programa.otraSale = c.otraSale;
    EXPECT_EQ(ArrancarPrograma(c.argumento, programa), c.codigo);
    EXPECT_EQ(programa.pedidos, c.pedidos);
    EXPECT_EQ(escritorio_.abiertas, c.abreCarpeta ? std::vector<std::string>{CarpetaDatos()}
                                                  : std::vector<std::string>{});
  }
}

TEST_F(ArranqueTest, WhatTheWindowThrowsIsLoggedAndTheProgramEnds) {
  TProgramaFalso programa(escritorio_);
  programa.error = "sin pantalla";
  EXPECT_EQ(ArrancarPrograma("--ventana", programa), 0);
  EXPECT_NE(TomarLogPendiente().find("Error no controlado en la ventana: sin pantalla"),
            std::string::npos);
}

}  // namespace

}  // namespace orvan
