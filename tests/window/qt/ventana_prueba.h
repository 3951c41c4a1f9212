// Fixture for the window tests: a private world for one TfrmPrincipal.
//
// A temporary folder stands in for the data folder (ProgramData), the
// user's config folder (autostart), the runtime folder (single instance) and
// the window program's folder, which holds a fake orvanservicio. Fake
// systemctl and pkexec come first on PATH: systemctl reports the state kept
// in a file, pkexec records its arguments and runs them (or exits with a
// chosen code), the fake orvanservicio installs or removes that state. The
// window gets the real Linux half of the desktop on those folders, with the
// clock and folder opening replaced; the view's seams (tray, the answer to
// a question) and those two are fields the test sets.
//
// Thread rule: the test's (UI) thread only.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "window/qt/escritorio_linux.h"
#include "window/qt/principal.h"

namespace orvan {

class VentanaTest : public ::testing::Test {
 protected:
  VentanaTest();
  ~VentanaTest() override;

  // A new window with the current seams and `argumento` as first argument.
  std::unique_ptr<TfrmPrincipal> Crear(const std::string& argumento = "");
  // The desktop a window of this test gets (the Linux half on the test's
  // folders, with the test's clock and folder opening).
  std::unique_ptr<TEscritorioLinux> Escritorio();

  // The service state systemctl reports: "" (not installed), "active" or
  // "inactive" (installed); "una-vez" answers "active" once, then "inactive".
  void FijarServicio(const std::string& actividad);
  // Exit code of the next pkexec runs; -1 runs the command.
  void FijarCodigoPkexec(int codigo);
  // Every pkexec call so far, one line each.
  std::string LlamadasPkexec() const;

  std::string RutaIniPrueba() const;
  std::string TextoIni() const;
  std::string TextoLog() const;
  // How often `frase` occurs in the log file.
  int VecesEnLog(const std::string& frase) const;
  // Waits (bounded) until the log file holds `frase`.
  bool EsperarEnLog(const std::string& frase, int esperaMs = 5000) const;
  // Writes a demo database and returns its path.
  std::string CrearBase();

  TempDir dir_{"orvan-win"};
  std::string datos_;     // ProgramData
  std::string config_;    // XDG_CONFIG_HOME
  std::string runtime_;   // XDG_RUNTIME_DIR
  std::string bin_;       // fake tools, first on PATH
  std::string programa_;  // the window program's folder

  bool bandeja_ = true;
  uint64_t reloj_ = 1000000;
  std::vector<std::string> carpetasAbiertas_;
  bool abrirFunciona_ = true;
  bool respuesta_ = false;              // the answer to every question
  std::vector<std::string> preguntas_;  // the questions asked, in order

  // Sets an environment variable until the end of the test.
  void FijarVariable(const char* nombre, const std::string& valor);

 private:
  std::vector<std::pair<std::string, std::string>> entornoPrevio_;
};

// Writes an executable shell script.
void EscribirGuion(const std::string& ruta, const std::string& texto);

}  // namespace orvan
