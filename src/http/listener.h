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
//   (raised to the hard limit first) and lowered by a setting. At the cap a
//   new connection closes the oldest one whose request head is still
//   incomplete; only when every connection has its head complete does the
//   newcomer get 503. Nothing an accept throws or fails with ends the accept
//   loop: it is logged (once a minute at most), the loop pauses and goes on.
//   Only an error of the listening socket itself ends it (Activar throws).
// - The head must arrive within 30 s.
// - A body must keep coming: 30 s without a byte drops the peer, and after
//   the first 60 s of a body its average rate since the first byte must stay
//   at or above 64 KiB/s. Answers are written under the same two rules.
// - Bodies above 1 GiB get 413. The bytes of bodies actually received,
//   chunked or not, draw from one budget of 2 GiB per listener (one listener
//   per process); a body that would exceed it, by its declared length or
//   while it arrives, gets 503 and the connection is closed.
// A request that cannot be parsed gets 400 and the connection is closed; a
// peer that misses a deadline is closed without an answer.
//
// While the handler runs, TPeticion::clienteSeFue tells it whether the peer
// has gone (a non-blocking peek at the socket); an answer with a
// TRespuesta::retraso is held that long on the connection's own timer
// before it is written (a stop cancels the wait).
//
// Thread rule: Activar on one thread (it blocks until stopped); Desactivar,
// Activo, Puerto, Conexiones, Hilos, HilosCreados and Tope from any thread.
// Activar throws std::runtime_error when the port cannot be opened or the
// listening socket fails; the handler must not throw (what escapes it is
// answered 500). The listener may be destroyed once Activar has returned;
// no connection thread outlives Desactivar.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "http/http.h"

namespace orvan {

// The listener's limits; the defaults are the production values.
struct TLimitesEscucha {
  std::chrono::milliseconds plazoCabecera{30000};  // whole request head
  std::chrono::milliseconds plazoInactivo{30000};  // silence inside a body or answer
  std::chrono::milliseconds plazoGracia{60000};    // before the average rate counts
  uint64_t bytesPorSegundo = 64 * 1024;            // least average rate after that
  uint64_t limiteCuerpo = 1ull << 30;              // larger bodies get 413
  uint64_t presupuestoCuerpos = 2ull << 30;        // body bytes held at once
  int maxConexiones = 0;                           // 0: from the descriptor limit only
  std::chrono::milliseconds plazoOcioso{30000};    // then an idle thread beyond a few ends
};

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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
