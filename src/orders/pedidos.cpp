#include "orders/pedidos.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/cadenas.h"
#include "foundation/json_text.h"
#include "platform/platform.h"
#include "sqlite/cache_conexiones.h"
#include "sqlite/db.h"
#include "sqlite/turno_escritura.h"

namespace orvan {

namespace {

using std::chrono::local_days;

// A refusal found inside the transaction: rolled back, then its text is the
// answer as it stands.
class ERechazo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A string member trimmed; `defecto` when absent, of another type or blank.
std::string LeerTextoOPorDefecto(const json& objeto, const char* clave, const char* defecto) {
  auto it = objeto.find(clave);
  if (it != objeto.end() && it->is_string()) {
    std::string texto = Recortar(it->get_ref<const std::string&>());
    if (!texto.empty()) return texto;
  }
  return defecto;
}

double LeerNumero(const json& objeto, const char* clave, double defecto) {
  auto it = objeto.find(clave);
  if (it != objeto.end() && it->is_number()) return it->get<double>();
  return defecto;
}

// The order date from "AAAA-MM-DD" (LeerDiaAAAAMMDD: years 1 to 9999, the
// separators and anything after the tenth character not examined). Order
// dates have always been plain digits: a part with a sign ("2024-+2-29") is
// refused, though the MCP tools' dates take one. False when no such day
// exists.
bool LeerFechaPedido(std::string_view texto, local_days& fecha) {
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (i < texto.size() && texto[i] == '+') return false;
  }
  const auto dia = LeerDiaAAAAMMDD(texto);
  if (!dia) return false;
  fecha = local_days{*dia};
  return true;
}

std::tm HoraLocalAhora() {
  std::time_t ahora = std::time(nullptr);
  std::tm local{};
  plataforma::HoraLocal(ahora, local);
  return local;
}

local_days HoyLocal() {
  using namespace std::chrono;
  std::tm t = HoraLocalAhora();
  return local_days{year{t.tm_year + 1900} / month{static_cast<unsigned>(t.tm_mon + 1)} /
                    day{static_cast<unsigned>(t.tm_mday)}};
}

// Adds one to a string of decimal digits.
void IncrementarDigitos(std::string& digitos) {
  for (size_t i = digitos.size(); i-- > 0;) {
    if (digitos[i] != '9') {
      ++digitos[i];
      return;
    }
    digitos[i] = '0';
  }
  digitos.insert(digitos.begin(), '1');
}

void Deshacer(TDB& db) noexcept {
  try {
    db.Exec("ROLLBACK");
  } catch (...) {
    // The refusal or the first error is what the caller needs to hear.
  }
}

// Steps a lookup once; true when it gave a row.
bool HayFila(TStmt& st) { return st.Step() == SQLITE_ROW_; }

// A name given, or the one of the code in terceros; empty when neither.
std::string NombreTercero(TDB& db, const std::string& codigo, std::string nombre) {
  if (!nombre.empty()) return nombre;
  json p = json::object();
  p["c"] = codigo;
  TStmt st = db.Prepare("SELECT nombre FROM terceros WHERE codigo = :c", &p);
  if (HayFila(st)) nombre = st.ColumnText(0);
  return nombre;
}

void ExigirFinito(double valor) {
  // An infinity would be stored and written as text no JSON reader accepts.
  if (!std::isfinite(valor)) throw std::runtime_error("importe fuera de rango");
}

// Validates and prices one element of "items".
TItemPedido LeerItem(TDB& db, const json& elemento) {
  if (!elemento.is_object()) throw ERechazo("Cada item debe ser un objeto con codigo y cantidad.");
  TItemPedido item;
  item.codigo = LeerTextoOPorDefecto(elemento, "codigo", "");
  if (item.codigo.empty()) throw ERechazo("Hay un item sin codigo.");
  item.cantidad = LeerNumero(elemento, "cantidad", 0);
  if (!(item.cantidad > 0))
    throw ERechazo("El item \"" + item.codigo + "\" tiene cantidad invalida.");

  double vrVenta = 0;
  double ivaProducto = 0;
  {
    json p = json::object();
    p["c"] = item.codigo;
    TStmt st = db.Prepare("SELECT nombre, vrVenta, iva FROM inventario WHERE codigo = :c", &p);
    if (!HayFila(st))
      throw ERechazo("No existe el producto \"" + item.codigo + "\" en el inventario.");
    item.producto = st.ColumnText(0);
    vrVenta = st.ColumnDouble(1);
    ivaProducto = st.ColumnDouble(2);
  }

  item.valor = LeerNumero(elemento, "valor", -1);
  if (item.valor < 0) item.valor = vrVenta;
  if (!(item.valor > 0))
    throw ERechazo("El producto \"" + item.codigo +
                   "\" no tiene precio de venta; indique \"valor\".");
  item.iva = LeerNumero(elemento, "iva", -1);
  if (item.iva < 0) item.iva = ivaProducto;

  const double base = item.valor / (item.iva / 100 + 1);
  const double ivaUnidad = item.valor - base;
  item.totalIva = Redondear2(ivaUnidad * item.cantidad);
  item.subTotal = Redondear2(item.cantidad * item.valor);
  item.total = Redondear2(item.subTotal - item.totalIva);
  ExigirFinito(item.totalIva);
  ExigirFinito(item.subTotal);
  ExigirFinito(item.total);
  return item;
}

// Everything the header insert and the answer need.
struct TPedido {
  std::string cCostos, tercero1, tercero1name, tercero2, tercero2name, notas;
  double descuento = 0;  // percent
  local_days fecha;
  std::string documento;
  int64_t numero = 0;
  std::vector<TItemPedido> items;
  double subTotal = 0, descuentoValor = 0, totalFactura = 0, impuesto = 0, impuestoTT = 0;
};

// The counter of the cost centre and the first number above it that no
// order in `pedidos` uses yet (numbers made elsewhere are skipped).
void AsignarNumero(TDB& db, TPedido& pedido) {
  std::string prefijo;
  {
    json p = json::object();
    p["c"] = pedido.cCostos;
    TStmt st = db.Prepare("SELECT c_pedido, p_pedido FROM aa_contadores WHERE cCostos = :c", &p);
    if (!HayFila(st))
      throw ERechazo(
          "No existe el consecutivo de pedidos (aa_contadores.c_pedido) para el centro de "
          "costos \"" +
          pedido.cCostos + "\".");
    // 64 bits: a counter near 2^31 moves on instead of wrapping to negative.
    pedido.numero = st.ColumnInt64(0);
    prefijo = Recortar(st.ColumnText(1));
  }
  for (;;) {
    ++pedido.numero;
    pedido.documento = pedido.cCostos + "-" + prefijo + "-" + std::to_string(pedido.numero);
    json p = json::object();
    p["d"] = pedido.documento;
    TStmt st = db.Prepare("SELECT COUNT(*) FROM pedidos WHERE documento = :d", &p);
    if (HayFila(st) && st.ColumnInt64(0) == 0) break;
  }
}

void CalcularTotales(TPedido& pedido) {
  double sumaTotal = 0, sumaIva = 0, sumaSubTotal = 0;
  for (const TItemPedido& item : pedido.items) {
    sumaTotal += item.total;
    sumaIva += item.totalIva;
    sumaSubTotal += item.subTotal;
  }
  pedido.descuentoValor = Redondear2(pedido.descuento / 100 * sumaSubTotal);
  pedido.totalFactura = Redondear2(sumaSubTotal - pedido.descuentoValor);
  const double factor = sumaSubTotal != 0 ? pedido.totalFactura / sumaSubTotal : 0;
  pedido.impuesto = Redondear2(sumaTotal * factor);
  pedido.impuestoTT = Redondear2(sumaIva * factor);
  pedido.subTotal = Redondear2(sumaSubTotal);
  for (double v : {pedido.descuentoValor, pedido.totalFactura, pedido.impuesto, pedido.impuestoTT,
                   pedido.subTotal})
    ExigirFinito(v);
}

void InsertarPedido(TDB& db, const TPedido& pedido) {
  const int64_t fecha = FechaUnix(pedido.fecha);
  json p = json::object();
  p["cCostos"] = pedido.cCostos;
  p["tipo"] = "PEDIDO";
  p["documento"] = pedido.documento;
  p["docRef"] = "-";
  p["tercero1"] = pedido.tercero1;
  p["tercero1name"] = pedido.tercero1name;
  p["tercero2"] = pedido.tercero2;
  p["tercero2name"] = pedido.tercero2name;
  p["estado"] = "ABIERTO";
  p["aprobada"] = "NO";
  p["modoPago"] = "Contado";
  p["efectivo"] = 0.0;
  p["credito"] = 0.0;
  p["subTotal"] = pedido.subTotal;
  p["totalFactura"] = pedido.totalFactura;
  p["descuento"] = pedido.descuentoValor;
  p["impuesto"] = pedido.impuesto;
  p["descuentoTT"] = pedido.descuentoValor;
  p["impuestoTT"] = pedido.impuestoTT;
  p["fecha"] = fecha;
  p["fecha2"] = fecha;
  p["notas"] = pedido.notas;
  TStmt st = db.Prepare(
      "INSERT INTO pedidos (cCostos, tipo, documento, docRef, tercero1, tercero1name, tercero2, "
      "tercero2name, estado, aprobada, modoPago, efectivo, credito, subTotal, totalFactura, "
      "descuento, impuesto, descuentoTT, impuestoTT, fecha, fecha2, notas) VALUES (:cCostos, "
      ":tipo, :documento, :docRef, :tercero1, :tercero1name, :tercero2, :tercero2name, :estado, "
      ":aprobada, :modoPago, :efectivo, :credito, :subTotal, :totalFactura, :descuento, "
      ":impuesto, :descuentoTT, :impuestoTT, :fecha, :fecha2, :notas)",
      &p);
  st.Step();
}

void InsertarItems(TDB& db, const TPedido& pedido) {
  for (size_t i = 0; i < pedido.items.size(); ++i) {
    const TItemPedido& item = pedido.items[i];
    json p = json::object();
    p["docRef"] = pedido.documento;
    p["item"] = static_cast<int64_t>(i + 1);
    p["codigo"] = item.codigo;
    p["producto"] = item.producto;
    p["cantidad"] = item.cantidad;
    p["iva"] = item.iva;
    p["totalIva"] = item.totalIva;
    p["valor"] = item.valor;
    p["total"] = item.total;
    p["subTotal"] = item.subTotal;
    TStmt st = db.Prepare(
        "INSERT INTO pedidos_items (docRef, item, codigo, producto, cantidad, recibidas, iva, "
        "totalIva, valor, total, subTotal, estado, seriales, notas) VALUES (:docRef, :item, "
        ":codigo, :producto, :cantidad, 0, :iva, :totalIva, :valor, :total, :subTotal, '-', "
        "'[]', '-')",
        &p);
    st.Step();
  }
}

void AvanzarContador(TDB& db, const TPedido& pedido) {
  json p = json::object();
  p["n"] = pedido.numero;
  p["c"] = pedido.cCostos;
  TStmt st = db.Prepare("UPDATE aa_contadores SET c_pedido = :n WHERE cCostos = :c", &p);
  st.Step();
}

std::string TextoResultado(const TPedido& pedido) {
  std::string r = "{\"ok\":true,\"documento\":\"";
  r += JsonEscapeDropControls(pedido.documento);
  r += "\",\"cCostos\":\"";
  r += JsonEscapeDropControls(pedido.cCostos);
  r += "\",\"tercero1\":\"";
  r += JsonEscapeDropControls(pedido.tercero1);
  r += "\",\"tercero1name\":\"";
  r += JsonEscapeDropControls(pedido.tercero1name);
  r += "\",\"tercero2\":\"";
  r += JsonEscapeDropControls(pedido.tercero2);
  r += "\",\"tercero2name\":\"";
  r += JsonEscapeDropControls(pedido.tercero2name);
  r += "\",\"estado\":\"ABIERTO\",\"aprobada\":\"NO\",\"items\":";
  r += std::to_string(pedido.items.size());
  r += ",\"subTotal\":";
  r += NumeroTexto(pedido.subTotal);
  r += ",\"descuento\":";
  r += NumeroTexto(pedido.descuentoValor);
  r += ",\"base\":";
  r += NumeroTexto(pedido.impuesto);
  r += ",\"iva\":";
  r += NumeroTexto(pedido.impuestoTT);
  r += ",\"total\":";
  r += NumeroTexto(pedido.totalFactura);
  r += "}";
  return r;
}

// Steps 8 to 16 of an order, inside the caller's transaction.
void EscribirPedido(TDB& db, TPedido& pedido, const json& items) {
  pedido.tercero1name = NombreTercero(db, pedido.tercero1, pedido.tercero1name);
  if (pedido.tercero1name.empty())
    throw ERechazo("No existe el tercero \"" + pedido.tercero1 +
                   "\" (quien pide). Indique tercero1name o un codigo valido.");
  pedido.tercero2name = NombreTercero(db, pedido.tercero2, pedido.tercero2name);
  if (pedido.tercero2name.empty())
    throw ERechazo("No existe el tercero \"" + pedido.tercero2 +
                   "\" (quien elabora). Indique tercero2name o un codigo valido.");
  AsignarNumero(db, pedido);
  pedido.items.reserve(items.size());
  for (const json& elemento : items) pedido.items.push_back(LeerItem(db, elemento));
  CalcularTotales(pedido);
  InsertarPedido(db, pedido);
  InsertarItems(db, pedido);
  AvanzarContador(db, pedido);
}

}  // namespace

