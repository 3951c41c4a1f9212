// The limits of one MCP tool call: how long it may query the database, how
// large an answer it may build, how long a LIKE or GLOB pattern may be, and
// how many rows one answer holds.
//
// One tool call may not take the database for ever nor build an answer of
// any size: a TLimitesConsulta on the calling thread (LlamarHerramienta makes
// one) gives every read-only connection a deadline and a check that the
// client is still there (SQLite's progress handler, and inside one call of
// the functions TDB::AcotarFunciones bounds), SQLITE_LIMIT_LENGTH, a short
// LIKE pattern limit, and counts the bytes of the rows read against a cap
// (FilaAJson in mcp/resultados.h adds them).
//
// The row cap of one answer (kTopeLimite) is shared by every tool that takes
// a "limite": the paged tools through LeerPaginado (mcp/paginas.h) and
// consultar_sql directly, both through LimiteEfectivo.
//
// Ownership: the caller owns its TLimitesConsulta (a local of the request);
// the object refers to the connection cache it is given without owning it.
//
// Thread rule: a TLimitesConsulta belongs to the thread that made it and is
// found through Actual() on that thread only; the rest are constants and
// pure functions. Contar throws EResultadoGrande past the cap; AplicarLimites
// throws ESqliteError when SQLite refuses a function; nothing else here
// throws except std::bad_alloc.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "sqlite/cache_conexiones.h"

namespace orvan {

inline constexpr int kLimiteSegundosPorDefecto = 30;
// The largest answer one tool call builds, and the largest single value
// SQLite may make on a read-only connection.
inline constexpr size_t kTopeRespuesta = size_t{16} << 20;
// The longest LIKE or GLOB pattern on a read-only connection, in bytes
// (SQLite's default: 50,000). Search texts are a few dozen bytes (the tools
// wrap theirs in "%...%"); the matcher recurses once per "%" or "*", so a
// short pattern also keeps it shallow.
inline constexpr int kTopePatron = 500;
// The most rows one answer holds, whatever "limite" asks.
inline constexpr int64_t kTopeLimite = 500;

// The effective "limite" of a tool: `pedido`, replaced by `defecto` when it
// is below 1, then by kTopeLimite when it is above that.
int64_t LimiteEfectivo(int64_t pedido, int64_t defecto);

// The rows of one tool call passed the answer cap.
class EResultadoGrande : public std::runtime_error {
 public:
  EResultadoGrande();
};

// The limits of the tool call running on this thread, from construction to
// destruction (nested objects hide the outer one meanwhile):
//  - a deadline `segundos` from now and, when given, `clienteSeFue`, polled
//    a few times a second: past the one or once the other says so, SQLite's
//    progress handler stops the running statement, and the query fails with
//    Motivo() as its message;
//  - `topeBytes` for the JSON text of all rows read (FilaAJson counts them);
//  - `conexiones`, when given, lends the call's read-only connections
//    (ConexionLectura); it must outlive the object.
//
//   TLimitesConsulta limites(30, [&req] { return req.clienteSeFue(); });
//   json r = LlamarHerramienta(nombre, args, rutaBase);
//
// Thread rule: used only on the thread that made it.
class TLimitesConsulta {
 public:
  explicit TLimitesConsulta(int segundos = kLimiteSegundosPorDefecto,
                            std::function<bool()> clienteSeFue = {},
                            size_t topeBytes = kTopeRespuesta,
                            TCacheConexiones* conexiones = nullptr);
  ~TLimitesConsulta();
  TLimitesConsulta(const TLimitesConsulta&) = delete;
  TLimitesConsulta& operator=(const TLimitesConsulta&) = delete;

  // The limits in force on this thread, or null.
  static TLimitesConsulta* Actual();

  // For the progress handler: true when the statement must stop now (and
  // Motivo() then says why). Never throws.
  bool Detener() noexcept;
  // Adds the bytes of one row; throws EResultadoGrande past the cap.
  void Contar(size_t bytes);
  // Why a statement was stopped; empty while none was.
  const std::string& Motivo() const { return motivo_; }
  // The cache the call's connections come from, or null.
  TCacheConexiones* Conexiones() const { return conexiones_; }

 private:
  std::chrono::steady_clock::time_point limite_;
  std::chrono::steady_clock::time_point proximaConsulta_;
  int segundos_;
  std::function<bool()> clienteSeFue_;
  size_t topeBytes_;
  size_t bytes_ = 0;
  std::string motivo_;
  TCacheConexiones* conexiones_;
  TLimitesConsulta* anterior_;
};

// Puts the limits on a read-only connection the caller opened: the length
// and pattern limits and the bounded functions (TDB::AcotarFunciones)
// always, the progress handler when a TLimitesConsulta is in force (none
// otherwise). HacerSoloLectura and ConexionLectura (mcp/resultados.h) call
// it. Throws ESqliteError when SQLite refuses a function.
void AplicarLimites(TDB& db);

}  // namespace orvan
