// SQL functions of our own that a TDB registers in place of SQLite's
// (declared in sqlite/db.h: TDB::AcotarFunciones, TDB::Vigilar).
//
// Two kinds:
//  - changes() and total_changes() of a connection the cache lends again:
//    they count from the hand-out (TDB::Changes, TDB::TotalCambios), as on a
//    new connection.
//  - Twins of the built-ins whose one call can run far beyond linear time in
//    the size of its arguments: instr and replace (text times pattern), like
//    and glob (text times pattern), trim, ltrim and rtrim with a set of
//    characters and unhex with allowed separators (text times set). SQLite
//    asks its progress handler only between the steps of a statement, never
//    inside one call. Each twin follows SQLite's own code path step by step,
//    so that results, types, NULLs, UTF-8 character counts and error texts
//    are the same, and every few million byte comparisons asks
//    TDB::Detener; when that says stop, the call fails as an interrupted
//    statement does ("interrupted", SQLITE_INTERRUPT).
//
// The bodies are C callbacks: they never throw (no memory is answered as
// SQLite answers it) and take their TDB from the function's user data.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sqlite/db.h"

namespace orvan {

namespace {

constexpr int kOpcionesAcotadas = SQLITE_UTF8_ | SQLITE_DETERMINISTIC_ | SQLITE_INNOCUOUS_;
// changes() and total_changes() answer differently after each write.
constexpr int kOpcionesHistoria = SQLITE_UTF8_ | SQLITE_INNOCUOUS_;

TDB& Conexion(sqlite3_context* ctx) { return *static_cast<TDB*>(Sqlite().user_data(ctx)); }

// ---- Stopping ----

// About a few milliseconds of byte comparisons between two looks at the
// stop check.
constexpr uint64_t kTrabajoPorConsulta = uint64_t{1} << 22;

// Counts the work of one call and asks the connection's stop check now and
// then; once it said stop, it keeps saying so.
class TPlazo {
 public:
  explicit TPlazo(TDB& db) : db_(db) {}

  // Adds `trabajo` units (about one byte comparison each); true when the
  // call must stop.
  bool Gastar(uint64_t trabajo) noexcept {
    if (detenido_) return true;
    gastado_ += trabajo;
    if (gastado_ < kTrabajoPorConsulta) return false;
    gastado_ = 0;
    detenido_ = db_.Detener();
    return detenido_;
  }
  bool Detenido() const { return detenido_; }

