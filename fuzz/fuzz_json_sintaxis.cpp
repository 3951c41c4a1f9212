// The JSON readers of untrusted bodies against nlohmann's json::parse, on
// any bytes: RevisarJson accepts exactly what json::parse accepts and
// refuses the rest at the byte it names (or as its number overflow);
// ParsearJson builds the same tree (member order and repeated keys
// included) or throws the same error; with a depth limit it refuses exactly
// what json::parse refused through the MCP endpoint's depth callback; and
// the top-level members RevisarJson shows are, last one counting, the
// members of the whole tree, their plain values equal to the tree's.
#include <string>
#include <string_view>
#include <vector>

#include "comun.h"
#include "foundation/json.h"
#include "foundation/json_arbol.h"
#include "foundation/json_sintaxis.h"

namespace orvan {

namespace {

constexpr size_t kProfundidad = 8;

struct TOraculo {
  TVeredictoJson veredicto;
  json arbol;  // when valid
};

TOraculo Oraculo(const std::string& texto) {
  TOraculo o;
  o.veredicto = VeredictoJson(texto);
  if (o.veredicto.valido) o.arbol = json::parse(texto);
  return o;
}

void ProbarRevision(const std::string& texto, const TOraculo& oraculo) {
  std::vector<std::pair<std::string_view, std::string_view>> miembros;
  const TRevisionJson r = RevisarJson(texto, [&](std::string_view clave, std::string_view valor) {
    miembros.emplace_back(clave, valor);
  });
  const TVeredictoJson& v = oraculo.veredicto;
  if (r.valido != v.valido) Fallo("RevisarJson y json::parse no coinciden", texto);
  if (!r.valido) {
    if (r.desborde != v.desborde) Fallo("desborde visto de otro modo", texto);
    if (!r.desborde && r.byte != v.byte) Fallo("otro byte que json::parse", texto);
    return;
  }
  if ((r.raiz == '{') != oraculo.arbol.is_object()) Fallo("raíz de otro tipo", texto);
  if (!oraculo.arbol.is_object()) {
    if (!miembros.empty()) Fallo("miembros de algo que no es objeto", texto);
    return;
  }
  // Last one counts: walking the members in order and keeping the last of
  // each key gives the tree's keys, and each plain value is the tree's.
  json ultimos = json::object();
  for (const auto& [clave, valor] : miembros) {
    ultimos[TextoDeCadena(clave)] = ValorPlano(valor);
  }
  if (ultimos.size() != oraculo.arbol.size()) Fallo("miembros contados de otro modo", texto);
  for (const auto& [clave, valor] : oraculo.arbol.items()) {
    auto it = ultimos.find(clave);
    if (it == ultimos.end()) Fallo("un miembro del árbol no visto", texto);
    const bool contenedor = valor.is_structured();
    if (contenedor ? it->type() != valor.type() : it->dump() != valor.dump()) {
      Fallo("valor plano distinto del árbol", texto);
    }
  }
}

void ProbarArbol(const std::string& texto, const TOraculo& oraculo) {
  const TVeredictoJson& v = oraculo.veredicto;
  try {
    const json arbol = ParsearJson(texto);
    if (!v.valido) Fallo("ParsearJson acepta lo que json::parse rehúsa", texto);
    if (arbol != oraculo.arbol || arbol.dump() != oraculo.arbol.dump()) {
      Fallo("árbol distinto del de json::parse", texto);
    }
  } catch (const json::parse_error& e) {
    if (v.valido || v.desborde || v.byte != e.byte) Fallo("otro error que json::parse", texto);
  } catch (const json::out_of_range&) {
    if (v.valido || !v.desborde) Fallo("otro error que json::parse", texto);
  }

  // The depth rule, against json::parse told every depth by its callback
  // (malformed text refused without an exception: only depth throws).
  bool hondoOraculo = false;
  try {
    [[maybe_unused]] const json arbol = json::parse(
        texto,
        [](int profundidad, json::parse_event_t, json&) {
          if (profundidad > static_cast<int>(kProfundidad)) throw EJsonDemasiadoAnidado();
          return true;
        },
        false);
  } catch (const EJsonDemasiadoAnidado&) {
    hondoOraculo = true;
  }
  bool hondo = false;
  try {
    ParsearJson(texto, kProfundidad);
  } catch (const EJsonDemasiadoAnidado&) {
    hondo = true;
  } catch (const json::exception&) {
  }
  if (hondo != hondoOraculo) Fallo("límite de profundidad distinto del de la llamada", texto);
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  const std::string texto(reinterpret_cast<const char*>(datos), largo);
  const orvan::TOraculo oraculo = orvan::Oraculo(texto);
  orvan::ProbarRevision(texto, oraculo);
  orvan::ProbarArbol(texto, oraculo);
  return 0;
}
