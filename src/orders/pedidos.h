// Order creation: one sales order ("orden de pedido") with its lines, built
// from a JSON description and written in one write transaction.
//
// CrearPedido writes one header row in `pedidos`, one row per line in
// `pedidos_items`, and advances the cost centre's counter in
// `aa_contadores` (c_pedido), all inside "BEGIN IMMEDIATE" ... "COMMIT". The
// order is created open ("ABIERTO") and not approved ("NO"); stock is
// neither checked nor moved. Unit prices include tax (IVA).
//
// Usage (`entrada` already parsed, e.g. a /proxy request body):
//   TResultadoPedido r = CrearPedido(entrada, rutaBase);
//   if (r.errorText.empty()) Responder(200, r.resultJson);
//   else Responder(400, ErrorJson(r.errorText));
//
// Input keys (exact, case-sensitive; a key of another JSON type counts as
// absent; texts are trimmed of bytes below 33 at both ends): cCostos ("01"),
// tercero1 ("002"), tercero1name (looked up in terceros), tercero2 ("003"),
// tercero2name (looked up), notas ("-"), descuento (0, percent 0..100),
// fecha ("AAAA-MM-DD", today), items (required: objects with codigo,
// cantidad, optional valor and iva). Other keys are ignored, so a whole
// /proxy request body is valid input.
//
// Thread rule: any thread; each call uses a connection of its own and
// shares nothing else. Concurrent calls of this process queue in the
// writers' turn they are given (sqlite/turno_escritura.h), and all writers
// meet SQLite's write lock, taken before the counter is read. Output never
// depends on the process locale.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvan {

class TTurnoEscritura;
class TCacheConexiones;

// One order line while the order is being built.
struct TItemPedido {
  std::string codigo;    // trimmed product code from the input
  std::string producto;  // inventario.nombre, as stored
  double cantidad = 0;
  double valor = 0;     // unit price with tax, after defaulting
  double iva = 0;       // tax rate in percent, after defaulting
  double totalIva = 0;  // tax in the line, rounded to cents
  double total = 0;     // line amount without tax, rounded to cents
  double subTotal = 0;  // line amount with tax, rounded to cents
};

// Exactly one member is non-empty on return. `resultJson` is the compact
// result object ({"ok":true,"documento":...,"total":...}); `errorText` is a
// Spanish message for the client, and then nothing was written.
struct TResultadoPedido {
  std::string resultJson;
  std::string errorText;
};

// Creates the order described by `entrada` in the database at `rutaBase`,
// on a connection taken from `conexiones` when given (else opened for it).
// Refusals and database errors inside the transaction come back in
// `errorText` (after a rollback); a value that is not an object is refused
// too. Once the input is valid and the database open, the call waits for
// its turn in `turno` (not owned; null: no queue) and keeps it until the
// transaction ends. Failing to open the database, or to obtain the turn and
// the write lock within the busy timeout, throws ESqliteError ("database is
// locked" for the latter).
TResultadoPedido CrearPedido(const nlohmann::ordered_json& entrada, const std::string& rutaBase,
                             TTurnoEscritura* turno = nullptr,
                             TCacheConexiones* conexiones = nullptr);

// The same from JSON text: text that does not parse is refused with
// "Los argumentos no son JSON valido."; anything else as above.
TResultadoPedido CrearPedido(const std::string& argsJson, const std::string& rutaBase,
                             TTurnoEscritura* turno = nullptr);

// Rounds to two decimals, halves away from zero: trunc(x*100 +/- 0.5) / 100
// in binary floating point, so 1.005 gives 1 (1.005*100 lies below 100.5).
double Redondear2(double x);

// The local date-time `d` as Unix seconds, converted with the offset from
// UTC in force now (not the one of that date), truncated toward zero.
int64_t FechaUnix(std::chrono::local_seconds d);

// "0.####": at most four decimals, no trailing zeros or bare point, no
// grouping, always "." as the decimal separator. The value is first taken
// to 15 significant digits and then rounded half away from zero. NaN and
// infinities give "0" (amounts are checked to be finite before this).
std::string NumeroTexto(double x);

}  // namespace orvan
