// The bridge's router: one request in, one answer out. A browser's GET or
// HEAD gets the status page, /mcp goes through the MCP gate, and every other
// request is a bridge action of /proxy (login, batches, orders, download,
// restore), each access logged with its action, status and time.
//
// The server calls it for every request with what the request may use: the
// settings snapshot and the server's shared pieces, by reference. The router
// knows nothing of the server object. Writers (crear_pedido, the writing SQL
// actions, the MCP crear_pedido tool) queue on the writers' turn it is given;
// the restore keeps to its own lock. Download and restore (backups/) return
// a result value; the router alone turns it into an answer.
//
// Thread rule: any thread, several requests at once; the references in
// TContextoRuta must outlive the call. Never throws: an escaped exception
// becomes 500 with ErrorJson.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

#include "bridge/ajustes.h"
#include "bridge/freno.h"
#include "http/http.h"
#include "sqlite/turno_escritura.h"

namespace orvan {

class TCacheConexiones;
struct TResultadoTransferencia;

struct TContextoRuta {
  std::shared_ptr<const TAjustes> ajustes;  // this request's snapshot
  TFrenoIntentos& freno;                    // the password back-off
  std::mutex& cerrojoBase;                  // held by a restore
  TTurnoEscritura& turno;                   // the writers' queue
  int32_t peticiones = 0;                   // requests so far, this one included
  std::time_t inicio = 0;                   // when the server was created
  TCacheConexiones& conexiones;             // the server's open connections
};

void Enrutar(const TPeticion& req, TRespuesta& resp, const TContextoRuta& contexto);

// The answer to a download or restore result: its file streamed as an
// attachment (no CORS headers) and deleted after sending, or its JSON with
// ResponderJson.
void ResponderTransferencia(TRespuesta& resp, TResultadoTransferencia resultado);

}  // namespace orvan
