// The request and answer of one HTTP exchange as the bridge sees them, with
// no sockets involved, and the response helpers every handler uses.
//
// The HTTP layer (listener.cpp) fills a TPeticion, the router fills a
// TRespuesta, and the HTTP layer sends it: status, headers and either the
// body text or, when `archivo` is set, that file streamed from disk.
//
// Thread rule: one per request, never shared. TextoJson throws
// std::runtime_error for an array or object member; nothing else throws
// except std::bad_alloc.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

struct TPeticion {
  std::string metodo;  // as sent, e.g. "POST"
  std::string url;     // request target as sent (path and query)
  std::string remoto;  // client IP address as text
  std::vector<std::pair<std::string, std::string>> cabeceras;
  std::string cuerpo;  // body bytes, taken as UTF-8
  // Set by the HTTP layer: true once the peer has closed or reset the
  // connection while the handler still works (a cheap poll, callable on the
  // request's thread while the handler runs). Empty outside a listener.
  std::function<bool()> clienteSeFue;

  // First header of that name (ASCII case ignored); empty when absent.
  std::string Cabecera(std::string_view nombre) const;
  bool TieneCabecera(std::string_view nombre) const;
};

struct TRespuesta {
  int status = 200;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> cabeceras;
  std::string cuerpo;
  // When not empty, the body is this file, streamed; cuerpo is ignored.
  std::string archivo;
  // Delete `archivo` after sending it, or when the client goes away.
  bool borrarArchivo = false;
  // Set once a handler has answered (used by the access log and tests).
  bool respondida = false;
  // Hold the answer this long before sending it (password back-off). The
  // HTTP layer waits on the connection's own timer, not in the handler.
  std::chrono::milliseconds retraso{0};
};

// JSON with the CORS headers and Connection: close.
void ResponderJson(TRespuesta& r, int status, std::string cuerpo);
// Status 200, text/html; charset=utf-8, no-store, Connection: close.
void ResponderHtml(TRespuesta& r, std::string html);
// Caller's content type, no-store, Connection: close.
void Responder(TRespuesta& r, int status, const std::string& contentType, std::string cuerpo);

// {"error":"<escaped message>"}
std::string ErrorJson(std::string_view mensaje);
// A member as text: strings their text, numbers and booleans their JSON
// form, missing or null empty; an array or object throws.
std::string TextoJson(const nlohmann::ordered_json& objeto, const std::string& nombre);
// Now as whole seconds since 1970-01-01 00:00 UTC.
int64_t AhoraUnix();

}  // namespace orvan
