// TTurnoEscritura: the turn of this process's writers on the database, first
// come, first served.
//
// SQLite lets one connection write at a time; the others sleep and retry in
// its busy handler with growing pauses and in no order, so under many
// writers of our own a request may sleep through several commits it could
// have followed and give up after the busy timeout. Our writers queue here
// instead, and meet SQLite's lock only against other programs.
//
// The server owns one and hands it by reference to what writes for a
// request (the router's SQL actions, order creation). A writer waits at most
// Espera() in all: TEscritorEnTurno takes the turn for a connection and
// gives the connection's busy timeout what the queue left of that time, so
// a writer never waits longer than SQLite alone would have let it, and one
// whose time runs out in the queue hears SQLite's own "database is locked".
// Readers never take the turn.
//
//   TDB db(ruta);
//   TEscritorEnTurno turno(turnoDelServidor, db);  // throws when busy
//   db.Exec("BEGIN IMMEDIATE");
//   ...
//   db.Exec("COMMIT");
//   // the turn goes to the next writer when `turno` is destroyed
//
// Every waiter has its own condition variable: a release hands the turn
// straight to the oldest waiter and wakes that one alone, and a free turn
// with nobody waiting is taken under one lock.
//
// Thread rule: any thread, several at once; the turn must outlive every
// holder and waiter. Holders are used on the thread that made them. Only
// TEscritorEnTurno's constructor throws (ESqliteError).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "sqlite/db.h"

namespace orvan {

class TTurnoEscritura {
 public:
  using TReloj = std::chrono::steady_clock;

  // `espera`: the longest a writer waits, in the queue and for SQLite's
  // lock together.
  explicit TTurnoEscritura(std::chrono::milliseconds espera =
                               std::chrono::milliseconds(kEsperaOcupadaMs));
  TTurnoEscritura(const TTurnoEscritura&) = delete;
  TTurnoEscritura& operator=(const TTurnoEscritura&) = delete;

  // Waits in arrival order until the turn is the caller's (true) or `limite`
  // passes first (false: the caller has left the queue, the others keep
  // their places). Each true must be matched by one Soltar.
  bool Tomar(TReloj::time_point limite);
  // Hands the turn to the oldest waiter, or frees it when nobody waits.
  void Soltar() noexcept;

  std::chrono::milliseconds Espera() const { return espera_; }
  // Callers waiting right now, the holder not counted.
  size_t EnCola() const;

 private:
  // One waiter, on its own stack while it waits; linked in arrival order.
  struct TEsperando {
    std::condition_variable cv;
    bool concedido = false;  // the turn was handed to it
    TEsperando* anterior = nullptr;
    TEsperando* siguiente = nullptr;
  };
  void Encolar(TEsperando& e);
  void Desencolar(TEsperando& e);

  const std::chrono::milliseconds espera_;
  mutable std::mutex cerrojo_;
  // Nobody waits unless someone holds the turn: a release with waiters
  // hands it over without freeing it.
  bool ocupado_ = false;           // guarded by cerrojo_
  TEsperando* primero_ = nullptr;  // guarded by cerrojo_: the oldest waiter
  TEsperando* ultimo_ = nullptr;   // guarded by cerrojo_
  size_t enCola_ = 0;              // guarded by cerrojo_
};

// Holds the turn, when it came before `limite`, until destroyed.
class TTurnoTomado {
 public:
  TTurnoTomado(TTurnoEscritura& turno, TTurnoEscritura::TReloj::time_point limite)
      : turno_(turno), tomado_(turno.Tomar(limite)) {}
  ~TTurnoTomado() {
    if (tomado_) turno_.Soltar();
  }
  TTurnoTomado(const TTurnoTomado&) = delete;
  TTurnoTomado& operator=(const TTurnoTomado&) = delete;

  bool Tomado() const { return tomado_; }

 private:
  TTurnoEscritura& turno_;
  const bool tomado_;
};

// The turn for one write on `db`, from construction to destruction: waits
// at most turno.Espera() in the queue, then sets db's busy timeout to what
// is left of that time; the destructor puts the busy timeout back and hands
// the turn on. Declare it before the statements it covers, so they are
// finalized (and their locks let go) while the turn is still held. Throws
// ESqliteError with SQLite's text for a busy database when the queue wait
// runs out, as the write itself would have failed.
class TEscritorEnTurno {
 public:
  TEscritorEnTurno(TTurnoEscritura& turno, TDB& db);
  ~TEscritorEnTurno();
  TEscritorEnTurno(const TEscritorEnTurno&) = delete;
  TEscritorEnTurno& operator=(const TEscritorEnTurno&) = delete;

 private:
  const TTurnoEscritura::TReloj::time_point desde_;
  TTurnoTomado tomado_;
  TDB& db_;
  const int esperaAnterior_;
};

}  // namespace orvan
