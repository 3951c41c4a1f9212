// The restore body read without a tree, against the whole parse, on any
// bytes: whatever the outline reader vouches for must parse whole to the
// same members and decode to the same bytes; anything else goes back to the
// whole parse, so no input may be answered differently by the two paths.
#include <string>
#include <string_view>

#include "bridge/tokens.h"
#include "bridge/transferencia.h"
#include "comun.h"
#include "foundation/json.h"
#include "foundation/json_miembros.h"

namespace orvan {

namespace {

void Probar(const std::string& cuerpo) {
  json objeto;
  std::string_view base64;
  const bool leido = LeerRestauracion(cuerpo, objeto, base64);

  if (!leido) return;
  json entero;
  bool valido = true;
  try {
    entero = json::parse(cuerpo);
  } catch (const json::exception&) {
    valido = false;
  }
  if (!valido || !entero.is_object()) Fallo("restauración leída de un cuerpo inválido", cuerpo);

  const auto subida = entero.find("database_base64");
  if (subida == entero.end() || !subida->is_string()) Fallo("subida que no es texto", cuerpo);
  std::string esperado = Base64Decode(subida->get<std::string>());
  entero.erase("database_base64");
  if (objeto != entero) Fallo("miembros distintos del análisis entero", cuerpo);

  std::string bytes;
  TBase64Decodificador decodificador;
  if (!RecorrerCadenaAscii(base64,
                           [&](std::string_view trozo) { decodificador.Agregar(trozo, bytes); })) {
    Fallo("subida aceptada y luego no recorrida", cuerpo);
  }
  if (bytes != esperado) Fallo("bytes distintos de la decodificación entera", cuerpo);
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  orvan::Probar(std::string(reinterpret_cast<const char*>(datos), largo));
  return 0;
}
