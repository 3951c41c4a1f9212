#include "foundation/json_sintaxis.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <system_error>
#include <vector>

namespace orvan {

namespace {

// What the parser reads past the last byte.
constexpr int kFin = -1;

enum class Ficha {
  Cadena,
  Numero,
  Literal,
  AbreObjeto,
  CierraObjeto,
  AbreLista,
  CierraLista,
  DosPuntos,
  Coma,
  FinTexto,
  Error
};

bool EsBlanco(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool EsDigito(int c) { return c >= '0' && c <= '9'; }

int ValorHex(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// For a number std::from_chars found out of range: whether it is too large
// for a double (the parser's overflow) rather than too small (zero). Only
// the order of magnitude matters, so digits are counted, never converted.
bool Desborda(std::string_view t) {
  size_t i = t[0] == '-' ? 1 : 0;
  int64_t magnitud = 0;  // the power of ten just above the number
  bool cero = true;
  if (t[i] != '0') {
    cero = false;
    for (; i < t.size() && EsDigito(t[i]); ++i) ++magnitud;
  } else {
    ++i;
  }
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && EsDigito(t[i]); ++i) {
      if (!cero) continue;
      if (t[i] == '0') {
        --magnitud;
      } else {
        cero = false;
      }
    }
  }
  if (cero) return false;
  int64_t exponente = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    const bool negativo = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    for (; i < t.size(); ++i) {
      // Saturated: a billion digits could not count for more.
      if (exponente < (int64_t{1} << 40)) exponente = exponente * 10 + (t[i] - '0');
    }
    if (negativo) exponente = -exponente;
  }
  return magnitud + exponente > 0;
}

// A number as the parser's lexer reads it (JSON's form, checked): integers
// that fit 64 bits as such, everything else as a double. False when the
// double overflows, which the parser refuses.
bool Numero(std::string_view t, json* valor) {
  const char* const inicio = t.data();
  const char* const fin = inicio + t.size();
  if (t.find_first_of(".eE") == std::string_view::npos) {
    if (t[0] == '-') {
      int64_t v = 0;
      const auto r = std::from_chars(inicio, fin, v);
      if (r.ec == std::errc() && r.ptr == fin) {
        if (valor != nullptr) *valor = v;
        return true;
      }
    } else {
      uint64_t v = 0;
      const auto r = std::from_chars(inicio, fin, v);
      if (r.ec == std::errc() && r.ptr == fin) {
        if (valor != nullptr) *valor = v;
        return true;
      }
    }
  }
  // Correctly rounded, as the C library's strtod the parser calls, and
  // without the process locale.
  double d = 0;
  if (std::from_chars(inicio, fin, d).ec == std::errc::result_out_of_range) {
    if (Desborda(t)) return false;
    d = t[0] == '-' ? -0.0 : 0.0;
  }
  if (valor != nullptr) *valor = d;
  return true;
}

// nlohmann's lexer, step for step: the same bytes read in the same order and
// counted the same way (reading past the end counts too, and a byte put
// back is uncounted), since its errors report that count. Strings may be
// decoded on the way into `salida`.
class TLexico {
 public:
  explicit TLexico(std::string_view t, std::string* salida = nullptr) : t_(t), salida_(salida) {}

  Ficha Escanear() {
    if (leidos_ == 0 && !SaltarMarca()) return Ficha::Error;
    do {
      Leer();
    } while (EsBlanco(actual_));
    inicio_ = leidos_ - 1;
    switch (actual_) {
      case '[':
        return Ficha::AbreLista;
      case ']':
        return Ficha::CierraLista;
      case '{':
        return Ficha::AbreObjeto;
      case '}':
        return Ficha::CierraObjeto;
      case ':':
        return Ficha::DosPuntos;
      case ',':
        return Ficha::Coma;
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      case '"':
        return Cadena();
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return NumeroEscrito();
      case '\0':
      case kFin:
        return Ficha::FinTexto;
      default:
        return Ficha::Error;
    }
  }

  // The count of bytes read so far: where the parser says it stopped.
  size_t Leidos() const { return leidos_; }
  // Where the last token began.
  size_t Inicio() const { return inicio_; }
  // The last token as written.
  std::string_view Escrita() const { return t_.substr(inicio_, leidos_ - inicio_); }
  bool Desborde() const { return desborde_; }

  // A string from its opening quote, for a text that starts with one.
  Ficha CadenaSola() {
    Leer();
    return Cadena();
  }

 private:
  int Leer() {
    ++leidos_;
    if (devuelto_) {
      devuelto_ = false;
    } else {
      actual_ = sig_ < t_.size() ? static_cast<unsigned char>(t_[sig_++]) : kFin;
    }
    return actual_;
  }

  void Devolver() {
    devuelto_ = true;
    --leidos_;
  }

