// The /proxy body before and after the token check: every answer and log
// line as the whole parse gave them, and for a body without a valid token
// no tree at all (counted in allocations, whatever its shape or size).
#include "bridge/cuerpo_puente.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "foundation/cadenas.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "http/http.h"
#include "support/servidor_prueba.h"

namespace orvan {

namespace {

// What this thread allocated with operator new (replaced below, for the
// whole test program: a plain malloc with two counters).
thread_local size_t tAsignaciones = 0;
thread_local size_t tBytes = 0;

}  // namespace

}  // namespace orvan

void* operator new(std::size_t n) {
  ++orvan::tAsignaciones;
  orvan::tBytes += n;
  if (void* p = std::malloc(n > 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (SimpleIni allocates with them), so that every
// block this program frees came from the same malloc.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace orvan {

namespace {

constexpr char kPong[] = R"({"success":"Pong"})";
constexpr char kSinToken[] = R"({"error":"Token no proporcionado"})";
constexpr char kInvalida[] = R"({"error":"Petición inválida o vacía"})";

// `n` members "k0":0, "k1":1, ... (a comma after each).
std::string Claves(size_t n) {
  std::string t;
  for (size_t i = 0; i < n; ++i) t += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return t;
}

// `n` empty objects in an array.
std::string Vacios(size_t n) {
  std::string t = "[";
  for (size_t i = 0; i < n; ++i) t += i == 0 ? "{}" : ",{}";
  return t + "]";
}

TEST(CuerpoPuenteTest, BodiesWithoutAValidTokenBuildNoTree) {
  TServidorPrueba s;
  const struct {
    std::string cuerpo;
    int status;
    std::string respuesta;
  } casos[] = {
      {"{" + Claves(40000) + R"("action":"query"})", 401, kSinToken},
      {"{" + Claves(40000) + R"("action":"query","token":"a.b"})", 401,
       R"({"error":"Token inválido o expirado"})"},
      {R"({"action":"query","a":)" + Vacios(100000) + "}", 401, kSinToken},
      {R"({"action":"ping","a":)" + Vacios(100000) + "}", 200, kPong},
      {R"({"action":"validepass","pass":"x","a":)" + Vacios(100000) + "}", 401,
       R"({"error":"error"})"},
      {R"({"action":"query","a":)" + Vacios(100000), 400, kInvalida},
  };
  for (const auto& c : casos) {
    TPeticion p;
    p.metodo = "POST";
    p.url = "/proxy";
    p.remoto = "127.0.0.1";
    p.cuerpo = c.cuerpo;
    TRespuesta r;
    tAsignaciones = 0;
    tBytes = 0;
    s.servidor().AtenderPeticion(p, r);
    const size_t asignaciones = tAsignaciones;
    const size_t bytes = tBytes;
    EXPECT_EQ(r.status, c.status) << c.cuerpo.substr(0, 60);
    EXPECT_EQ(r.cuerpo, c.respuesta) << c.cuerpo.substr(0, 60);
    // A tree takes at least one allocation a member; the answer, the log
    // lines and the settings snapshot take a few dozen.
    EXPECT_LT(asignaciones, 500u) << c.cuerpo.substr(0, 60);
    EXPECT_LT(bytes, c.cuerpo.size() / 10) << c.cuerpo.substr(0, 60);
  }
}

// The log line of a refused body says where the parser stopped, as it did
// when the body was parsed whole (json::parse is the oracle).
TEST(CuerpoPuenteTest, MalformedBodiesAreLoggedWhereTheParserStopped) {
  TServidorPrueba s;
  const std::vector<std::string> cuerpos = {
      "no es json", "{\"action\":\"ping\"", "{\"action\":\"ping\",}", "{\"action\" \"ping\"}",
      "{\"action\":\"ping\"} x", "\xEF\xBB{\"action\":\"ping\"}", "{\"action\":\"pi\x01ng\"}",
      "{\"action\":\"p\xC3\"}", "{\"action\":\"\\uDC00\"}", "{\"action\":tru}", "{\"a\":01}",
      "{\"action\":\"ping\",\"n\":1e400}", "{\"action\":\"query\",\"n\":-" + std::string(400, '9') + "}",
      "[" + std::string(5000, '[') + "]", "{\"action\":\"ping\",\"a\":" + Vacios(1000) + ",}",
  };
  for (const auto& cuerpo : cuerpos) {
    std::string motivo;
    try {
      const json aceptado = json::parse(cuerpo);
      ADD_FAILURE() << "the oracle accepted " << aceptado.dump();
    } catch (const json::parse_error& e) {
      motivo = "error de sintaxis en el byte " + std::to_string(e.byte);
    } catch (const json::exception& e) {
      motivo = "error " + std::to_string(e.id) + " del lector JSON";
    }
    SoltarAvisosPlegados();  // a fresh fold window: this case's access line is written
    const size_t antes = s.TextoLog().size();
    const auto r = s.Proxy(cuerpo);
    EXPECT_EQ(r.status, 400) << cuerpo;
    EXPECT_EQ(r.cuerpo, kInvalida) << cuerpo;
    const std::string nuevo = s.TextoLog().substr(antes);
    const std::string linea = "JSON inválido: " + motivo;
    const size_t en = nuevo.find(linea);
    ASSERT_NE(en, std::string::npos) << cuerpo << "\n" << nuevo;
    const char siguiente = nuevo[en + linea.size()];
    EXPECT_TRUE(siguiente == '\n' || siguiente == '\r') << nuevo;
    EXPECT_NE(nuevo.find("POST /proxy [-] -> 400  ("), std::string::npos) << nuevo;
  }
}

// Every path of the answer as the whole parse gave it: the last repeated
// member counts, keys and values are read through their escapes, numbers
// and booleans are their text, an array or object where text belongs ends
// the request with the reader's error.
TEST(CuerpoPuenteTest, AnswersAreTheWholeParses) {
  TServidorPrueba s;
  const std::string t = s.Token();
  const std::string muchos = "{\"a\":1," + Claves(2000) + "\"z\":2}";
  const struct {
    std::string cuerpo;
    int status;
    std::string respuesta;
    std::string accion;  // as the access log shows it
  } casos[] = {
      {R"({"action":"query","action":"ping"})", 200, kPong, "ping"},
      {R"({"action":"ping","action":"query"})", 401, kSinToken, "query"},
      {R"({"\u0061ction":"p\u0069ng"})", 200, kPong, "ping"},
      {"\xEF\xBB\xBF {\"action\":\"ping\"}", 200, kPong, "ping"},
      {std::string("{\"action\":\"ping\"}\0basura", 24), 200, kPong, "ping"},
      {R"({"a":{"action":"ping"},"b":[{"action":"ping"}]})", 400, kInvalida, "-"},
      {R"([{"action":"ping"}])", 400, kInvalida, "-"},
      {R"("ping")", 400, kInvalida, "-"},
      {R"({"action":["ping"]})", 500, R"({"error":"Cannot convert data from array value"})", "-"},
      {R"({"action":{"a":1}})", 500, R"({"error":"Cannot convert data from object value"})", "-"},
      {R"({"action":1.50})", 401, kSinToken, "1.5"},
      {R"({"action":-0})", 401, kSinToken, "0"},
      {R"({"action":12345678901234567890})", 401, kSinToken, "12345678901234567890"},
      {R"({"action":true})", 401, kSinToken, "true"},
      {R"({"action":null})", 401, kSinToken, ""},
      {R"({"action":"query","token":["x"]})", 500,
       R"({"error":"Cannot convert data from array value"})", "query"},
      {R"({"action":"query","token":{}})", 500,
       R"({"error":"Cannot convert data from object value"})", "query"},
      {R"({"action":"query","token":12})", 401, R"({"error":"Formato de token inválido"})",
       "query"},
      {R"({"action":"query","token":")" + t + R"(","token":"a.b"})", 401,
       R"({"error":"Token inválido o expirado"})", "query"},
      {R"({"action":"scalar","token":"a.b","token":")" + t +
           R"(","queries":[{"Query":"SELECT 7"}]})",
       200, "7", "scalar"},
      {R"({"action":"scalar","token":"\u00)" + Hex(t.substr(0, 1)) + t.substr(1) +
           R"(","queries":[{"Query":"SELECT 8"}]})",
       200, "8", "scalar"},
      {R"({"action":"validepass","pass":"mi_clave\u005fde_prueba"})", 200,
       R"({"success":"ok"})", "validepass"},
      {R"({"action":"validepass","pass":"x","pass":"mi_clave_de_prueba"})", 200,
       R"({"success":"ok"})", "validepass"},
      {R"({"action":"validepass","pass":["x"]})", 500,
       R"({"error":"Cannot convert data from array value"})", "validepass"},
      {R"({"action":"validepass","pass":1})", 401, R"({"error":"error"})", "validepass"},
      // A token holder's body is parsed whole: parameters bind in their
      // order, a repeated one takes its last value, with few or many.
      {R"({"action":"scalar","token":")" + t +
           R"(","queries":[{"Query":"SELECT @a || @b","Parameters":{"b":"2","a":"1","b":"3"}}]})",
       200, R"("13")", "scalar"},
      {R"({"action":"scalar","token":")" + t +
           R"(","queries":[{"Query":"SELECT @a","Parameters":)" + muchos + "}]}",
       500,
       R"({"error":"Error SQLite Server (scalar) : Parámetro no encontrado en la consulta: k0"})",
       "scalar"},
  };
  for (const auto& c : casos) {
    SoltarAvisosPlegados();  // a fresh fold window: this case's access line is written
    const size_t antes = s.TextoLog().size();
    const auto r = s.Proxy(c.cuerpo);
    EXPECT_EQ(r.status, c.status) << c.cuerpo.substr(0, 120);
    EXPECT_EQ(r.cuerpo, c.respuesta) << c.cuerpo.substr(0, 120);
    const std::string acceso = "POST /proxy [" + c.accion + "] -> " + std::to_string(c.status);
    EXPECT_NE(s.TextoLog().substr(antes).find(acceso), std::string::npos)
        << c.cuerpo.substr(0, 120) << "\n"
        << s.TextoLog().substr(antes);
  }
}

// TextoMiembro is TextoJson of the member the whole parse would hold.
TEST(CuerpoPuenteTest, MemberTextIsTextoJson) {
  const std::vector<std::string> valores = {
      R"("a\"b\u00e9")", R"("plain")", "\"\"", "0", "-7", "18446744073709551615",
      "18446744073709551616", "1.0", "2.50", "-1e-400", "1e300", "true", "false", "null",
  };
  for (const auto& v : valores) {
    const json objeto = json::parse(R"({"m":)" + v + "}");
    std::string almacen;
    EXPECT_EQ(TextoMiembro(v, almacen), TextoJson(objeto, "m")) << v;
  }
  std::string almacen;
  EXPECT_EQ(TextoMiembro("", almacen), "");
  EXPECT_THROW(TextoMiembro("[1]", almacen), std::runtime_error);
  EXPECT_THROW(TextoMiembro(R"({"a":1})", almacen), std::runtime_error);
}

}  // namespace

}  // namespace orvan
