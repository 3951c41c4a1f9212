// Test databases for the whole-database copies: two tables whose rows always
// agree (the a(v) rows add up to b.total), so a torn copy shows, and one
// text of their content, so two files can be compared; and the listing of a
// folder the download and restore tests check.
//
// Thread rule: any thread; each call opens its own connection. Failed checks
// are reported to the running test.
#pragma once

#include <string>
#include <vector>

namespace orvan {

class TDB;

// The first column of the first row of `sql`, as text ("" without a row).
std::string Consulta(TDB& db, const std::string& sql);
std::string Consulta(const std::string& ruta, const std::string& sql);

// Tables a and b with `filas` rows in a, in journal mode `modo`, with the
// page size given and, when `marca` is not empty, an empty table of that
// name that tells this file's content.
void CrearBase(const std::string& ruta, const std::string& modo, int filas,
               int paginaBytes = 4096, const std::string& marca = "");

// Every row of the test tables and every name in the schema as one text:
// equal texts, equal content.
std::string Contenido(const std::string& ruta);

// Fails the test unless the file passes SQLite's integrity check and its
// a(v) rows add up to b.total.
void ComprobarCoherente(const std::string& ruta);

// The names in a folder, sorted (none when it does not exist).
std::vector<std::string> Archivos(const std::string& carpeta);

}  // namespace orvan
