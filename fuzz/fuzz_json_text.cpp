// JsonEscape, JsonFloat and TJsonBuf: whatever they are given, the text
// they write is JSON, and it reads back as what was written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <string>

#include "comun.h"
#include "foundation/json.h"
#include "foundation/json_text.h"

namespace orvan {

namespace {

void ProbarEscape(const std::string& s) {
  const std::string e = JsonEscape(s);
  std::string anexo = "x";
  JsonEscapeAppend(anexo, s);
  if (anexo != "x" + e) Fallo("JsonEscapeAppend difiere de JsonEscape", s);
  const std::string doc = "\"" + e + "\"";
  if (!JsonLaxo(doc)) Fallo("JsonEscape no da una cadena JSON", doc);
  if (!SecuenciasCompletas(e)) Fallo("JsonEscape deja una secuencia UTF-8 incompleta", e);
  if (Utf8Estricto(s)) {
    // Valid text must come back unchanged through a strict parser.
    const json leido = json::parse(doc, nullptr, false);
    if (leido.is_discarded() || leido.get<std::string>() != s) {
      Fallo("JsonEscape de texto UTF-8 válido no vuelve igual", doc);
    }
  }
}

void ProbarFloat(double v) {
  const std::string t = JsonFloat(v);
  if (std::isnan(v) || std::isinf(v)) {
    if (t != "null") Fallo("NaN o infinito no da null", t);
    return;
  }
  const json leido = json::parse(t, nullptr, false);
  if (leido.is_discarded() || !leido.is_number()) Fallo("JsonFloat no da un número JSON", t);
  const double r = leido.get<double>();
  const double tolerancia = std::fabs(v) * 1e-14;
  if (!(std::fabs(r - v) <= tolerancia) && !(std::fpclassify(v) == FP_SUBNORMAL)) {
    Fallo("JsonFloat cambia el valor más allá de 15 cifras", t);
  }
  const double m = std::fabs(v);
  if (m >= 0.0001 && m < 1e15 && std::trunc(v) == v &&
      t != std::to_string(static_cast<int64_t>(v))) {
    Fallo("un entero no sale como entero", t);
  }
}

// A random value tree: at most 31 open containers, strings made valid so a
// strict parser can compare them.
json Arbol(FuzzedDataProvider& p, int profundidad) {
  const int tipo = p.ConsumeIntegralInRange(0, profundidad >= 31 ? 3 : 5);
  switch (tipo) {
    case 0:
      return nullptr;
    case 1:
      return p.ConsumeIntegral<int64_t>();
    case 2: {
      const double d = p.ConsumeFloatingPoint<double>();
      return std::isfinite(d) ? json(d) : json(nullptr);
    }
    case 3: {
      std::string s = p.ConsumeRandomLengthString(40);
      if (!Utf8Estricto(s)) {
        for (char& c : s) c &= 0x7F;
      }
      return s;
    }
    case 4: {
      json a = json::array();
      const int n = p.ConsumeIntegralInRange(0, 6);
      for (int i = 0; i < n && p.remaining_bytes() > 0; ++i) a.push_back(Arbol(p, profundidad + 1));
      return a;
    }
    default: {
      json o = json::object();
      const int n = p.ConsumeIntegralInRange(0, 6);
      for (int i = 0; i < n && p.remaining_bytes() > 0; ++i) {
        std::string k = p.ConsumeRandomLengthString(12);
        if (!Utf8Estricto(k)) {
          for (char& c : k) c &= 0x7F;
        }
        o[k] = Arbol(p, profundidad + 1);
      }
      return o;
    }
  }
}

void Escribir(const json& v, TJsonBuf& b) {
  switch (v.type()) {
    case json::value_t::null:
      return b.AddNull();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return b.AddInt(v.get<int64_t>());
    case json::value_t::number_float:
      return b.AddFloat(v.get<double>());
    case json::value_t::string:
      return b.AddString(v.get<std::string>());
    case json::value_t::array:
      b.BeginArray();
      for (const auto& e : v) Escribir(e, b);
      return b.EndArray();
    case json::value_t::object:
      b.BeginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        b.AddRawKey("\"" + JsonEscape(it.key()) + "\":");
        Escribir(it.value(), b);
      }
      return b.EndObject();
    default:
      Fallo("tipo inesperado en el árbol");
  }
}

bool Iguales(const json& a, const json& b) {
  if (a.is_number_float() || b.is_number_float()) {
    if (!a.is_number() || !b.is_number()) return false;
    const double x = a.get<double>(), y = b.get<double>();
    return std::fabs(x - y) <= std::fabs(x) * 1e-14 || std::fpclassify(x) == FP_SUBNORMAL;
  }
  if (a.is_number_integer() && b.is_number_integer()) return a.get<int64_t>() == b.get<int64_t>();
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!Iguales(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end(); ++i, ++j) {
      if (i.key() != j.key() || !Iguales(i.value(), j.value())) return false;
    }
    return true;
  }
  return a == b;
}

void ProbarBuf(FuzzedDataProvider& p) {
  // Always a container at the top: bare values are JsonEscape/JsonFloat's.
  json arbol = p.ConsumeBool() ? json::array() : json::object();
  const int n = p.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < n && p.remaining_bytes() > 0; ++i) {
    if (arbol.is_array()) {
      arbol.push_back(Arbol(p, 1));
    } else {
      arbol[p.ConsumeRandomLengthString(8)] = Arbol(p, 1);
    }
  }
  if (arbol.is_object()) {
    // Keys came straight from the input: keep the strict-UTF-8 ones only.
    json limpio = json::object();
    for (auto it = arbol.begin(); it != arbol.end(); ++it) {
      if (Utf8Estricto(it.key())) limpio[it.key()] = it.value();
    }
    arbol = std::move(limpio);
  }
  TJsonBuf b;
  Escribir(arbol, b);
  const std::string texto = b.GetText();
  if (texto != b.GetText()) Fallo("GetText no repite el texto");
  const json leido = json::parse(texto, nullptr, false);
  if (leido.is_discarded()) Fallo("TJsonBuf no da JSON", texto);
  if (!Iguales(leido, arbol)) Fallo("TJsonBuf no da lo escrito", texto);
}

int ProbarEntrada(const uint8_t* datos, size_t largo) {
  FuzzedDataProvider p(datos, largo);
  switch (p.ConsumeIntegralInRange(0, 2)) {
    case 0:
      ProbarEscape(p.ConsumeRemainingBytesAsString());
      break;
    case 1: {
      double v = 0;
      const auto bytes = p.ConsumeBytes<uint8_t>(sizeof v);
      if (!bytes.empty()) std::memcpy(&v, bytes.data(), bytes.size());
      ProbarFloat(v);
      break;
    }
    default:
      ProbarBuf(p);
  }
  return 0;
}

}  // namespace

}  // namespace orvan

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  return orvan::ProbarEntrada(datos, largo);
}
