// The fake desktop of the window's tests and the world it lives in, shared
// by the core tests (GUI-free, both systems) and the Win32 view tests.
//
// TEscritorioFalso stands in for the service manager, the start-up entry and
// the shell: the test sets what they answer and reads what was asked of
// them. Its texts are the Windows ones, so the core shows what the Win32
// window shows. TEscritorioDelegado hands a window its own desktop that
// forwards to the test's fake, which outlives every window of the test.
// EntornoVentanaTest gives each test a temporary ProgramData (the data
// folder), a program folder the fake names, and a Spanish interface.
//
// Thread rule: the test's thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "platform/platform.h"
#include "support/demo_db.h"
#include "support/entorno.h"
#include "support/temp_dir.h"
#include "window/escritorio.h"

namespace orvan {

class TEscritorioFalso : public TEscritorio {
 public:
  bool ServicioInstalado() override { return instalado; }
  bool ServicioEnMarcha() override {
    ++consultasEnMarcha;
    if (arrancaTrasConsultas > 0 && consultasEnMarcha >= arrancaTrasConsultas) enMarcha = true;
    return instalado && enMarcha;
  }
  void EjecutarServicio(const std::string& argumentos,
                        std::function<void(const TLanzamiento&)> alTerminar) override {
    lanzamientos.push_back(argumentos);
    if (alLanzar) alLanzar(argumentos);
    if (diferir) {
      pendiente = std::move(alTerminar);
      return;
    }
    alTerminar(resultadoLanzar);
  }
  bool EstaEnInicio() override { return enInicio; }
  void FijarInicio(bool activar) override {
    if (!errorInicio.empty()) throw std::runtime_error(errorInicio);
    enInicio = activar;
  }
  bool AbrirCarpeta(const std::string& carpeta) override {
    abiertas.push_back(carpeta);
    return true;
  }
  uint64_t Reloj() override { return reloj; }
  std::string CarpetaPrograma() const override { return programa; }
  std::string RutaServicio() const override {
    return plataforma::ConSeparador(programa) + "orvanservicio.exe";
  }
  const TTextosSistema& Textos() const override { return textos; }

  bool instalado = false, enMarcha = false, enInicio = false;
  // With arrancaTrasConsultas > 0 the service comes up at that query of
  // ServicioEnMarcha.
  int consultasEnMarcha = 0, arrancaTrasConsultas = 0;
  std::string errorInicio;  // FijarInicio throws this when not empty
  TLanzamiento resultadoLanzar{TLanzamiento::Resultado::Lanzado, 0, ""};
  std::function<void(const std::string&)> alLanzar;
  bool diferir = false;  // hold the completion, as a prompt still open does
  std::function<void(const TLanzamiento&)> pendiente;
  std::vector<std::string> lanzamientos, abiertas;
  uint64_t reloj = 1000000;
  std::string programa;
  TTextosSistema textos{"Arrancar con Windows (minimizado)",
                        "El arranque automático lo hace el servicio de Windows.",
                        "El puerto lo atiende el servicio de Windows (OrvanServer).",
                        "Arranque con Windows activado",
                        "Arranque con Windows desactivado",
                        "No se pudo cambiar el arranque con Windows",
                        "Falta orvanservicio.exe en la carpeta del programa.",
                        "No se pudo ejecutar orvanservicio.exe (código ",
                        "Servicio de Windows quitado."};
};

class TEscritorioDelegado : public TEscritorio {
 public:
  explicit TEscritorioDelegado(TEscritorio& real) : real_(real) {}
  bool ServicioInstalado() override { return real_.ServicioInstalado(); }
  bool ServicioEnMarcha() override { return real_.ServicioEnMarcha(); }
  void EjecutarServicio(const std::string& a, std::function<void(const TLanzamiento&)> f) override {
    real_.EjecutarServicio(a, std::move(f));
  }
  bool EstaEnInicio() override { return real_.EstaEnInicio(); }
  void FijarInicio(bool activar) override { real_.FijarInicio(activar); }
  bool AbrirCarpeta(const std::string& c) override { return real_.AbrirCarpeta(c); }
  uint64_t Reloj() override { return real_.Reloj(); }
  std::string CarpetaPrograma() const override { return real_.CarpetaPrograma(); }
  std::string RutaServicio() const override { return real_.RutaServicio(); }
  const TTextosSistema& Textos() const override { return real_.Textos(); }

 private:
  TEscritorio& real_;
};

class EntornoVentanaTest : public ::testing::Test {
 protected:
  // `prefijo` names the temporary folder.
  explicit EntornoVentanaTest(const std::string& prefijo) : dir_(prefijo) {
    entorno::FijarVariable("ProgramData", dir_.path().c_str());
    std::filesystem::create_directories(plataforma::Ruta(dir_.file("programa")));
    escritorio_.programa = dir_.file("programa");
    FijarIdioma(0);
    TomarLogPendiente();  // lines of earlier tests
  }
  ~EntornoVentanaTest() override {
    FijarIdioma(0);
    EstablecerArchivoLog("");
    entorno::FijarVariable("ProgramData", nullptr);
  }

  // A demo database in the test's folder; its path.
  std::string CrearBase() {
    const std::string ruta = dir_.file("kardex.db");
    CrearBaseDemo(ruta, false);
    return ruta;
  }
  // The settings file of the data folder.
  void EscribirIni(const std::string& texto) {
    std::filesystem::create_directories(plataforma::Ruta(dir_.file("OrvanServer")));
    std::ofstream(plataforma::Ruta(dir_.file("OrvanServer/orvanserver.ini"))) << texto;
  }

  TempDir dir_;
  TEscritorioFalso escritorio_;
};

}  // namespace orvan
