#include "bridge/cuerpo_puente.h"

#include "foundation/json.h"
#include "http/http.h"

namespace orvan {

namespace {

// A key that spells one of these names takes at most six bytes a letter
// (\u0061) and its quotes: longer keys are not even decoded.
constexpr size_t kClaveMaxima = 2 + 6 * 6;

bool EsClave(std::string_view escrita, std::string_view nombre) {
  if (escrita.size() > kClaveMaxima) return false;
  if (escrita.find('\\') == std::string_view::npos) {
    return escrita.substr(1, escrita.size() - 2) == nombre;
  }
  return TextoDeCadena(escrita) == nombre;
}

}  // namespace

TCuerpoPuente LeerCuerpoPuente(std::string_view cuerpo) {
  TCuerpoPuente c;
  c.revision = RevisarJson(cuerpo, [&c](std::string_view clave, std::string_view valor) {
    if (EsClave(clave, "action")) {
      c.accion = valor;
    } else if (EsClave(clave, "token")) {
      c.token = valor;
    } else if (EsClave(clave, "pass")) {
      c.pass = valor;
    }
  });
  if (!c.revision.valido) c = TCuerpoPuente{c.revision, {}, {}, {}};
  return c;
}

std::string MotivoJson(const TRevisionJson& revision) {
  if (revision.desborde) return "error 406 del lector JSON";
  return "error de sintaxis en el byte " + std::to_string(revision.byte);
}

std::string_view TextoMiembro(std::string_view escrito, std::string& almacen) {
  if (escrito.empty()) return {};
  if (escrito.front() == '"') {
    if (escrito.find('\\') == std::string_view::npos) return escrito.substr(1, escrito.size() - 2);
    almacen = TextoDeCadena(escrito);
    return almacen;
  }
  // Any other kind is small or refused: TextoJson itself says which text.
  json uno = json::object();
  uno["v"] = ValorPlano(escrito);
  almacen = TextoJson(uno, "v");
  return almacen;
}

}  // namespace orvan