TResultadoPedido CrearPedido(const std::string& argsJson, const std::string& rutaBase,
                             TTurnoEscritura* turno) {
  json entrada;
  try {
    entrada = json::parse(argsJson);
  } catch (const json::exception&) {
    TResultadoPedido resultado;
    resultado.errorText = "Los argumentos no son JSON valido.";
    return resultado;
  }
  return CrearPedido(entrada, rutaBase, turno);
}

TResultadoPedido CrearPedido(const json& entrada, const std::string& rutaBase,
                             TTurnoEscritura* turno, TCacheConexiones* conexiones) {
  TResultadoPedido resultado;
  if (!entrada.is_object()) {
    resultado.errorText = "Se espera un objeto JSON con los datos del pedido.";
    return resultado;
  }

  TPedido pedido;
  pedido.cCostos = LeerTextoOPorDefecto(entrada, "cCostos", "01");
  pedido.tercero1 = LeerTextoOPorDefecto(entrada, "tercero1", "002");
  pedido.tercero1name = LeerTextoOPorDefecto(entrada, "tercero1name", "");
  pedido.tercero2 = LeerTextoOPorDefecto(entrada, "tercero2", "003");
  pedido.tercero2name = LeerTextoOPorDefecto(entrada, "tercero2name", "");
  pedido.notas = LeerTextoOPorDefecto(entrada, "notas", "-");

  pedido.descuento = LeerNumero(entrada, "descuento", 0);
  if (pedido.descuento < 0 || pedido.descuento > 100) {
    resultado.errorText = "descuento debe estar entre 0 y 100.";
    return resultado;
  }

  const std::string fecha = LeerTextoOPorDefecto(entrada, "fecha", "");
  if (fecha.empty()) {
    pedido.fecha = HoyLocal();
  } else if (!LeerFechaPedido(fecha, pedido.fecha)) {
    resultado.errorText = "Fecha invalida: \"" + fecha + "\". Use AAAA-MM-DD.";
    return resultado;
  }

  auto items = entrada.find("items");
  if (items == entrada.end() || !items->is_array()) {
    resultado.errorText = "Falta items: es una lista con al menos un producto.";
    return resultado;
  }
  if (items->empty()) {
    resultado.errorText = "items esta vacio: el pedido necesita al menos un producto.";
    return resultado;
  }

  // Opening, the turn and the write lock are not refusals: their errors
  // reach the caller. Its fixed SQL reads nothing a previous user of a
  // cached connection left behind.
  TConexionPrestada prestada = conexiones != nullptr
                                   ? conexiones->Tomar(rutaBase, EModoConexion::Escritura)
                                   : TConexionPrestada(std::make_unique<TDB>(rutaBase));
  TDB& db = *prestada;
  {
    std::optional<TEscritorEnTurno> escritor;
    if (turno != nullptr) escritor.emplace(*turno, db);
    db.Exec("BEGIN IMMEDIATE");
    try {
      EscribirPedido(db, pedido, *items);
      db.Exec("COMMIT");
    } catch (const ERechazo& e) {
      Deshacer(db);
      resultado.errorText = e.what();
      return resultado;
    } catch (const std::exception& e) {
      Deshacer(db);
      resultado.errorText = std::string("No se pudo crear el pedido: ") + e.what();
      return resultado;
    }
  }
  resultado.resultJson = TextoResultado(pedido);
  return resultado;
}

