#include "foundation/json_arbol.h"

#include <string>
#include <utility>

#include "foundation/siphash.h"

namespace orvan {

namespace {

// Up to this many members an object is searched one by one: cheaper than
// hashing, and most objects of a request are this small.
constexpr size_t kPocos = 8;

// json::parse's own tree builder (nlohmann's json_sax_dom_parser), with the
// members of each open object found through TMiembrosJson.
class TConstructor {
 public:
  TConstructor(json& raiz, size_t profundidadMaxima) : raiz_(raiz), limite_(profundidadMaxima) {}

  bool null() { return Poner(nullptr); }
  bool boolean(bool v) { return Poner(v); }
  bool number_integer(json::number_integer_t v) { return Poner(v); }
  bool number_unsigned(json::number_unsigned_t v) { return Poner(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return Poner(v); }
  bool string(json::string_t& v) { return Poner(v); }
  bool binary(json::binary_t& v) { return Poner(std::move(v)); }

  bool start_object(size_t) {
    abiertos_.push_back(Valor(json::value_t::object));
    miembros_.emplace_back();
    return true;
  }
  bool key(json::string_t& clave) {
    // A key counts as deep as the values beside it, as json::parse's
    // callback is told.
    Vigilar();
    miembro_ = &miembros_.back().Miembro(*abiertos_.back(), clave);
    return true;
  }
  bool end_object() {
    abiertos_.pop_back();
    miembros_.pop_back();
    return true;
  }
  bool start_array(size_t) {
    abiertos_.push_back(Valor(json::value_t::array));
    return true;
  }
  bool end_array() {
    abiertos_.pop_back();
    return true;
  }

  // The parser's own exception, of its own type, as json::parse throws it.
  template <class Excepcion>
  bool parse_error(size_t, const std::string&, const Excepcion& e) {
    throw e;
  }

 private:
  template <class V>
  bool Poner(V&& v) {
    Valor(std::forward<V>(v));
    return true;
  }

  // Where the new value goes: the root, the end of the open array, or the
  // member whose key came last.
  template <class V>
  json* Valor(V&& v) {
    Vigilar();
    if (abiertos_.empty()) {
      raiz_ = json(std::forward<V>(v));
      return &raiz_;
    }
    json& padre = *abiertos_.back();
    if (padre.is_array()) {
      auto& lista = padre.get_ref<json::array_t&>();
      lista.emplace_back(std::forward<V>(v));
      return &lista.back();
    }
    *miembro_ = json(std::forward<V>(v));
    return miembro_;
  }

  void Vigilar() const {
    if (limite_ != 0 && abiertos_.size() > limite_) throw EJsonDemasiadoAnidado();
  }

  json& raiz_;
  const size_t limite_;
  std::vector<json*> abiertos_;           // the containers open now, outermost first
  std::vector<TMiembrosJson> miembros_;   // one per open object
  json* miembro_ = nullptr;
};

}  // namespace

json& TMiembrosJson::Miembro(json& objeto, std::string_view clave) {
  json::object_t::Container& lista = objeto.get_ref<json::object_t&>();
  if (lista.size() < kPocos) {
    for (auto& m : lista) {
      if (m.first == clave) return m.second;
    }
    lista.emplace_back(std::string(clave), nullptr);
    return lista.back().second;
  }
  if (2 * (lista.size() + 1) > ranuras_.size()) Indexar(objeto.get_ref<json::object_t&>());
  const size_t mascara = ranuras_.size() - 1;
  for (size_t i = SipHash24(ClaveSipDelProceso(), clave) & mascara;; i = (i + 1) & mascara) {
    if (ranuras_[i] == 0) {
      lista.emplace_back(std::string(clave), nullptr);
      ranuras_[i] = lista.size();
      return lista.back().second;
    }
    auto& m = lista[ranuras_[i] - 1];
    if (m.first == clave) return m.second;
  }
}

// Every member again, in a table with room for as many more: rebuilt each
// time the object doubles, so each member is placed a constant number of
// times on average.
void TMiembrosJson::Indexar(const json::object_t& miembros) {
  const json::object_t::Container& lista = miembros;
  size_t largo = 16;
  while (largo < 4 * lista.size()) largo *= 2;
  ranuras_.assign(largo, 0);
  const size_t mascara = largo - 1;
  for (size_t p = 0; p < lista.size(); ++p) {
    size_t i = SipHash24(ClaveSipDelProceso(), lista[p].first) & mascara;
    while (ranuras_[i] != 0) i = (i + 1) & mascara;
    ranuras_[i] = p + 1;
  }
}

json ParsearJson(std::string_view texto, size_t profundidadMaxima) {
  json raiz;
  TConstructor constructor(raiz, profundidadMaxima);
  json::sax_parse(texto.begin(), texto.end(), &constructor);
  return raiz;
}

}  // namespace orvan
