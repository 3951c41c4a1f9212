// TServidorHTTP: the HTTP/1.1 listener of the bridge (Boost.Beast).
//
// One request per TCP connection (every answer carries Connection: close).
// The accept loop runs inside Activar on the caller's thread (the server's
// accept thread) and ends as soon as Desactivar closes the listening socket
// (posted to the loop's own io_context, so nothing polls). Every accepted socket
// gets TCP_NODELAY and is served by one connection thread, which reads the
// request under deadlines, answers "Expect: 100-continue" before reading the
// body, calls the handler and writes the answer (a text body, or a file
// streamed from disk).
//
// Connection threads are kept and reused, each with its own io_context: a
// thread and its descriptors cost more to make than a small request costs to
// serve. The accept loop takes an idle thread (or starts one) before it
// accepts, and accepts straight into that thread's io_context, since on
// Windows a socket belongs to one completion port for life. A thread serves
// one connection at a time; idle ones beyond a few end after plazoOcioso.
//
// Limits, so a slow or hostile peer cannot hold a thread, a descriptor or
// memory for ever (TLimitesEscucha holds them; tests shorten them):
// - Connections: at most a cap at once, sized from the descriptor limit
//   (raised to the hard limit first) and lowered by a setting. There is no
//   smaller cap per address (an office behind one address, or a terminal
//   server, may use them all while nobody else needs them). At the cap a new
//   connection closes one of the address that holds the most connections,
//   the newcomer counted with its own: the oldest of them still sending its
//   head, else the one whose body has brought the fewest bytes. A connection
//   whose request is being served (handler, answer) is never closed; only
//   when no connection can be, the newcomer gets 503. Nothing an accept
//   throws or fails with ends the accept loop: it is logged (once a minute
//   at most), the loop pauses and goes on. Only an error of the listening
//   socket itself ends it (Activar throws).
// - The head must arrive within 30 s.
// - A body must keep coming (TRitmo): 30 s without a byte drops the peer,
//   and from 60 s after its first byte on, the last 30 s must always have
//   brought at least 64 KiB/s, so a fast start buys no time later. Answers
//   are written under the same rules.
// - Bodies above 1 GiB get 413. Bodies over 16 MiB draw the bytes actually
//   received, chunked or not, from one budget of 2 GiB per listener (one
//   listener per process); a body that would exceed it, by its declared
//   length or while it arrives, gets 503 and the connection is closed. Before
//   one is refused, room is made from other addresses holding more than
//   their share (half the budget, never less than one largest body): their
//   newest bodies get that 503 instead. Smaller bodies never get it.
// - Answers over 64 KiB kept in memory (not files, which stream from disk)
//   draw from a budget of 512 MiB until they are sent. One address holds at
//   most half of it, though an address holding none may take one answer as
//   large as what is free. An answer that does not fit is replaced by 503
//   and a log line (one a minute at most).
// A request that cannot be parsed gets 400 and the connection is closed; a
// peer that misses a deadline is closed without an answer.
//
// While the handler runs, TPeticion::clienteSeFue tells it whether the peer
// has gone (a non-blocking peek at the socket); an answer with a
// TRespuesta::retraso is held that long on the connection's own timer
// before it is written (a stop cancels the wait).
//
// Thread rule: Activar on one thread (it blocks until stopped); Desactivar,
// Activo, Puerto, Conexiones, Hilos, HilosCreados, Tope, BytesCuerpos and
// BytesRespuestas from any thread.
// Activar throws std::runtime_error when the port cannot be opened or the
// listening socket fails; the handler must not throw (what escapes it is
// answered 500). The listener may be destroyed once Activar has returned;
// no connection thread outlives Desactivar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "http/http.h"
#include "http/limites.h"

namespace orvan {

// The connection cap for a soft descriptor limit (0: none known) and a
// configured maximum (0 or less: none): each connection is counted at a few
// descriptors, some are kept for the rest of the program, and the cap never
// goes above a ceiling nor below 1.
int TopeConexiones(uint64_t limiteDescriptores, int maximo);

class TServidorHTTP {
 public:
  using Manejador = std::function<void(const TPeticion&, TRespuesta&)>;

  TServidorHTTP(uint16_t puerto, Manejador manejador, TLimitesEscucha limites = {});
  ~TServidorHTTP();  // Desactivar, then waits for connections
  TServidorHTTP(const TServidorHTTP&) = delete;
  TServidorHTTP& operator=(const TServidorHTTP&) = delete;

  // Opens the listening socket (all IPv4 interfaces, queue 30) and runs the
  // accept loop until Desactivar.
  void Activar();
  // Stops accepting, shuts down the sockets of requests in flight, and ends
  // and joins every connection thread, idle ones included.
  void Desactivar();
  // True while the listening socket exists.
  bool Activo() const;
  // The bound port (useful when constructed with 0).
  uint16_t Puerto() const;
  // Connections being handled right now (served, closing or refused).
  int Conexiones() const;
  // Connection threads alive right now (serving, idle or waiting for the
  // next accept), and how many were ever started.
  int Hilos() const;
  uint64_t HilosCreados() const;
  // The connection cap in force; 0 until Activar has computed it.
  int Tope() const;
  // Bytes held right now against the budget of bodies and against the
  // budget of unsent answers.
  uint64_t BytesCuerpos() const;
  uint64_t BytesRespuestas() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
