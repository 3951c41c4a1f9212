#include "mcp/argumentos.h"

#include <cmath>
#include <limits>

#include "foundation/cadenas.h"

namespace orvan {

namespace {

int64_t RedondearPar(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);  // default rounding mode: halves to even
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

}  // namespace

// ---- Arguments ----

std::string LeerTexto(const json& args, const char* nombre) {
  if (!args.is_object()) return std::string();
  auto it = args.find(nombre);
  if (it == args.end() || !it->is_string()) return std::string();
  return it->get<std::string>();
}

std::string LeerTextoRecortado(const json& args, const char* nombre) {
  return Recortar(LeerTexto(args, nombre));
}

std::optional<double> LeerNumero(const json& args, const char* nombre) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(nombre);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

int64_t LeerEntero(const json& args, const char* nombre, int64_t defecto) {
  if (!args.is_object()) return defecto;
  auto it = args.find(nombre);
  if (it == args.end() || !it->is_number()) return defecto;
  return EnteroDe(args, nombre);
}

bool LeerBooleano(const json& args, const char* nombre, bool defecto) {
  if (!args.is_object()) return defecto;
  auto it = args.find(nombre);
  if (it == args.end() || !it->is_boolean()) return defecto;
  return it->get<bool>();
}

// ---- Rows ----

int64_t EnteroDe(const json& fila, const char* nombre) {
  if (!fila.is_object()) return 0;
  auto it = fila.find(nombre);
  if (it == fila.end()) return 0;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    const uint64_t u = it->get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(u);
  }
  if (it->is_number_float()) return RedondearPar(it->get<double>());
  return 0;
}

double NumeroDe(const json& fila, const char* nombre) {
  if (!fila.is_object()) return 0;
  auto it = fila.find(nombre);
  if (it == fila.end() || !it->is_number()) return 0;
  return it->get<double>();
}

}  // namespace orvan
