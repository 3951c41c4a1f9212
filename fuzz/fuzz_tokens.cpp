// Base64Decode and ValidateToken on any bytes: no crash, Base64 round trips,
// and nothing but a token signed with the password is ever accepted.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "bridge/tokens.h"
#include "comun.h"
#include "foundation/sha256_base64.h"

namespace orvan {

namespace {

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void ProbarBase64(const std::string& s) {
  if (Base64Decode(Base64Encode(s)) != s) Fallo("Base64 no vuelve igual", s);
  // Decoding only looks at alphabet characters before the first "=".
  std::string limpio;
  for (char c : s) {
    if (c == '=') break;
    if (std::string_view(kAlfabeto).find(c) != std::string_view::npos) limpio += c;
  }
  const std::string d = Base64Decode(s);
  if (d != Base64Decode(limpio)) Fallo("Base64Decode lee algo fuera del alfabeto", s);
  if (d.size() != limpio.size() * 6 / 8) Fallo("Base64Decode da un largo inesperado", s);
  if (Base64Decode(Base64Encode(d)) != d) Fallo("Base64 de lo decodificado no vuelve igual", s);
}

void ProbarToken(FuzzedDataProvider& p) {
  const std::string pass = p.ConsumeRandomLengthString(24);
  const int64_t ahora = p.ConsumeIntegralInRange<int64_t>(0, 4102444800);  // up to 2100
  const std::string token = p.ConsumeRemainingBytesAsString();

  const TValidacionToken v = ValidateToken(token, pass, ahora);
  if (v.valido != v.mensaje.empty()) Fallo("resultado y mensaje no concuerdan", token);
  if (!v.valido && v.mensaje != "Formato de token inválido" &&
      v.mensaje != "Token inválido o expirado") {
    Fallo("mensaje de rechazo desconocido", v.mensaje);
  }
  if (v.valido) {
    const size_t punto = token.find('.');
    if (punto == std::string::npos || token.find('.', punto + 1) != std::string::npos ||
        token.substr(punto + 1) != HmacSha256Hex(pass, token.substr(0, punto))) {
      Fallo("se aceptó un token sin la firma de la contraseña", token);
    }
  }

  // A token issued now is valid through its last second, and any one byte
  // changed makes it invalid.
  const std::string emitido = IssueToken(pass, ahora);
  if (!ValidateToken(emitido, pass, ahora).valido ||
      !ValidateToken(emitido, pass, ahora + kVidaToken).valido ||
      ValidateToken(emitido, pass, ahora + kVidaToken + 1).valido) {
    Fallo("vigencia del token emitido", emitido);
  }
  if (!token.empty()) {
    std::string cambiado = emitido;
    const size_t i = static_cast<unsigned char>(token[0]) % cambiado.size();
    cambiado[i] = static_cast<char>(cambiado[i] ^ (token.size() > 1 ? token[1] | 1 : 1));
    if (ValidateToken(cambiado, pass, ahora).valido) Fallo("token alterado aceptado", cambiado);
  }
  if (ValidateToken(emitido, pass + "x", ahora).valido) {
    Fallo("token aceptado con otra contraseña", emitido);
  }
}

int ProbarEntrada(const uint8_t* datos, size_t largo) {
  FuzzedDataProvider p(datos, largo);
  if (p.ConsumeBool()) {
    ProbarBase64(p.ConsumeRemainingBytesAsString());
  } else {
    ProbarToken(p);
  }
  return 0;
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  return orvan::ProbarEntrada(datos, largo);
}
