// The set-up the MCP tool tests share: a temporary folder with one database
// file in it, statements run on that file, and tool calls through the tool
// table with their answers split (support/respuesta_herramienta.h).
//
// A test class derives from FixtureMcp, names its folder and file in its
// constructor and fills the database in its own SetUp; nothing is created
// until a helper runs. The folder goes away with the fixture.
//
// Thread rule: one per test, on the test's thread. The helpers throw what
// TDB and CrearBaseDemo throw.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mcp/resultados.h"
#include "support/respuesta_herramienta.h"
#include "support/temp_dir.h"

namespace orvan::prueba_mcp {

class FixtureMcp : public ::testing::Test {
 protected:
  // A fresh folder named after `prefijo`; the database is its file `archivo`.
  explicit FixtureMcp(const std::string& prefijo, const std::string& archivo = "kardex.db");

  // The demo schema, without the demo data.
  void CrearEsquemaDemo();
  // Runs the first statement of `sql` on a connection of its own.
  void Ejecutar(const std::string& sql);
  // Calls `herramienta` through the tool table on the database.
  Respuesta Llamar(const char* herramienta, const json& args);

  TempDir dir_;
  std::string ruta_;
};

}  // namespace orvan::prueba_mcp