double Redondear2(double x) {
  // Separate statements, so no fused multiply-add changes where halves fall.
  double centavos = x * 100;
  if (x >= 0) {
    centavos = centavos + 0.5;
  } else {
    centavos = centavos - 0.5;
  }
  return std::trunc(centavos) / 100;
}

int64_t FechaUnix(std::chrono::local_seconds d) {
  return d.time_since_epoch().count() - plataforma::DesfaseUtc(std::time(nullptr));
}

std::string NumeroTexto(double x) {
  if (!std::isfinite(x)) return "0";
  // 15 significant digits: d.dddddddddddddde±XX
  char buf[40];
  auto fin =
      std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14).ptr;
  std::string_view texto(buf, static_cast<size_t>(fin - buf));
  const size_t e = texto.find('e');
  std::string digitos;
  digitos += texto[0];
  digitos.append(texto.substr(2, e - 2));
  int exponente = 0;
  std::string_view exp = texto.substr(e + 1);
  if (!exp.empty() && exp[0] == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponente);

  // Digits of |x| * 10^4, rounded half away from zero on the decimal digits.
  const int conservar = exponente + 1 + 4;
  std::string escalado;
  if (conservar >= static_cast<int>(digitos.size())) {
    escalado = digitos + std::string(static_cast<size_t>(conservar) - digitos.size(), '0');
  } else if (conservar >= 0) {
    escalado = digitos.substr(0, static_cast<size_t>(conservar));
    if (digitos[static_cast<size_t>(conservar)] >= '5') IncrementarDigitos(escalado);
  }
  const size_t primero = escalado.find_first_not_of('0');
  if (primero == std::string::npos) return "0";
  escalado.erase(0, primero);
  if (escalado.size() < 5) escalado.insert(0, 5 - escalado.size(), '0');

  std::string entero = escalado.substr(0, escalado.size() - 4);
  std::string decimales = escalado.substr(escalado.size() - 4);
  while (!decimales.empty() && decimales.back() == '0') decimales.pop_back();
  std::string r = x < 0 ? "-" : "";
  r += entero;
  if (!decimales.empty()) r += "." + decimales;
  return r;
}

}  // namespace orvan
