#include "base_prueba.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "sqlite/db.h"

namespace orvan {

namespace fs = std::filesystem;

std::string Consulta(TDB& db, const std::string& sql) {
  TStmt stmt = db.Prepare(sql);
  return stmt.Step() == SQLITE_ROW_ ? stmt.ColumnText(0) : std::string();
}

std::string Consulta(const std::string& ruta, const std::string& sql) {
  TDB db(ruta);
  return Consulta(db, sql);
}

std::string Contenido(const std::string& ruta) {
  return Consulta(
      ruta,
      "SELECT (SELECT group_concat(id || ':' || v, ',') FROM (SELECT * FROM a ORDER BY id))"
      " || '|' || (SELECT total FROM b) || '|' ||"
      " (SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name))");
}

void CrearBase(const std::string& ruta, const std::string& modo, int filas, int paginaBytes,
               const std::string& marca) {
  TDB db(ruta);
  db.Exec("PRAGMA page_size=" + std::to_string(paginaBytes));
  db.Exec("PRAGMA journal_mode=" + modo);
  db.Exec("CREATE TABLE a(id INTEGER PRIMARY KEY, v INTEGER NOT NULL, relleno TEXT)");
  db.Exec("CREATE TABLE b(total INTEGER NOT NULL)");
  if (!marca.empty()) db.Exec("CREATE TABLE " + marca + "(x)");
  db.Exec("BEGIN");
  db.Exec("INSERT INTO b VALUES (0)");
  for (int i = 1; i <= filas; ++i) {
    db.Exec("INSERT INTO a(v, relleno) VALUES (" + std::to_string(i % 7 + 1) +
            ", hex(randomblob(40)))");
    db.Exec("UPDATE b SET total = total + " + std::to_string(i % 7 + 1));
  }
  db.Exec("COMMIT");
}

void ComprobarCoherente(const std::string& ruta) {
  TDB db(ruta);
  EXPECT_EQ(Consulta(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Consulta(db, "SELECT (SELECT total(v) FROM a) = (SELECT total FROM b)"), "1");
}

std::vector<std::string> Archivos(const std::string& carpeta) {
  std::vector<std::string> nombres;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    nombres.push_back(plataforma::TextoRuta(it->path().filename()));
  }
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

}  // namespace orvan