 private:
  TDB& db_;
  uint64_t gastado_ = 0;
  bool detenido_ = false;
};

// What SQLite's progress handler makes of a statement it stops.
void Interrumpida(sqlite3_context* ctx) {
  Sqlite().result_error(ctx, "interrupted", -1);
  Sqlite().result_error_code(ctx, SQLITE_INTERRUPT_);
}

int LimiteLargo(TDB& db) { return Sqlite().limit(db.Handle(), SQLITE_LIMIT_LENGTH_, -1); }

// ---- UTF-8 as SQLite reads it ----

// sqlite3Utf8Read: a lead byte from 0xc0 up takes every continuation byte
// that follows; overlong forms, surrogates and U+FFFE/U+FFFF become U+FFFD.
uint32_t LeerUtf8Largo(const uint8_t*& z) {
  static const uint8_t kPrimero[64] = {
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
      0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
      0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
      0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x01, 0x02, 0x03,
      0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
  };
  uint32_t c = *z++;
  if (c >= 0xc0) {
    c = kPrimero[c - 0xc0];
    while ((*z & 0xc0) == 0x80) c = (c << 6) + (0x3f & *z++);
    if (c < 0x80 || (c & 0xFFFFF800u) == 0xD800 || (c & 0xFFFFFFFEu) == 0xFFFE) c = 0xFFFD;
  }
  return c;
}

inline uint32_t LeerUtf8(const uint8_t*& z) { return z[0] < 0x80 ? *z++ : LeerUtf8Largo(z); }

// SQLITE_SKIP_UTF8.
inline void SaltarUtf8(const uint8_t*& z) {
  if (*z++ >= 0xc0) {
    while ((*z & 0xc0) == 0x80) ++z;
  }
}

inline uint32_t MinusculaAsciiSql(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
inline uint32_t MayusculaAsciiSql(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
inline bool EsHex(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline uint8_t ValorHex(uint8_t c) {
  return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

// ---- instr(X, Y) ----

void Instr(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  const TSqliteApi& api = Sqlite();
  const int tipoH = api.value_type(argv[0]);
  const int tipoA = api.value_type(argv[1]);
  if (tipoH == SQLITE_NULL_ || tipoA == SQLITE_NULL_) return;
  const int64_t nH = api.value_bytes(argv[0]);
  const int64_t nA = api.value_bytes(argv[1]);
  int64_t n = 1;
  if (nA > 0) {
    const bool blobH = tipoH == SQLITE_BLOB_;
    const bool blobA = tipoA == SQLITE_BLOB_;
    // Two blobs compare as bytes; anything else as text, where a match
    // starts only on a character and counts characters. A blob's text is
    // its own bytes.
    const bool texto = !(blobH && blobA);
    const auto bytes = [&](sqlite3_value* v, bool blob) {
      return static_cast<const uint8_t*>(blob ? api.value_blob(v) : api.value_text(v));
    };
    const uint8_t* h = bytes(argv[0], blobH);
    const uint8_t* a = bytes(argv[1], blobA);
    if (a == nullptr || (nH > 0 && h == nullptr)) return api.result_error_nomem(ctx);
    TPlazo plazo(Conexion(ctx));
    int64_t pos = 0;
    while (nA <= nH - pos && (h[pos] != a[0] || std::memcmp(h + pos, a, nA) != 0)) {
      if (plazo.Gastar(h[pos] == a[0] ? static_cast<uint64_t>(nA) : 1)) return Interrumpida(ctx);
      ++n;
      do {
        ++pos;
      } while (texto && pos < nH && (h[pos] & 0xc0) == 0x80);
    }
    if (nA > nH - pos) n = 0;
  }
  api.result_int64(ctx, n);
}

// ---- replace(X, Y, Z) ----

void Reemplazar(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  const TSqliteApi& api = Sqlite();
  TDB& db = Conexion(ctx);
  const uint8_t* x = api.value_text(argv[0]);
  if (x == nullptr) return;
  const int64_t nX = api.value_bytes(argv[0]);
  const uint8_t* y = api.value_text(argv[1]);
  if (y == nullptr) return;
  if (y[0] == 0) {
    // An empty pattern (or one that starts with a NUL) leaves X as it is;
    // older libraries give X back with its own type.
    if (db.Rasgos().reemplazoVacioEsTexto) {
      return api.result_text(ctx, reinterpret_cast<const char*>(x), static_cast<int>(nX),
                             SqliteTransient());
    }
    return api.result_value(ctx, argv[0]);
  }
  const int64_t nY = api.value_bytes(argv[1]);
  const uint8_t* z = api.value_text(argv[2]);
  if (z == nullptr) return;
  const int64_t nZ = api.value_bytes(argv[2]);
  const int64_t limite = LimiteLargo(db);
  // SQLite allocates X's length plus one before it looks.
  int64_t nSalida = nX + 1;
  if (nSalida > limite) return api.result_error_toobig(ctx);
  try {
    std::string salida;
    salida.reserve(static_cast<size_t>(nX));
    TPlazo plazo(db);
    int64_t i = 0;
    for (; i <= nX - nY; ++i) {
      const bool primero = x[i] == y[0];
      if (plazo.Gastar(primero ? static_cast<uint64_t>(nY) : 1)) return Interrumpida(ctx);
      if (!primero || std::memcmp(x + i, y, nY) != 0) {
        salida += static_cast<char>(x[i]);
        continue;
      }
      if (nZ > nY) {
        nSalida += nZ - nY;
        if (nSalida - 1 > limite) return api.result_error_toobig(ctx);
      }
      salida.append(reinterpret_cast<const char*>(z), static_cast<size_t>(nZ));
      i += nY - 1;
    }
    salida.append(reinterpret_cast<const char*>(x + i), static_cast<size_t>(nX - i));
    api.result_text(ctx, salida.data(), static_cast<int>(salida.size()), SqliteTransient());
  } catch (const std::bad_alloc&) {
    api.result_error_nomem(ctx);
  }
}

// ---- like(P, X[, E]) and glob(P, X) ----

struct TComodines {
  uint32_t todos;  // '%' or '*'; 0 when escaped away
  uint32_t uno;    // '_' or '?'; 0 when escaped away
  uint32_t juego;  // '[' for GLOB, 0 for LIKE
  bool sinMayusculas;
};

constexpr TComodines kComodinesLike{'%', '_', 0, true};
constexpr TComodines kComodinesGlob{'*', '?', '[', false};

enum EComparacion { kCoincide, kNoCoincide, kNoCoincideConComodin, kDetenida };

// SQLite's patternCompare, with the work counted. `otro` is the escape
// character (LIKE) or '[' (GLOB). Both texts end at a NUL.
int Comparar(const uint8_t* patron, const uint8_t* texto, const TComodines& info, uint32_t otro,
             TPlazo& plazo) {
  const uint32_t uno = info.uno;
  const uint32_t todos = info.todos;
  const uint8_t* escapada = nullptr;  // one past the last escaped pattern character
  uint32_t c;
  uint32_t c2;
  while ((c = LeerUtf8(patron)) != 0) {
    if (plazo.Gastar(1)) return kDetenida;
    if (c == todos) {
      // Several "%" count as one; each "_" among them takes one character.
      while ((c = LeerUtf8(patron)) == todos || (c == uno && uno != 0)) {
        if (c == uno && LeerUtf8Largo(texto) == 0) return kNoCoincideConComodin;
      }
      if (c == 0) return kCoincide;
      if (c == otro) {
        if (info.juego == 0) {
          c = LeerUtf8Largo(patron);
          if (c == 0) return kNoCoincideConComodin;
        } else {
          // "[...]" right after "*": try every position.
          while (*texto) {
            const int r = Comparar(patron - 1, texto, info, otro, plazo);
            if (r != kNoCoincide) return r;
            SaltarUtf8(texto);
          }
          return kNoCoincideConComodin;
        }
      }
      // Find each place where the character after "%" occurs and go on
      // from there.
      if (c < 0x80) {
        char parada[3] = {static_cast<char>(c), 0, 0};
        if (info.sinMayusculas) {
          parada[0] = static_cast<char>(MayusculaAsciiSql(c));
          parada[1] = static_cast<char>(MinusculaAsciiSql(c));
        }
        for (;;) {
          const size_t salto = std::strcspn(reinterpret_cast<const char*>(texto), parada);
          if (plazo.Gastar(salto + 1)) return kDetenida;
          texto += salto;
          if (texto[0] == 0) break;
          ++texto;
          const int r = Comparar(patron, texto, info, otro, plazo);
          if (r != kNoCoincide) return r;
        }
      } else {
        while ((c2 = LeerUtf8(texto)) != 0) {
          if (plazo.Gastar(1)) return kDetenida;
          if (c2 != c) continue;
          const int r = Comparar(patron, texto, info, otro, plazo);
          if (r != kNoCoincide) return r;
        }
      }
      return kNoCoincideConComodin;
    }
    if (c == otro) {
      if (info.juego == 0) {
        c = LeerUtf8Largo(patron);
        if (c == 0) return kNoCoincide;
        escapada = patron;
      } else {
        uint32_t previo = 0;
        bool visto = false;
        bool invertir = false;
        c = LeerUtf8Largo(texto);
        if (c == 0) return kNoCoincide;
        c2 = LeerUtf8Largo(patron);
        if (c2 == '^') {
          invertir = true;
          c2 = LeerUtf8Largo(patron);
        }
        if (c2 == ']') {
          if (c == ']') visto = true;
          c2 = LeerUtf8Largo(patron);
        }
        while (c2 != 0 && c2 != ']') {
          if (plazo.Gastar(1)) return kDetenida;
          if (c2 == '-' && patron[0] != ']' && patron[0] != 0 && previo > 0) {
            c2 = LeerUtf8Largo(patron);
            if (c >= previo && c <= c2) visto = true;
            previo = 0;
          } else {
            if (c == c2) visto = true;
            previo = c2;
          }
          c2 = LeerUtf8Largo(patron);
        }
        if (c2 == 0 || visto == invertir) return kNoCoincide;
        continue;
      }
    }
    c2 = LeerUtf8(texto);
    if (c == c2) continue;
    if (info.sinMayusculas && c < 0x80 && c2 < 0x80 &&
        MinusculaAsciiSql(c) == MinusculaAsciiSql(c2)) {
      continue;
    }
    if (c == uno && patron != escapada && c2 != 0) continue;
    return kNoCoincide;
  }
  return *texto == 0 ? kCoincide : kNoCoincide;
}

// sqlite3Utf8CharLen of a NUL-ended text.
int Caracteres(const uint8_t* z) {
  int n = 0;
  while (*z != 0) {
    SaltarUtf8(z);
    ++n;
  }
  return n;
}

void CompararPatron(sqlite3_context* ctx, int argc, sqlite3_value** argv, TComodines info) {
  const TSqliteApi& api = Sqlite();
  TDB& db = Conexion(ctx);
  if (db.Rasgos().likeIgnoraBlobs &&
      (api.value_type(argv[0]) == SQLITE_BLOB_ || api.value_type(argv[1]) == SQLITE_BLOB_)) {
    return api.result_int64(ctx, 0);
  }
  const int bytesPatron = api.value_bytes(argv[0]);
  if (bytesPatron > api.limit(db.Handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH_, -1)) {
    return api.result_error(ctx, "LIKE or GLOB pattern too complex", -1);
  }
  uint32_t escape = info.juego;
  if (argc == 3) {
    const uint8_t* e = api.value_text(argv[2]);
    if (e == nullptr) return;
    if (Caracteres(e) != 1) {
      return api.result_error(ctx, "ESCAPE expression must be a single character", -1);
    }
    escape = LeerUtf8Largo(e);
    if (escape == info.todos) info.todos = 0;
    if (escape == info.uno) info.uno = 0;
  }
  const uint8_t* patron = api.value_text(argv[0]);
  const uint8_t* texto = api.value_text(argv[1]);
  if (patron == nullptr || texto == nullptr) return;
  TPlazo plazo(db);
  const int r = Comparar(patron, texto, info, escape, plazo);
  if (r == kDetenida) return Interrumpida(ctx);
  api.result_int64(ctx, r == kCoincide ? 1 : 0);
}

void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
  CompararPatron(ctx, argc, argv, kComodinesLike);
}

void Glob(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
  CompararPatron(ctx, argc, argv, kComodinesGlob);
}

// ---- trim(X, Y), ltrim(X, Y), rtrim(X, Y) ----

enum ELado { kIzquierda = 1, kDerecha = 2 };

void Recortar(sqlite3_context* ctx, sqlite3_value** argv, int lados) {
  const TSqliteApi& api = Sqlite();
  if (api.value_type(argv[0]) == SQLITE_NULL_) return;
  const uint8_t* x = api.value_text(argv[0]);
  if (x == nullptr) return;
  uint64_t nX = static_cast<unsigned>(api.value_bytes(argv[0]));
  const uint8_t* juego = api.value_text(argv[1]);
  if (juego == nullptr) return;
  TDB& db = Conexion(ctx);
  // SQLite keeps a pointer and a length per character of Y (duplicates
  // too, tried in order), within the length limit.
  const uint64_t n = static_cast<uint64_t>(Caracteres(juego));
  if (n * (sizeof(char*) + sizeof(unsigned)) > static_cast<uint64_t>(LimiteLargo(db))) {
    return api.result_error_toobig(ctx);
  }
  try {
    std::vector<const uint8_t*> inicios;
    inicios.reserve(n + 1);
    for (const uint8_t* z = juego; *z != 0; SaltarUtf8(z)) inicios.push_back(z);
    inicios.push_back(juego + std::strlen(reinterpret_cast<const char*>(juego)));
    TPlazo plazo(db);
    // The length of the first character of Y at that edge of X, or 0.
    const auto enBorde = [&](bool izquierda) -> uint64_t {
      for (size_t i = 0; i < n; ++i) {
        const uint64_t largo = static_cast<uint64_t>(inicios[i + 1] - inicios[i]);
        if (largo > nX) continue;
        const uint8_t* borde = izquierda ? x : x + (nX - largo);
        if (std::memcmp(borde, inicios[i], largo) == 0) {
          plazo.Gastar(i + 1);
          return largo;
        }
      }
      plazo.Gastar(n);
      return 0;
    };
    uint64_t largo = 0;
    if (lados & kIzquierda) {
      while (nX > 0 && (largo = enBorde(true)) != 0 && !plazo.Detenido()) {
        x += largo;
        nX -= largo;
      }
    }
    if (lados & kDerecha) {
      while (nX > 0 && !plazo.Detenido() && (largo = enBorde(false)) != 0) nX -= largo;
    }
    if (plazo.Detenido()) return Interrumpida(ctx);
    api.result_text(ctx, reinterpret_cast<const char*>(x), static_cast<int>(nX), SqliteTransient());
  } catch (const std::bad_alloc&) {
    api.result_error_nomem(ctx);
  }
}

void Trim(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  Recortar(ctx, argv, kIzquierda | kDerecha);
}
void Ltrim(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  Recortar(ctx, argv, kIzquierda);
}
void Rtrim(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  Recortar(ctx, argv, kDerecha);
}

// ---- unhex(X, Y) ----

void Unhex(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  const TSqliteApi& api = Sqlite();
  const uint8_t* x = api.value_text(argv[0]);
  const int64_t nX = api.value_bytes(argv[0]);
  const uint8_t* pasan = api.value_text(argv[1]);
  const int64_t nPasan = api.value_bytes(argv[1]);
  if (x == nullptr || pasan == nullptr) return;
  TDB& db = Conexion(ctx);
  if (nX / 2 + 1 > LimiteLargo(db)) return api.result_error_toobig(ctx);
  try {
    std::string blob;
    TPlazo plazo(db);
    // True when the character `ch` is one of Y's.
    const auto pasa = [&](uint32_t ch) {
      plazo.Gastar(static_cast<uint64_t>(nPasan) + 1);
      for (const uint8_t* z = pasan; z < pasan + nPasan;) {
        if (LeerUtf8(z) == ch) return true;
      }
      return false;
    };
    uint8_t c;
    while ((c = *x) != 0) {
      while (!EsHex(c)) {
        const bool permitido = pasa(LeerUtf8(x));
        if (plazo.Detenido()) return Interrumpida(ctx);
        if (!permitido) return;  // NULL
        c = *x;
        if (c == 0) break;
      }
      if (c == 0) break;
      ++x;
      const uint8_t d = *x++;
      if (!EsHex(d)) return;
      blob += static_cast<char>((ValorHex(c) << 4) | ValorHex(d));
    }
    // Never a null pointer: that would answer NULL instead of an empty blob.
    api.result_blob(ctx, blob.data(), static_cast<int>(blob.size()), SqliteTransient());
  } catch (const std::bad_alloc&) {
    api.result_error_nomem(ctx);
  }
}

// ---- changes() and total_changes() ----

void Cambios(sqlite3_context* ctx, int, sqlite3_value**) noexcept {
  Sqlite().result_int64(ctx, Conexion(ctx).Changes());
}

void CambiosTotales(sqlite3_context* ctx, int, sqlite3_value**) noexcept {
  Sqlite().result_int64(ctx, Conexion(ctx).TotalCambios());
}

// True when every entry point the functions use is there.
bool FuncionesDisponibles() {
  const TSqliteApi& api = Sqlite();
  return api.create_function_v2 != nullptr && api.user_data != nullptr &&
         api.value_type != nullptr && api.value_bytes != nullptr && api.value_text != nullptr &&
         api.value_blob != nullptr && api.result_int64 != nullptr && api.result_text != nullptr &&
         api.result_blob != nullptr && api.result_value != nullptr && api.result_error != nullptr &&
         api.result_error_code != nullptr && api.result_error_toobig != nullptr &&
         api.result_error_nomem != nullptr && api.limit != nullptr;
}

// The first column of the first row of `sql` as text; empty when it fails.
std::string Preguntar(TDB& db, const char* sql) {
  try {
    TStmt st = db.Prepare(sql);
    return st.Step() == SQLITE_ROW_ ? st.ColumnText(0) : std::string();
  } catch (const ESqliteError&) {
    return std::string();
  }
}

}  // namespace

void TDB::Registrar(const char* nombre, int argumentos, int opciones, sqlite3_funcion cuerpo) {
  if (Sqlite().create_function_v2(handle_, nombre, argumentos, opciones, this, cuerpo, nullptr,
                                  nullptr, nullptr) != SQLITE_OK_) {
    throw ESqliteError(ErrMsg());
  }
}

bool TDB::RegistrarHistoria() {
  if (!FuncionesDisponibles()) return false;
  Registrar("changes", 0, kOpcionesHistoria, &Cambios);
  Registrar("total_changes", 0, kOpcionesHistoria, &CambiosTotales);
  return true;
}

bool TDB::AcotarFunciones() {
  if (!FuncionesDisponibles()) return false;
  if (!acotadasRegistradas_) {
    // Asked of SQLite's own functions before ours replace them.
    rasgos_.reemplazoVacioEsTexto = Preguntar(*this, "SELECT typeof(replace(1, '', ''))") == "text";
    rasgos_.likeIgnoraBlobs = Preguntar(*this, "SELECT x'61' LIKE 'a'") == "0";
    const bool conUnhex = !Preguntar(*this, "SELECT typeof(unhex(''))").empty();
    Registrar("instr", 2, kOpcionesAcotadas, &Instr);
    Registrar("replace", 3, kOpcionesAcotadas, &Reemplazar);
    Registrar("like", 2, kOpcionesAcotadas, &Like);
    Registrar("like", 3, kOpcionesAcotadas, &Like);
    Registrar("glob", 2, kOpcionesAcotadas, &Glob);
    Registrar("trim", 2, kOpcionesAcotadas, &Trim);
    Registrar("ltrim", 2, kOpcionesAcotadas, &Ltrim);
    Registrar("rtrim", 2, kOpcionesAcotadas, &Rtrim);
    // Only where SQLite has it: elsewhere it stays an unknown function.
    if (conUnhex) Registrar("unhex", 2, kOpcionesAcotadas, &Unhex);
    acotadasRegistradas_ = true;
  }
  acotada_ = true;
  return true;
}

}  // namespace orvan
