// TServidorHTTP: the HTTP/1.1 listener of the bridge (Boost.Beast).
//
// One request per TCP connection (every answer carries Connection: close).
// The accept loop runs inside Activar on the caller's thread (the server's
// accept thread) and notices Desactivar within 200 ms. Every accepted socket
// gets TCP_NODELAY and a thread of its own, which reads the request under
// deadlines, answers "Expect: 100-continue" before reading the body, calls
// the handler and writes the answer (a text body, or a file streamed from
// disk).
//
// Limits, so a slow or hostile peer cannot hold a thread or memory for ever:
// the head must arrive within 30 s; the body must keep coming (30 s without
// a byte drops the peer) and arrive within max(60 s, size at 64 KiB/s);
// answers are written under the same rules. Bodies above 1 GiB get 413;
// bodies above 16 MiB draw from a process-wide budget of 2 GiB, and a body
// that would exceed it gets 503. A request that cannot be parsed gets 400
// and the connection is closed; a peer that misses a deadline is closed
// without an answer.
//
// While the handler runs, TPeticion::clienteSeFue tells it whether the peer
// has gone (a non-blocking peek at the socket); an answer with a
// TRespuesta::retraso is held that long on the connection's own timer
// before it is written (a stop cancels the wait).
//
// Thread rule: Activar on one thread (it blocks until stopped); Desactivar,
// Activo and Puerto from any thread. Activar throws std::runtime_error when
// the port cannot be opened; the handler must not throw (what escapes it is
// answered 500).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "bridge/http.h"

class TServidorHTTP {
 public:
  using Manejador = std::function<void(const TPeticion&, TRespuesta&)>;

  TServidorHTTP(uint16_t puerto, Manejador manejador);
  ~TServidorHTTP();  // Desactivar, then waits for connections
  TServidorHTTP(const TServidorHTTP&) = delete;
  TServidorHTTP& operator=(const TServidorHTTP&) = delete;

  // Opens the listening socket (all IPv4 interfaces, queue 30) and runs the
  // accept loop until Desactivar.
  void Activar();
  // Stops accepting, shuts down the sockets of requests in flight and waits
  // until every connection thread has ended.
  void Desactivar();
  // True while the listening socket exists.
  bool Activo() const;
  // The bound port (useful when constructed with 0).
  uint16_t Puerto() const;
  // Connections being served right now.
  int Conexiones() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
