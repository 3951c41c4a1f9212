// The SQL actions of the bridge: "nonquery", "query", "scalar" and
// "transaction".
//
// The router parses the body, checks the token, takes the request's
// connection (PideConexionNueva says when a cached one will not do) and
// calls one of these; each answers 200 by itself on success
// and throws on failure (the router turns the error into 500 with
// "Error SQLite Server (<action>) : <message>"). A failed transaction is
// rolled back before the error leaves.
//
// Writers take the server's writers' turn (sqlite/turno_escritura.h) before
// they write and keep it until their statement is finalized or their
// transaction has committed or rolled back: "transaction" always,
// "nonquery" when SQLite does not call its statement read-only, "query" and
// "scalar" when theirs will run and is not read-only. A read-only statement
// sent as "nonquery" (a long SELECT) thus never holds other writers up. A
// turn not had in time fails as a busy database does ("database is locked").
//
// The router keeps a TVigiaCliente on the connection while these run, so a
// statement stops soon after its client has hung up.
//
// Thread rule: one call per request, on its own connection; the turn is
// shared by all requests.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "http/http.h"
#include "sqlite/db.h"
#include "sqlite/turno_escritura.h"

namespace orvan {

struct TPrimeraConsulta {
  bool encontrada = false;
  std::string sql;
  const json* params = nullptr;  // points into the request object
};

// The first item of "queries" when it is a non-empty array whose first
// element is an object.
TPrimeraConsulta FirstQuery(const json& objeto);

// True when a "Query" text of the request may name a SQL function whose
// answer depends on what the connection ran before
// (NombraHistoriaDeConexion): such a request needs a connection of its own.
bool PideConexionNueva(const json& objeto);

void RunNonQuery(TDB& db, const json& objeto, TRespuesta& resp, TTurnoEscritura& turno);
void RunQuery(TDB& db, const json& objeto, TRespuesta& resp, TTurnoEscritura& turno);
void RunScalar(TDB& db, const json& objeto, TRespuesta& resp, TTurnoEscritura& turno);
void RunTransaction(TDB& db, const json& objeto, TRespuesta& resp, TTurnoEscritura& turno);

// While it lives, SQLite's progress handler on `db` asks `clienteSeFue`
// (TPeticion::clienteSeFue) a few times a second whether the client is
// still there, and interrupts the running statement once it has gone: the
// statement fails with SQLite's "interrupted", its transaction is rolled
// back and the writers' turn is handed on. Nothing is watched when
// `clienteSeFue` is empty. Declare it after the connection it watches.
class TVigiaCliente {
 public:
  TVigiaCliente(TDB& db, std::function<bool()> clienteSeFue);
  ~TVigiaCliente();
  TVigiaCliente(const TVigiaCliente&) = delete;
  TVigiaCliente& operator=(const TVigiaCliente&) = delete;

  // True once a statement was stopped because the client had gone.
  bool Detuvo() const { return seFue_; }

 private:
  static int Progreso(void* vigia) noexcept;

  TDB& db_;
  const std::function<bool()> clienteSeFue_;
  std::chrono::steady_clock::time_point proximaConsulta_;
  bool seFue_ = false;
};

}  // namespace orvan
