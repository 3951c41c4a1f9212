// The document tools: the document types with their row counts, the headers
// of one type with filters, real totals and paging, and one document with
// its items.
//
// Each document type is a header table and its "<table>_items" table. The
// caller's "tipo" is only ever matched against the fixed type list: the
// list's own spelling is what goes into the SQL, and every other outside
// value is bound as a parameter.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/cadenas.h"
#include "foundation/formato_numeros.h"
#include "mcp/argumentos.h"
#include "mcp/escritor.h"
#include "mcp/fechas.h"
#include "mcp/herramientas.h"
#include "mcp/paginas.h"
#include "mcp/resultados.h"
#include "sqlite/db.h"

namespace orvan {

namespace {

struct TInfoTabla {
  const char* Tabla;     // header table, also the value of "tipo"
  const char* Etiqueta;  // Spanish label
};

constexpr std::array<TInfoTabla, 12> kTiposDocumento{{
    {"salidas", "Ventas y remisiones"},
    {"compras", "Compras"},
    {"cotizac", "Cotizaciones a clientes"},
    {"cotizav", "Cotizaciones a proveedores"},
    {"pedidos", "Ordenes de pedido"},
    {"consumos", "Consumos"},
    {"traslados", "Traslados"},
    {"mermas", "Mermas"},
    {"devoluciones", "Devoluciones"},
    {"consignaciones", "Consignaciones"},
    {"reintegros", "Reintegros"},
    {"produccion", "Ordenes de produccion"},
}};

// The table's own spelling of the type named by `texto` (trimmed, ASCII case
// ignored), or "" when it names none.
std::string TipoDocumentoValido(std::string_view texto) {
  const std::string t = Recortar(texto);
  for (const auto& info : kTiposDocumento)
    if (IgualesSinMayusculas(t, info.Tabla)) return info.Tabla;
  return {};
}

std::string ListaTiposDocumento() {
  std::string lista;
  for (const auto& info : kTiposDocumento) {
    if (!lista.empty()) lista += ", ";
    lista += info.Tabla;
  }
  return lista;
}

std::string EtiquetaTipoDocumento(const std::string& nombre) {
  for (const auto& info : kTiposDocumento)
    if (IgualesSinMayusculas(nombre, info.Tabla)) return info.Etiqueta;
  return nombre;
}

json ErrorTipo(const std::string& argumento) {
  return ResultadoTexto("Tipo de documento no valido: \"" + argumento +
                            "\". Use uno de: " + ListaTiposDocumento(),
                        true);
}

json TiposDocumento(const json&, const std::string& rutaBase) {
  json tipos = json::array();
  for (const auto& info : kTiposDocumento) {
    json filas;
    std::string error;
    int64_t n = -1;  // the type's table is missing or unreadable
    if (ConsultarFilas(rutaBase, std::string("SELECT COUNT(*) AS n FROM ") + info.Tabla, nullptr,
                       filas, error) &&
        !filas.empty())
      n = EnteroDe(filas[0], "n");
    json tipo = json::object();
    tipo["tipo"] = info.Tabla;
    tipo["nombre"] = info.Etiqueta;
    tipo["documentos"] = n;
    tipos.push_back(std::move(tipo));
  }
  return ResultadoTexto(
      "Tipos de documento (use el valor de \"tipo\" en documentos/documento). La columna "
      "documentos indica cuantas filas hay: si es 0, ese tipo no tiene datos.\n\n" +
          TextoJsonMcp(tipos),
      false);
}

json Documentos(const json& args, const std::string& rutaBase) {
  const std::string tipoArg = LeerTextoRecortado(args, "tipo");
  const std::string tipo = TipoDocumentoValido(tipoArg);
  if (tipo.empty()) return ErrorTipo(tipoArg);
  const std::string desde = LeerTextoRecortado(args, "desde");
  const std::string hasta = LeerTextoRecortado(args, "hasta");
  const std::string tercero = LeerTextoRecortado(args, "tercero");
  const std::string estado = MayusculasAscii(LeerTextoRecortado(args, "estado"));
  const TPaginado pag = LeerPaginado(args, 50);
  if (!estado.empty() && estado != "TODAS" && estado != "ABIERTA" && estado != "CERRADA")
    return ResultadoTexto("Estado no valido: \"" + estado + "\". Use ABIERTA, CERRADA o TODAS.",
                          true);

  TConsultaPaginada consulta;
  consulta.sql =
      "SELECT documento, docRef, fecha, estado, tercero1, tercero1name, subTotal, descuento, "
      "impuesto, totalFactura, modoPago, notas FROM " +
      tipo + " WHERE 1=1";
  if (auto error = FiltrarFechas(desde, hasta, "fecha", EstiloErrorFecha::ConValor, consulta.sql,
                                 consulta.parametros))
    return *error;
  if (estado == "ABIERTA" || estado == "CERRADA") {
    consulta.sql += " AND estado = @estado";
    consulta.parametros["estado"] = estado;
  }
  if (!tercero.empty()) {
    consulta.sql += " AND (tercero1 = @tercero OR tercero1name LIKE @nombre)";
    consulta.parametros["tercero"] = tercero;
    consulta.parametros["nombre"] = "%" + tercero + "%";
  }
  consulta.agregados = "IFNULL(SUM(totalFactura), 0) AS suma";
  consulta.orden = " ORDER BY fecha DESC, documento DESC";
  consulta.errorCuenta = "No se pudo calcular el total de los documentos.";

  return ResponderPagina(rutaBase, consulta, pag, [&](const TPagina& p) {
    std::string cab = EtiquetaTipoDocumento(tipo) + kSeparadorCampos + std::to_string(p.total) +
                      " documento(s) en total" + kSeparadorCampos + "suma total " +
                      FormatoMiles(NumeroDe(p.cuenta, "suma")) + kSeparadorCampos + p.Mostrando();
    if (!desde.empty()) cab += kSeparadorCampos + ("desde " + desde);
    if (!hasta.empty()) cab += kSeparadorCampos + ("hasta " + hasta);
    cab += p.Notas(EstiloNotas::Largo);
    return ResultadoFilas(cab, "", p.filas);
  });
}

// Steps its statements on one connection of its own and lets database
// failures through (they become the JSON-RPC internal error); the
// connection and statements are released on every path by their owners.
json Documento(const json& args, const std::string& rutaBase) {
  const std::string tipoArg = LeerTextoRecortado(args, "tipo");
  const std::string tipo = TipoDocumentoValido(tipoArg);
  if (tipo.empty()) return ErrorTipo(tipoArg);
  const std::string numero = LeerTextoRecortado(args, "numero");
  if (numero.empty()) return ResultadoTexto("Falta el \"numero\" del documento.", true);

  TConexionPrestada db = ConexionLectura(rutaBase);
  json params = json::object();
  params["n"] = numero;

  json cabecera;
  {
    TStmt st = db->Prepare("SELECT * FROM " + tipo + " WHERE documento = @n LIMIT 1", &params);
    if (st.Step() != SQLITE_ROW_)
      return ResultadoTexto("No existe el documento \"" + numero + "\" en " + tipo + ".", true);
    cabecera = FilaAJson(st);
  }
  json items = json::array();
  {
    TStmt st =
        db->Prepare("SELECT * FROM " + tipo + "_items WHERE docRef = @n ORDER BY item", &params);
    while (st.Step() == SQLITE_ROW_) items.push_back(FilaAJson(st));
  }
  return ResultadoTexto("Documento " + numero + kSeparadorCampos + EtiquetaTipoDocumento(tipo) +
                            "\n\nCabecera: " + TextoJsonMcp(cabecera) + "\n\nItems (" +
                            std::to_string(items.size()) + "): " + TextoJsonMcp(items),
                        false);
}

}  // namespace

std::vector<THerramienta> HerramientasDocumentos() {
  return {
      {"tipos_documento",
       "Lista los tipos de documento disponibles (ventas, compras, cotizaciones, traslados, "
       "mermas...). Empiece por aqui para saber el valor de \"tipo\".",
       R"j({"type":"object","properties":{}})j", TiposDocumento},
      {"documentos",
       "Consulta cabeceras de documentos de un tipo: ventas del dia, compras del mes, "
       "cotizaciones, traslados, mermas. Filtra por fecha (AAAA-MM-DD), estado y tercero. El "
       "encabezado indica el TOTAL REAL (cantidad y suma) y cuantas filas se devuelven; si hay "
       "mas, use offset para la pagina siguiente.",
       R"j({"type":"object","properties":{"tipo":{"type":"string","description":"Tipo de documento (tabla): salidas (ventas y remisiones), compras, cotizac, cotizav, pedidos, consumos, traslados, mermas, devoluciones, consignaciones, reintegros, produccion"},"desde":{"type":"string","description":"Fecha inicial AAAA-MM-DD (opcional)"},"hasta":{"type":"string","description":"Fecha final AAAA-MM-DD (opcional)"},"estado":{"type":"string","description":"ABIERTA, CERRADA o TODAS (por defecto TODAS)"},"tercero":{"type":"string","description":"Codigo del tercero o parte del nombre (opcional)"},"limite":{"type":"integer","description":"Maximo de filas (por defecto 50, tope 500)"},"offset":{"type":"integer","description":"Registro desde el que empezar (para la pagina siguiente; por defecto 0)"}},"required":["tipo"]})j",
       Documentos},
      {"documento",
       "Devuelve un documento completo: cabecera e items (productos, cantidades, precios, "
       "impuestos).",
       R"j({"type":"object","properties":{"tipo":{"type":"string","description":"Tipo de documento (tabla), igual que en documentos"},"numero":{"type":"string","description":"Numero del documento (columna documento)"}},"required":["tipo","numero"]})j",
       Documento},
  };
}

}  // namespace orvan
