#include "mcp/herramientas_esquema.h"

#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/cadenas.h"
#include "mcp/argumentos.h"
#include "mcp/escritor.h"
#include "mcp/herramientas.h"
#include "mcp/limites.h"
#include "mcp/resultados.h"
#include "orders/pedidos.h"
#include "sqlite/db.h"

namespace orvan {

namespace {

const char* const kPalabrasRechazadas[] = {"INSERT", "UPDATE", "DELETE", "DROP",   "ALTER",
                                           "CREATE", "ATTACH", "DETACH", "PRAGMA", "VACUUM"};

const char* const kTablasRechazadas[] = {"aa_usuarios", "metadatos", "metadatos_def", "webConfig",
                                         "aa_empresa"};

// ---- authorizer ----

// SQLite refuses the same tables again while it compiles, so a view or a
// spelling the textual guard misses cannot read them either; and dbstat,
// whose rows give the page counts and sizes of every table, refused ones
// included.
void InstalarAutorizador(TDB& db) {
  std::vector<std::string> tablas(std::begin(kTablasRechazadas), std::end(kTablasRechazadas));
  tablas.emplace_back("dbstat");
  db.NegarLectura(std::move(tablas));
}

// ---- CSV ----

std::string TextoCsv(const json& valor) {
  switch (valor.type()) {
    case json::value_t::string:
      return valor.get<std::string>();
    case json::value_t::number_integer:
      return std::to_string(valor.get<int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(valor.get<uint64_t>());
    case json::value_t::number_float:
      return TJSONNumeroPlano(valor.get<double>()).AsString();
    case json::value_t::boolean:
      return valor.get<bool>() ? "true" : "false";
    default:  // null: an empty field
      return std::string();
  }
}

bool Contiene(const std::string& texto, const std::string& parte) {
  return texto.find(parte) != std::string::npos;
}

// The first refusal of the textual guard, or empty when the text passes.
std::string RechazoDelGuardia(const std::string& up) {
  if (up.compare(0, 6, "SELECT") != 0 && up.compare(0, 4, "WITH") != 0) {
    return "Solo se permiten consultas SELECT (o WITH ... SELECT).";
  }
  const std::string relleno = " " + up + " ";
  for (const char* w : kPalabrasRechazadas) {
    if (Contiene(relleno, " " + std::string(w) + " ")) {
      return std::string("La consulta contiene \"") + w +
             "\", que no esta permitido. Esta conexion es de solo lectura.";
    }
  }
  for (const char* t : kTablasRechazadas) {
    if (Contiene(up, MayusculasAscii(t))) {
      return std::string("La tabla \"") + t +
             "\" no se expone por consultar_sql (datos internos o credenciales). "
             "Use las herramientas de negocio (cartera, por_pagar, documentos...).";
    }
  }
  return std::string();
}

}  // namespace

std::string CampoCsv(const std::string& texto) {
  if (texto.find_first_of(",\"\n") == std::string::npos) return texto;
  std::string r = "\"";
  for (char c : texto) {
    if (c == '"') r += '"';
    r += c;
  }
  r += '"';
  return r;
}

std::string FilasACsv(const json& filas) {
  if (!filas.is_array() || filas.empty()) return std::string();
  std::string csv;
  bool primero = true;
  for (auto it = filas[0].begin(); it != filas[0].end(); ++it) {
    if (!primero) csv += ',';
    primero = false;
    csv += CampoCsv(it.key());
  }
  csv += '\n';
  for (const json& fila : filas) {
    primero = true;
    for (const auto& valor : fila) {
      if (!primero) csv += ',';
      primero = false;
      csv += CampoCsv(TextoCsv(valor));
    }
    csv += '\n';
  }
  return csv;
}

json HerramientaListarTablas(const json&, const std::string& rutaBase) {
  json filas;
  std::string error;
  ConsultarFilas(rutaBase,
                 "SELECT name AS tabla FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                 "'sqlite_%' ORDER BY name",
                 nullptr, filas, error);
  return ResultadoFilas("Tablas de la base:", error, filas);
}

json HerramientaDescribirTabla(const json& args, const std::string& rutaBase) {
  const std::string tabla = LeerTextoRecortado(args, "tabla");
  if (tabla.empty()) return ResultadoTexto("Falta \"tabla\".", true);
  json params = json::object();
  params["t"] = tabla;
  json filas;
  std::string error;
  if (!ConsultarFilas(rutaBase,
                      "SELECT cid, name AS columna, type AS tipo, [notnull] AS no_nulo, dflt_value "
                      "AS defecto, pk FROM pragma_table_info(@t)",
                      &params, filas, error)) {
    return ResultadoFilas("", error, filas);
  }
  if (filas.empty()) return ResultadoTexto("No existe la tabla \"" + tabla + "\".", true);
  return ResultadoFilas("Columnas de " + tabla + ":", "", filas);
}

json HerramientaConsultarSql(const json& args, const std::string& rutaBase) {
  std::string sql = LeerTextoRecortado(args, "sql");
  if (sql.empty()) return ResultadoTexto("Falta \"sql\".", true);

  std::string formato = "json";
  if (args.contains("formato") && args["formato"].is_string()) {
    formato = MinusculasAscii(LeerTextoRecortado(args, "formato"));
  }
  if (formato != "json" && formato != "csv") {
    return ResultadoTexto("Formato no valido: \"" + formato + "\". Use \"json\" o \"csv\".", true);
  }

  const int64_t limite = LimiteEfectivo(LeerEntero(args, "limite", 100), 100);

  while (!sql.empty() && sql.back() == ';') sql.pop_back();
  const std::string up = MayusculasAscii(sql);
  const std::string rechazo = RechazoDelGuardia(up);
  if (!rechazo.empty()) return ResultadoTexto(rechazo, true);

  if (!Contiene(" " + up + " ", " LIMIT ")) sql += " LIMIT " + std::to_string(limite);

  json filas;
  std::string error;
  if (!ConsultarFilas(rutaBase, sql, nullptr, filas, error, InstalarAutorizador)) {
    return ResultadoFilas("", error, filas);
  }
  const std::string n = std::to_string(filas.size());
  if (formato == "csv") {
    return ResultadoTexto("CSV (" + n + " filas):\n" + FilasACsv(filas), false);
  }
  return ResultadoFilas("Consulta: " + n + " fila(s):", "", filas);
}

json HerramientaCrearPedido(const json& args, const std::string& rutaBase,
                            TTurnoEscritura* turno) {
  // Exceptions (opening the database, taking the write lock) pass through.
  const TLimitesConsulta* limites = TLimitesConsulta::Actual();
  const TResultadoPedido r =
      CrearPedido(args, rutaBase, turno, limites != nullptr ? limites->Conexiones() : nullptr);
  if (!r.errorText.empty()) return ResultadoTexto(r.errorText, true);
  return ResultadoTexto(
      "Orden de pedido creada. Queda ABIERTA y sin aprobar: se aprueba y se convierte a otro tipo "
      "de documento desde KardexOrvan.\n" +
          r.resultJson,
      false);
}

std::vector<THerramienta> HerramientasEsquema() {
  return {
      {"listar_tablas", "Lista las tablas de la base de datos (para explorar con describir_tabla).",
       R"J({"type":"object","properties":{}})J", HerramientaListarTablas},
      {"describir_tabla", "Columnas y tipos de una tabla.",
       R"J({"type":"object","properties":{"tabla":{"type":"string","description":"Nombre de la tabla"}},"required":["tabla"]})J",
       HerramientaDescribirTabla},
      {"crear_pedido",
       "Crea una ORDEN DE PEDIDO: el unico tipo de documento que este servidor puede crear. No "
       "valida existencias ni mueve inventario; queda con estado ABIERTO y sin aprobar. El numero "
       "lo "
       "asigna el servidor con el consecutivo del centro de costos (aa_contadores). tercero1 es "
       "QUIEN PIDE (el cliente; por defecto 002 Cliente Generico) y tercero2 es QUIEN ELABORA (el "
       "empleado o vendedor; por defecto 003 Empleado Generico); si no envia el nombre se toma de "
       "la tabla terceros. Los precios son CON IVA incluido. La aprobacion y la conversion a "
       "venta, "
       "compra, consumo, etc. se hacen despues desde KardexOrvan.",
       R"J({"type":"object","properties":{"cCostos":{"type":"string","description":"Centro de costos al que va dirigido el pedido (por defecto 01)"},"tercero1":{"type":"string","description":"Codigo de QUIEN PIDE (cliente). Opcional: por defecto 002 Cliente Generico"},"tercero1name":{"type":"string","description":"Nombre de QUIEN PIDE (opcional; si falta se toma de la tabla terceros)"},"tercero2":{"type":"string","description":"Codigo de QUIEN ELABORA (empleado o vendedor). Opcional: por defecto 003 Empleado Generico"},"tercero2name":{"type":"string","description":"Nombre de QUIEN ELABORA (opcional; si falta se toma de la tabla terceros)"},"fecha":{"type":"string","description":"Fecha AAAA-MM-DD (por defecto hoy)"},"descuento":{"type":"number","description":"Descuento global en porcentaje (0-100)"},"notas":{"type":"string","description":"Observaciones del pedido"},"items":{"type":"array","description":"Productos del pedido","items":{"type":"object","properties":{"codigo":{"type":"string","description":"Codigo del producto"},"cantidad":{"type":"number","description":"Cantidad pedida"},"valor":{"type":"number","description":"Precio unitario CON IVA (por defecto el del inventario)"},"iva":{"type":"number","description":"Porcentaje de IVA (por defecto el del producto)"}},"required":["codigo","cantidad"]}}},"required":["items"]})J",
       nullptr, HerramientaCrearPedido},
      {"consultar_sql",
       "Ejecuta un SELECT libre (solo lectura) cuando ninguna otra herramienta sirve. Con formato "
       "json o csv (csv sirve para pegar en Excel). No permite aa_usuarios, metadatos ni tablas de "
       "configuracion.",
       R"J({"type":"object","properties":{"sql":{"type":"string","description":"Consulta SELECT (o WITH ... SELECT). Solo lectura."},"limite":{"type":"integer","description":"Maximo de filas (por defecto 100, tope 500)"},"formato":{"type":"string","description":"json (por defecto) o csv"}},"required":["sql"]})J",
       HerramientaConsultarSql},
  };
}

}  // namespace orvan
