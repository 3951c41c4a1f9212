#include "foundation/json_miembros.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orvan {

namespace {

bool EsEspacio(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool EsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What a number or a literal (true, false, null) may be written with; the
// caller's parser checks the form.
bool EsDeEscalar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '+' || c == '-' || c == '.' ||
         c == 'E';
}

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The reader's position in the text.
class TLector {
 public:
  explicit TLector(std::string_view t) : t_(t) {}

  void SaltarEspacios() {
    while (i_ < t_.size() && EsEspacio(t_[i_])) ++i_;
  }
  bool Fin() const { return i_ >= t_.size(); }
  char Actual() const { return t_[i_]; }
  bool Tomar(char c) {
    if (Fin() || t_[i_] != c) return false;
    ++i_;
    return true;
  }
  size_t Posicion() const { return i_; }
  std::string_view Desde(size_t inicio) const { return t_.substr(inicio, i_ - inicio); }

  // A string: control bytes refused, escapes checked for form only.
  bool Cadena() {
    if (!Tomar('"')) return false;
    while (i_ < t_.size()) {
      // One pass up to the next quote, backslash or control byte: each byte
      // is looked at once, however many escapes the string holds.
      while (i_ < t_.size()) {
        const unsigned char c = static_cast<unsigned char>(t_[i_]);
        if (c == '"' || c == '\\') break;
        if (c < 0x20) return false;
        ++i_;
      }
      if (i_ >= t_.size()) return false;
      if (t_[i_] == '"') {
        ++i_;
        return true;
      }
      // A backslash.
      if (++i_ >= t_.size()) return false;
      const char e = t_[i_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++i_) {
          if (i_ >= t_.size() || !EsHex(t_[i_])) return false;
        }
      } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
        return false;
      }
    }
    return false;
  }

  // Any value, delimited only: brackets balanced, strings read as above,
  // scalars as a run of the characters they may hold.
  bool Valor() {
    if (Fin()) return false;
    const char c = Actual();
    if (c == '"') return Cadena();
    if (c == '{' || c == '[') {
      std::string pila;
      while (!Fin()) {
        const char d = Actual();
        if (d == '"') {
          if (!Cadena()) return false;
          continue;
        }
        ++i_;
        if (d == '{' || d == '[') {
          pila.push_back(d == '{' ? '}' : ']');
        } else if (d == '}' || d == ']') {
          if (pila.empty() || pila.back() != d) return false;
          pila.pop_back();
          if (pila.empty()) return true;
        } else if (static_cast<unsigned char>(d) < 0x20 && !EsEspacio(d)) {
          return false;
        }
      }
      return false;
    }
    const size_t inicio = i_;
    while (!Fin() && EsDeEscalar(Actual())) ++i_;
    return i_ > inicio;
  }

 private:
  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

std::optional<std::vector<TMiembroJson>> MiembrosDeObjeto(std::string_view texto) {
  TLector lector(texto);
  std::vector<TMiembroJson> miembros;
  lector.SaltarEspacios();
  if (!lector.Tomar('{')) return std::nullopt;
  lector.SaltarEspacios();
  if (!lector.Tomar('}')) {
    for (;;) {
      lector.SaltarEspacios();
      size_t inicio = lector.Posicion();
      if (!lector.Cadena()) return std::nullopt;
      TMiembroJson m;
      m.clave = lector.Desde(inicio);
      lector.SaltarEspacios();
      if (!lector.Tomar(':')) return std::nullopt;
      lector.SaltarEspacios();
      inicio = lector.Posicion();
      if (!lector.Valor()) return std::nullopt;
      m.valor = lector.Desde(inicio);
      miembros.push_back(m);
      lector.SaltarEspacios();
      if (lector.Tomar('}')) break;
      if (!lector.Tomar(',')) return std::nullopt;
    }
  }
  lector.SaltarEspacios();
  if (!lector.Fin()) return std::nullopt;
  return miembros;
}

bool RecorrerCadenaAscii(std::string_view valor,
                         const std::function<void(std::string_view)>& destino, size_t tope) {
  if (valor.size() < 2 || valor.front() != '"' || valor.back() != '"') return false;
  const std::string_view cuerpo = valor.substr(1, valor.size() - 2);
  if (tope == 0) tope = 1;
  std::string trozo;
  trozo.reserve(std::min(tope, cuerpo.size()));
  auto entregar = [&] {
    if (!trozo.empty()) destino(trozo);
    trozo.clear();
  };
  size_t i = 0;
  while (i < cuerpo.size()) {
    // Plain runs go out as views of the text, without a copy.
    size_t j = i;
    while (j < cuerpo.size() && j - i < tope) {
      const unsigned char c = static_cast<unsigned char>(cuerpo[j]);
      if (c == '\\' || c == '"' || c < 0x20 || c >= 0x80) break;
      ++j;
    }
    if (j > i) {
      entregar();
      destino(cuerpo.substr(i, j - i));
      i = j;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(cuerpo[i]);
    if (c != '\\' || i + 1 >= cuerpo.size()) return false;
    const char e = cuerpo[i + 1];
    char resuelto = 0;
    switch (e) {
      case '"':
        resuelto = '"';
        break;
      case '\\':
        resuelto = '\\';
        break;
      case '/':
        resuelto = '/';
        break;
      case 'b':
        resuelto = '\b';
        break;
      case 'f':
        resuelto = '\f';
        break;
      case 'n':
        resuelto = '\n';
        break;
      case 'r':
        resuelto = '\r';
        break;
      case 't':
        resuelto = '\t';
        break;
      case 'u': {
        if (i + 6 > cuerpo.size()) return false;
        int codigo = 0;
        for (size_t k = i + 2; k < i + 6; ++k) {
          if (!EsHex(cuerpo[k])) return false;
          codigo = codigo * 16 + ValorHex(cuerpo[k]);
        }
        // Beyond ASCII (and so any surrogate): the caller's parser decides.
        if (codigo >= 0x80) return false;
        trozo += static_cast<char>(codigo);
        i += 6;
        if (trozo.size() >= tope) entregar();
        continue;
      }
      default:
        return false;
    }
    trozo += resuelto;
    i += 2;
    if (trozo.size() >= tope) entregar();
  }
  entregar();
  return true;
}

}  // namespace orvan
