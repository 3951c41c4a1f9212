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
// transaction has committed or rolled back: "nonquery" and "transaction"
// always, "query" and "scalar" only when their statement will run and SQLite
// does not call it read-only. A turn not had in time fails as a busy
// database does ("database is locked").
//
// Thread rule: one call per request, on its own connection; the turn is
// shared by all requests.
#pragma once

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

}  // namespace orvan
