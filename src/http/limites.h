// The listener's limits and the rules it applies with them, apart from any
// socket so they can be tried without one:
// - TRitmo, the pace rule of one body or answer;
// - TPresupuesto, bytes held at once by all connections (bodies being
//   received, or answers not yet sent) against a total and a share per
//   address, drawn on by each connection through its own TCupo.
//
// Thread rule: a TRitmo and a TCupo belong to the one connection thread that
// uses them; a TPresupuesto is shared by every connection (one mutex inside,
// never held while calling out, except for the interruption a TCupo was
// given). Nothing here throws but std::bad_alloc.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace orvan {

// The listener's limits; the defaults are the production values.
struct TLimitesEscucha {
  std::chrono::milliseconds plazoCabecera{30000};  // whole request head
  std::chrono::milliseconds plazoInactivo{30000};  // silence inside a body or answer
  std::chrono::milliseconds plazoGracia{60000};    // before the rate counts
  std::chrono::milliseconds ventanaRitmo{30000};   // each such window after that...
  uint64_t bytesPorSegundo = 64 * 1024;            // ...brings at least this rate
  uint64_t limiteCuerpo = 1ull << 30;              // larger bodies get 413
  uint64_t presupuestoCuerpos = 2ull << 30;        // bytes of large bodies held at once
  uint64_t umbralCuerpos = 16ull << 20;            // bodies up to this size draw nothing
  // Unsent answer bytes held at once. Clients on the LAN read at wire speed,
  // so normal use keeps a few MiB unsent; this leaves room for many large
  // results at once while slow readers from one address hold at most half.
  uint64_t presupuestoRespuestas = 512ull << 20;
  uint64_t umbralRespuestas = 64 * 1024;         // answers up to this size draw nothing
  int maxConexiones = 0;                         // 0: from the descriptor limit only
  std::chrono::milliseconds plazoOcioso{30000};  // then an idle thread beyond a few ends
};

// The pace rule of one body or answer. A silence may last plazoInactivo;
// from the first byte on, the transfer may take plazoGracia, and after that
// every window of ventanaRitmo up to now must have carried at least
// bytesPorSegundo, whatever came before it: a fast start buys no time
// later. Times are given, so the rule can be tried without waiting.
class TRitmo {
 public:
  using Reloj = std::chrono::steady_clock;
  explicit TRitmo(const TLimitesEscucha& limites);
  // `n` bytes went through at `ahora` (times never go back).
  void Contar(uint64_t n, Reloj::time_point ahora);
  // What the next read or write may take from `ahora`; zero or less: the
  // peer is too slow and must go.
  Reloj::duration Plazo(Reloj::time_point ahora) const;

 private:
  // The bytes that arrived in one step (a fraction of the window) from `desde`.
  struct TPaso {
    Reloj::time_point desde;
    uint64_t bytes;
  };
  const Reloj::duration inactivo_, gracia_, ventana_, paso_;
  const uint64_t porVentana_;  // bytes each window must carry
  bool empezado_ = false;
  Reloj::time_point inicio_;
  // The latest steps, just enough of them to add up to porVentana_ (older
  // ones can no longer matter).
  std::deque<TPaso> pasos_;
  uint64_t enPasos_ = 0;
};

class TCupo;

// Bytes held at once against a total, with a share per address (`cuota`).
// Amounts up to `umbral` draw nothing.
class TPresupuesto {
 public:
  TPresupuesto(uint64_t total, uint64_t cuota, uint64_t umbral)
      : total_(total), cuota_(cuota), umbral_(umbral) {}
  TPresupuesto(const TPresupuesto&) = delete;
  TPresupuesto& operator=(const TPresupuesto&) = delete;

  uint64_t Total() const { return total_; }
  // Held right now, by everyone or by one address.
  uint64_t Usado() const;
  uint64_t DeDireccion(const std::string& direccion) const;

 private:
  friend class TCupo;
  // All of these under mu_.
  bool Libre(uint64_t n) const { return usado_ <= total_ && n <= total_ - usado_; }
  uint64_t DeDireccionBajoCerrojo(const std::string& direccion) const;
  bool HacerSitio(const TCupo& quien, uint64_t n, bool cortar);
  void Tomar(TCupo& c, uint64_t n);
  void Devolver(TCupo& c);

  const uint64_t total_, cuota_, umbral_;
  mutable std::mutex mu_;
  // Guarded by mu_: the bytes held, by address (non-zero only), and the
  // draws holding any, by their order (oldest first).
  uint64_t usado_ = 0;
  std::map<std::string, uint64_t> porDireccion_;
  std::map<uint64_t, TCupo*> cupos_;
};

// One connection's draw on a budget: grown as a body arrives, or taken whole
// for an answer, and given back when its bytes are gone (at the latest by
// the destructor).
//
// For bodies, while the budget is short an address holding more than its
// share gives way to another address: its newest bodies still arriving lose
// their share (they are "cut"), so a legitimate upload from elsewhere fits.
// A draw that is fixed (its body complete and being served) is never cut.
// For answers, which cannot be cut halfway, the share always holds.
class TCupo {
 public:
  // `direccion` is the peer's address; `orden` tells newer draws from older
  // ones (unique per budget); `interrumpir` is called from another
  // connection's thread, under the budget's lock, when this draw is cut,
  // to wake the connection from the read it waits in.
  TCupo(TPresupuesto& p, std::string direccion, uint64_t orden,
        std::function<void()> interrumpir = {})
      : p_(p),
        direccion_(std::move(direccion)),
        orden_(orden),
        interrumpir_(std::move(interrumpir)) {}
  ~TCupo() { Soltar(); }
  TCupo(const TCupo&) = delete;
  TCupo& operator=(const TCupo&) = delete;

  // A body: whether one of `bytes` could get its share now, counting the
  // room cutting others would make (nothing is cut yet).
  bool Cabria(uint64_t bytes);
  // A body: brings the share up to `bytes` (all of them once over the
  // threshold), cutting others if need be. False when the budget cannot
  // give it or this draw was cut: the body will be refused, so its whole
  // share goes back at once, before bodies growing at the same moment are
  // refused for want of it.
  bool Llevar(uint64_t bytes);
  // A body fully received and about to be served: from now on it is never
  // cut. False when it already was.
  bool Fijar();
  // An answer of `bytes`, taken whole or not at all: it must fit what is
  // free and its address's share, though an address holding none may take
  // one answer as large as what is free.
  bool Reservar(uint64_t bytes);
  void Soltar();
  // True once another address's body took this draw's share.
  bool Cortado() const { return cortado_.load(); }
  const std::string& Direccion() const { return direccion_; }

 private:
  friend class TPresupuesto;
  TPresupuesto& p_;
  const std::string direccion_;
  const uint64_t orden_;
  const std::function<void()> interrumpir_;
  uint64_t bytes_ = 0;                // guarded by p_.mu_
  bool fijo_ = false;                 // guarded by p_.mu_
  std::atomic<bool> cortado_{false};  // set under p_.mu_
};

}  // namespace orvan
