#include "support/demo_db.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sqlite/db.h"

namespace orvan {

namespace {

std::string RutaDemo(const std::string& archivo) {
  return std::string(ORVAN_SOURCE_DIR) + "/data/demo/" + archivo;
}

bool SoloEspacios(const std::string& texto) {
  for (unsigned char c : texto)
    if (c > ' ') return false;
  return true;
}

std::string SinBlancosFinales(std::string linea) {
  while (!linea.empty() && static_cast<unsigned char>(linea.back()) <= ' ') linea.pop_back();
  return linea;
}

}  // namespace

std::vector<std::string> SentenciasDemo(const std::string& archivo) {
  std::ifstream entrada(RutaDemo(archivo), std::ios::binary);
  if (!entrada) throw std::runtime_error("No se pudo leer " + RutaDemo(archivo));
  std::vector<std::string> sentencias;
  std::string actual;
  std::string linea;
  while (std::getline(entrada, linea)) {
    linea = SinBlancosFinales(linea);
    size_t inicio = linea.find_first_not_of(" \t");
    if (inicio != std::string::npos && linea.compare(inicio, 2, "--") == 0) continue;
    actual += linea;
    actual += '\n';
    if (!linea.empty() && linea.back() == ';') {
      sentencias.push_back(std::move(actual));
      actual.clear();
    }
  }
  if (!SoloEspacios(actual)) throw std::runtime_error(archivo + " termina sin \";\": " + actual);
  return sentencias;
}

void CrearBaseDemo(const std::string& ruta, bool conDatos) {
  std::vector<std::string> sentencias = SentenciasDemo("schema.sql");
  if (conDatos) {
    std::vector<std::string> datos = SentenciasDemo("datos.sql");
    sentencias.insert(sentencias.end(), datos.begin(), datos.end());
  }
  TDB db(ruta);
  db.Exec("BEGIN IMMEDIATE");
  try {
    for (const std::string& sql : sentencias) {
      try {
        db.Exec(sql);
      } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " en: " + sql.substr(0, 200));
      }
    }
    db.Exec("COMMIT");
  } catch (...) {
    try {
      db.Exec("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

}  // namespace orvan
