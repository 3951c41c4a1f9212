// The restore body read without a tree, against the whole parse, on any
// bytes: whatever the outline reader vouches for must parse whole to the
// same members, and its upload, walked and decoded in pieces, must give the
// bytes and the 16-byte header the whole parse's Base64Decode gives,
// whatever the size of the pieces (from one byte up; escapes cut pieces of
// their own) and of the blocks written; anything else goes back to the whole
// parse, so no input may be answered differently by the two paths.
#include <string>
#include <string_view>

#include "backups/transferencia.h"
#include "comun.h"
#include "foundation/json.h"
#include "foundation/json_miembros.h"
#include "foundation/sha256_base64.h"

namespace orvan {

namespace {

// Pieces of every small size, each with blocks of some small size, and the
// sizes the server uses.
constexpr size_t kTamanos[][2] = {{1, 1}, {2, 3}, {3, 2}, {4, 5}, {5, 1}, {6, 4},
                                  {7, 7}, {8, 2}, {13, 16}, {16, 3}, {1 << 20, 1 << 20}};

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
  const std::string esperado = Base64Decode(subida->get<std::string>());
  entero.erase("database_base64");
  if (objeto != entero) Fallo("miembros distintos del análisis entero", cuerpo);

  for (const auto& tamanos : kTamanos) {
    const size_t tope = tamanos[0];
    const size_t bloque = tamanos[1];
    std::string escritos;
    bool recorrida = true;
    const TDecodificado d = DecodificarSubida(
        [&](const std::function<void(std::string_view)>& destino) {
          recorrida = RecorrerCadenaAscii(base64, destino, tope);
        },
        [&](std::string_view b) { escritos += b; }, bloque);
    if (!recorrida) Fallo("subida aceptada y luego no recorrida", cuerpo);
    if (escritos != esperado || d.bytes != esperado.size()) {
      Fallo("bytes distintos de la decodificación entera (trozos de " + std::to_string(tope) +
                ")",
            cuerpo);
    }
    if (d.cabecera != esperado.substr(0, 16)) {
      Fallo("cabecera distinta de los 16 primeros bytes (trozos de " + std::to_string(tope) + ")",
            cuerpo);
    }
  }
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  orvan::Probar(std::string(reinterpret_cast<const char*>(datos), largo));
  return 0;
}