  void Poner(int c) {
    if (salida_ != nullptr) salida_->push_back(static_cast<char>(c));
  }

  bool SaltarMarca() {
    if (Leer() == 0xEF) return Leer() == 0xBB && Leer() == 0xBF;
    Devolver();
    return true;
  }

  Ficha Literal(std::string_view letras) {
    for (size_t i = 1; i < letras.size(); ++i) {
      if (Leer() != letras[i]) return Ficha::Error;
    }
    return Ficha::Literal;
  }

  // The current byte starts a UTF-8 sequence; the next bytes must lie in
  // the ranges given (low, high, low, high, ...).
  bool Secuencia(std::initializer_list<int> rangos) {
    Poner(actual_);
    for (auto r = rangos.begin(); r != rangos.end(); r += 2) {
      const int c = Leer();
      if (c < r[0] || c > r[1]) return false;
      Poner(c);
    }
    return true;
  }

  int CuatroHex() {
    int codigo = 0;
    for (int i = 0; i < 4; ++i) {
      const int v = ValorHex(Leer());
      if (v < 0) return -1;
      codigo = codigo * 16 + v;
    }
    return codigo;
  }

  void PonerUtf8(uint32_t c) {
    if (c < 0x80) {
      Poner(static_cast<int>(c));
    } else if (c < 0x800) {
      Poner(static_cast<int>(0xC0 | (c >> 6)));
      Poner(static_cast<int>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      Poner(static_cast<int>(0xE0 | (c >> 12)));
      Poner(static_cast<int>(0x80 | ((c >> 6) & 0x3F)));
      Poner(static_cast<int>(0x80 | (c & 0x3F)));
    } else {
      Poner(static_cast<int>(0xF0 | (c >> 18)));
      Poner(static_cast<int>(0x80 | ((c >> 12) & 0x3F)));
      Poner(static_cast<int>(0x80 | ((c >> 6) & 0x3F)));
      Poner(static_cast<int>(0x80 | (c & 0x3F)));
    }
  }

  bool Escape() {
    const int e = Leer();
    switch (e) {
      case '"':
      case '\\':
      case '/':
        Poner(e);
        return true;
      case 'b':
        Poner('\b');
        return true;
      case 'f':
        Poner('\f');
        return true;
      case 'n':
        Poner('\n');
        return true;
      case 'r':
        Poner('\r');
        return true;
      case 't':
        Poner('\t');
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    const int alto = CuatroHex();
    if (alto < 0) return false;
    uint32_t codigo = static_cast<uint32_t>(alto);
    if (alto >= 0xD800 && alto <= 0xDBFF) {
      if (Leer() != '\\' || Leer() != 'u') return false;
      const int bajo = CuatroHex();
      if (bajo < 0xDC00 || bajo > 0xDFFF) return false;
      codigo = 0x10000 + ((codigo - 0xD800) << 10) + static_cast<uint32_t>(bajo - 0xDC00);
    } else if (alto >= 0xDC00 && alto <= 0xDFFF) {
      return false;
    }
    PonerUtf8(codigo);
    return true;
  }

  // After the opening quote, up to and including the closing one.
  Ficha Cadena() {
    for (;;) {
      // Plain bytes in one sweep (a restore's upload is hundreds of MB of
      // them), counted as if read one by one. Nothing is ever put back
      // inside a string.
      size_t j = sig_;
      while (j < t_.size()) {
        const auto c = static_cast<unsigned char>(t_[j]);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++j;
      }
      if (j > sig_) {
        if (salida_ != nullptr) salida_->append(t_.data() + sig_, j - sig_);
        leidos_ += j - sig_;
        sig_ = j;
      }
      const int c = Leer();
      if (c == '"') return Ficha::Cadena;
      if (c == '\\') {
        if (!Escape()) return Ficha::Error;
        continue;
      }
      bool bien;
      if (c < 0x20) {  // kFin included
        bien = false;
      } else if (c < 0x80) {
        Poner(c);
        bien = true;
      } else if (c >= 0xC2 && c <= 0xDF) {
        bien = Secuencia({0x80, 0xBF});
      } else if (c == 0xE0) {
        bien = Secuencia({0xA0, 0xBF, 0x80, 0xBF});
      } else if (c == 0xED) {
        bien = Secuencia({0x80, 0x9F, 0x80, 0xBF});
      } else if (c >= 0xE1 && c <= 0xEF) {
        bien = Secuencia({0x80, 0xBF, 0x80, 0xBF});
      } else if (c == 0xF0) {
        bien = Secuencia({0x90, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
      } else if (c >= 0xF1 && c <= 0xF3) {
        bien = Secuencia({0x80, 0xBF, 0x80, 0xBF, 0x80, 0xBF});
      } else if (c == 0xF4) {
        bien = Secuencia({0x80, 0x8F, 0x80, 0xBF, 0x80, 0xBF});
      } else {
        bien = false;
      }
      if (!bien) return Ficha::Error;
    }
  }

  int SaltarDigitos() {
    int c;
    do {
      c = Leer();
    } while (EsDigito(c));
    return c;
  }

  // From the first character ('-' or a digit).
  Ficha NumeroEscrito() {
    int c = actual_;
    if (c == '-' && !EsDigito(c = Leer())) return Ficha::Error;
    c = c == '0' ? Leer() : SaltarDigitos();
    if (c == '.') {
      if (!EsDigito(Leer())) return Ficha::Error;
      c = SaltarDigitos();
    }
    if (c == 'e' || c == 'E') {
      c = Leer();
      if (c == '+' || c == '-') c = Leer();
      if (!EsDigito(c)) return Ficha::Error;
      SaltarDigitos();
    }
    Devolver();
    desborde_ = !Numero(Escrita(), nullptr);
    return Ficha::Numero;
  }

  std::string_view t_;
  std::string* salida_;
  size_t sig_ = 0;       // next byte of the text
  size_t leidos_ = 0;    // the parser's count of bytes read
  int actual_ = kFin;    // the byte read last
  bool devuelto_ = false;
  size_t inicio_ = 0;    // where the last token began
  bool desborde_ = false;
};

}  // namespace

TRevisionJson RevisarJson(std::string_view texto, const TMiembroVisto& miembro) {
  // nlohmann's parser loop, step for step, minus the values it would keep:
  // one flag per open container (array or object), and the key and start
  // of the top-level member being read.
  TLexico lexico(texto);
  std::vector<bool> enLista;
  TRevisionJson r;
  auto rehusar = [&](bool desborde) {
    r.desborde = desborde;
    r.byte = lexico.Leidos();
    return r;
  };
  Ficha ficha = lexico.Escanear();
  const size_t raiz = lexico.Inicio();
  std::string_view clave;
  size_t valor = 0;
  bool cerrado = false;  // a container just closed: go straight to what follows it
  for (;;) {
    if (!cerrado) {
      if (enLista.size() == 1 && !enLista[0]) valor = lexico.Inicio();
      switch (ficha) {
        case Ficha::AbreObjeto:
          if ((ficha = lexico.Escanear()) == Ficha::CierraObjeto) break;
          if (ficha != Ficha::Cadena) return rehusar(false);
          if (enLista.empty()) clave = lexico.Escrita();
          if (lexico.Escanear() != Ficha::DosPuntos) return rehusar(false);
          enLista.push_back(false);
          ficha = lexico.Escanear();
          continue;
        case Ficha::AbreLista:
          if ((ficha = lexico.Escanear()) == Ficha::CierraLista) break;
          enLista.push_back(true);
          continue;
        case Ficha::Numero:
          if (lexico.Desborde()) return rehusar(true);
          break;
        case Ficha::Cadena:
        case Ficha::Literal:
          break;
        default:  // a lexer error, or a token where a value belongs
          return rehusar(false);
      }
    }
    cerrado = false;
    // A value has just ended.
    if (enLista.empty()) {
      if (lexico.Escanear() != Ficha::FinTexto) return rehusar(false);
      r.valido = true;
      r.raiz = texto[raiz];
      return r;
    }
    if (miembro && enLista.size() == 1 && !enLista[0]) {
      miembro(clave, texto.substr(valor, lexico.Leidos() - valor));
    }
    ficha = lexico.Escanear();
    if (enLista.back()) {
      if (ficha == Ficha::Coma) {
        ficha = lexico.Escanear();
        continue;
      }
      if (ficha != Ficha::CierraLista) return rehusar(false);
      enLista.pop_back();
      cerrado = true;
      continue;
    }
    if (ficha == Ficha::Coma) {
      if (lexico.Escanear() != Ficha::Cadena) return rehusar(false);
      if (enLista.size() == 1) clave = lexico.Escrita();
      if (lexico.Escanear() != Ficha::DosPuntos) return rehusar(false);
      ficha = lexico.Escanear();
      continue;
    }
    if (ficha != Ficha::CierraObjeto) return rehusar(false);
    enLista.pop_back();
    cerrado = true;
  }
}

std::string TextoDeCadena(std::string_view escrita) {
  std::string texto;
  texto.reserve(escrita.size());
  TLexico(escrita, &texto).CadenaSola();
  return texto;
}

json ValorPlano(std::string_view escrito) {
  if (escrito.empty()) return json();
  switch (escrito[0]) {
    case '"':
      return TextoDeCadena(escrito);
    case '{':
      return json::object();
    case '[':
      return json::array();
    case 't':
      return true;
    case 'f':
      return false;
    case 'n':
      return nullptr;
    default: {
      json numero;
      Numero(escrito, &numero);
      return numero;
    }
  }
}

}  // namespace orvan
