#include "http/http.h"

#include <chrono>
#include <stdexcept>

#include "foundation/cadenas.h"
#include "foundation/json_text.h"

namespace orvan {

namespace {

void Cerrar(TRespuesta& r) { r.cabeceras.emplace_back("Connection", "close"); }

}  // namespace

std::string TPeticion::Cabecera(std::string_view nombre) const {
  for (const auto& [clave, valor] : cabeceras) {
    if (IgualesSinMayusculas(clave, nombre)) return valor;
  }
  return {};
}

bool TPeticion::TieneCabecera(std::string_view nombre) const {
  for (const auto& c : cabeceras) {
    if (IgualesSinMayusculas(c.first, nombre)) return true;
  }
  return false;
}

void ResponderJson(TRespuesta& r, int status, std::string cuerpo) {
  r.status = status;
  r.contentType = "application/json; charset=UTF-8";
  r.cabeceras.clear();
  r.cabeceras.emplace_back("Access-Control-Allow-Origin", "*");
  r.cabeceras.emplace_back("Access-Control-Allow-Methods", "POST");
  r.cabeceras.emplace_back("Access-Control-Allow-Headers", "Content-Type");
  Cerrar(r);
  r.cuerpo = std::move(cuerpo);
  r.respondida = true;
}

void ResponderHtml(TRespuesta& r, std::string html) {
  r.status = 200;
  r.contentType = "text/html; charset=utf-8";
  r.cabeceras.clear();
  r.cabeceras.emplace_back("Cache-Control", "no-store");
  Cerrar(r);
  r.cuerpo = std::move(html);
  r.respondida = true;
}

void Responder(TRespuesta& r, int status, const std::string& contentType, std::string cuerpo) {
  r.status = status;
  r.contentType = contentType;
  r.cabeceras.clear();
  r.cabeceras.emplace_back("Cache-Control", "no-store");
  Cerrar(r);
  r.cuerpo = std::move(cuerpo);
  r.respondida = true;
}

std::string ErrorJson(std::string_view mensaje) {
  std::string s = "{\"error\":\"";
  JsonEscapeAppend(s, mensaje);
  s += "\"}";
  return s;
}

std::string TextoJson(const nlohmann::ordered_json& objeto, const std::string& nombre) {
  if (!objeto.is_object()) return {};
  auto it = objeto.find(nombre);
  if (it == objeto.end() || it->is_null()) return {};
  if (it->is_string()) return it->get_ref<const std::string&>();
  if (it->is_array()) throw std::runtime_error("Cannot convert data from array value");
  if (it->is_object()) throw std::runtime_error("Cannot convert data from object value");
  if (it->is_number_float()) return JsonFloat(it->get<double>());
  return it->dump();  // integers and booleans
}

int64_t AhoraUnix() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace orvan
