// The demo database: it loads through our own TDB, passes SQLite's integrity
// check, and its figures agree with each other (stock, kardex, serials,
// document totals, counters), so every tool shows a consistent answer.
#include "support/demo_db.h"

#include <gtest/gtest.h>

#include <string>

#include "sqlite/db.h"
#include "support/temp_dir.h"

namespace orvan {

namespace {

int64_t Entero(TDB& db, const std::string& sql) {
  TStmt st = db.Prepare(sql);
  EXPECT_EQ(st.Step(), 100) << sql;
  return st.ColumnInt64(0);
}

std::string Texto(TDB& db, const std::string& sql) {
  TStmt st = db.Prepare(sql);
  EXPECT_EQ(st.Step(), 100) << sql;
  return st.ColumnText(0);
}

const char* const kTiposDocumento[] = {
    "salidas",   "compras", "cotizac",      "cotizav",        "pedidos",    "consumos",
    "traslados", "mermas",  "devoluciones", "consignaciones", "reintegros", "produccion"};

class DemoDbTest : public ::testing::Test {
 protected:
  TempDir dir_{"demo_db"};
};

TEST_F(DemoDbTest, SplitsIntoCompleteStatements) {
  for (const char* archivo : {"schema.sql", "datos.sql"}) {
    auto sentencias = SentenciasDemo(archivo);
    ASSERT_FALSE(sentencias.empty()) << archivo;
    for (const std::string& s : sentencias) {
      EXPECT_EQ(s.find("--"), std::string::npos) << s;
      EXPECT_EQ(s.substr(s.size() - 2), ";\n") << s;
    }
  }
}

TEST_F(DemoDbTest, SchemaOnlyHasEveryTableEmpty) {
  std::string ruta = dir_.file("vacia.db");
  CrearBaseDemo(ruta, false);
  TDB db(ruta);
  EXPECT_EQ(Texto(db, "PRAGMA integrity_check"), "ok");
  for (const char* tipo : kTiposDocumento) {
    EXPECT_EQ(Entero(db, std::string("SELECT COUNT(*) FROM ") + tipo), 0) << tipo;
    EXPECT_EQ(Entero(db, std::string("SELECT COUNT(*) FROM ") + tipo + "_items"), 0) << tipo;
  }
  for (const char* tabla : {"ccostos", "inventario", "exs", "exs_con", "kits", "kardex", "cxc",
                            "cxp", "caja", "terceros", "aa_contadores"})
    EXPECT_EQ(Entero(db, std::string("SELECT COUNT(*) FROM ") + tabla), 0) << tabla;
  // Lookups by code and by date use indexes, as in the desktop program.
  EXPECT_EQ(Entero(db,
                   "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                   "tbl_name = 'kardex' AND sql LIKE '%fecha%'"),
            2);
}

TEST_F(DemoDbTest, DataIsConsistent) {
  std::string ruta = dir_.file("kardex.db");
  CrearBaseDemo(ruta, true);
  TDB db(ruta);
  EXPECT_EQ(Texto(db, "PRAGMA integrity_check"), "ok");

  // Every document type has headers, every header has lines, no line is orphaned.
  for (const char* t : kTiposDocumento) {
    std::string tipo = t;
    EXPECT_GT(Entero(db, "SELECT COUNT(*) FROM " + tipo), 0) << tipo;
    EXPECT_EQ(Entero(db, "SELECT COUNT(*) FROM " + tipo + " h WHERE NOT EXISTS (SELECT 1 FROM " +
                             tipo + "_items i WHERE i.docRef = h.documento)"),
              0)
        << tipo;
    EXPECT_EQ(
        Entero(db, "SELECT COUNT(*) FROM " + tipo + "_items i WHERE NOT EXISTS (SELECT 1 FROM " +
                       tipo + " h WHERE h.documento = i.docRef)"),
        0)
        << tipo;
    // Header totals: lines with tax, less the discount.
    EXPECT_EQ(Entero(db, "SELECT COUNT(*) FROM " + tipo +
                             " h WHERE abs(h.subTotal - (SELECT SUM(subTotal) FROM " + tipo +
                             "_items i WHERE i.docRef = h.documento)) > 0.005 "
                             "OR abs(h.totalFactura - (h.subTotal - h.descuento)) > 0.005"),
              0)
        << tipo;
  }

  // Stock equals the kardex: the sum of movements and the last running balance.
  EXPECT_GT(Entero(db, "SELECT COUNT(*) FROM exs"), 15);
  EXPECT_EQ(
      Entero(db,
             "SELECT COUNT(*) FROM exs e WHERE e.exs <> (SELECT SUM(entra - sale) FROM kardex k "
             "WHERE k.codigo = e.codigo AND k.cCostos = e.cCostos)"),
      0);
  EXPECT_EQ(
      Entero(db,
             "SELECT COUNT(*) FROM exs e WHERE e.exs <> (SELECT saldo FROM kardex k WHERE "
             "k.codigo = e.codigo AND k.cCostos = e.cCostos ORDER BY fecha DESC, id DESC LIMIT 1)"),
      0);
  // One serial row per unit in stock of a serial-numbered product.
  EXPECT_GT(Entero(db, "SELECT COUNT(*) FROM exs_con"), 0);
  EXPECT_EQ(
      Entero(db,
             "SELECT COUNT(*) FROM exs e JOIN inventario i ON i.codigo = e.codigo WHERE "
             "i.usaSerial = 1 AND e.exs <> (SELECT COUNT(*) FROM exs_con c WHERE c.idExs = e.id "
             "AND c.codigo = e.codigo AND c.cCostos = e.cCostos)"),
      0);
  // Kits name existing products; some stock sits under its minimum.
  EXPECT_GE(Entero(db, "SELECT COUNT(DISTINCT combo) FROM kits"), 2);
  EXPECT_EQ(Entero(db,
                   "SELECT COUNT(*) FROM kits k LEFT JOIN inventario i ON i.codigo = k.codigo "
                   "WHERE i.codigo IS NULL"),
            0);
  EXPECT_GT(Entero(db,
                   "SELECT COUNT(*) FROM exs e JOIN inventario i ON i.codigo = e.codigo "
                   "WHERE e.exs < i.stockMin AND e.exs > 0"),
            0);

  // Order creation's defaults: the parties 002 and 003 and counters with a
  // prefix in at least two cost centres, each at its last order number.
  EXPECT_EQ(Texto(db, "SELECT nombre FROM terceros WHERE codigo = '002'"), "Cliente Generico");
  EXPECT_EQ(Texto(db, "SELECT nombre FROM terceros WHERE codigo = '003'"), "Empleado Generico");
  EXPECT_GE(Entero(db,
                   "SELECT COUNT(*) FROM aa_contadores a JOIN ccostos c ON c.codigo = a.cCostos "
                   "WHERE trim(a.p_pedido) <> ''"),
            2);
  EXPECT_EQ(
      Entero(db,
             "SELECT COUNT(*) FROM aa_contadores a WHERE trim(a.p_pedido) <> '' AND a.c_pedido <> "
             "(SELECT COUNT(*) FROM pedidos p WHERE p.documento LIKE a.cCostos || '-' || "
             "a.p_pedido || '-%')"),
      0);
  EXPECT_GT(Entero(db, "SELECT COUNT(*) FROM inventario WHERE vrVenta > 0 AND iva > 0"), 5);

  // Money: pending receivables and payables, and a cash book whose running
  // balance adds up.
  EXPECT_GT(Entero(db, "SELECT COUNT(*) FROM cxc WHERE estado IN ('ABIERTA', 'PARCIAL')"), 0);
  EXPECT_GT(Entero(db, "SELECT COUNT(*) FROM cxp WHERE estado IN ('ABIERTA', 'PARCIAL')"), 0);
  EXPECT_EQ(
      Entero(
          db,
          "SELECT COUNT(*) FROM caja c WHERE abs(c.saldo - (SELECT SUM(entra - sale) FROM caja d "
          "WHERE d.fecha < c.fecha OR (d.fecha = c.fecha AND d.id <= c.id))) > 0.005"),
      0);
  // Dates are Unix seconds in the same year as the rest of the set.
  EXPECT_EQ(
      Entero(db,
             "SELECT COUNT(*) FROM salidas WHERE typeof(fecha) <> 'integer' OR fecha < 1767225600"),
      0);
}

}  // namespace

}  // namespace orvan
