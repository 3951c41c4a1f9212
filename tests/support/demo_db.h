// Builds a demo KardexOrvan database for tests from data/demo/schema.sql and,
// when asked, data/demo/datos.sql.
//
// The SQL files hold one statement per group of lines, each ending with ";"
// at the end of a line; lines starting with "--" are comments. Every
// statement runs through our own TDB inside one transaction, so a file that
// does not load is reported with the failing statement.
//
// Thread rule: any thread; each call opens its own connection. Throws
// std::runtime_error (or ESqliteError) when a file cannot be read or a
// statement fails; the transaction is rolled back then.
#pragma once

#include <string>
#include <vector>

namespace orvan {

// Creates `ruta` (or adds to it when it exists) with the demo schema and,
// when `conDatos`, the demo data set.
void CrearBaseDemo(const std::string& ruta, bool conDatos);

// The statements of a SQL file of data/demo, in order (comments dropped).
std::vector<std::string> SentenciasDemo(const std::string& archivo);

}  // namespace orvan
