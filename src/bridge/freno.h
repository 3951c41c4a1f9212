// TFrenoIntentos: per-address back-off for password guesses (the login and
// validepass actions of /proxy).
//
// After kFallosLibres failures from one address, every answer to a password
// check from that address is held back before it is sent: 250 ms for the
// first failure past the free ones, doubling, at most kRetrasoMaximo. Right
// passwords wait too (a quick success would tell a guesser which guess was
// right); a success then clears the address. An office behind one NAT
// address is slowed, never locked out: the status and body of every answer
// stay what they were. An address with no failure for kOlvido is forgotten,
// and at most kMaxDirecciones are tracked (the oldest goes first), so a
// spray of addresses cannot grow memory.
//
// Only the delay is computed here: the router puts it in TRespuesta::retraso
// and the listener holds the answer on the connection's own timer, so no
// worker thread sleeps.
//
// The same record folds the failure log lines: the first failure of an
// address is logged at once; later ones within a minute are only counted,
// and the count goes into the next line, so guessing cannot rotate the log
// away.
//
//   TFrenoIntentos::TPaso p = freno.Fallo(req.remoto, "Login rechazado desde " + req.remoto);
//   if (!p.linea.empty()) EscribirLog(p.linea);
//   resp.retraso = p.retraso;
//
// Thread rule: any thread; a lock of its own, never held while logging.
// Nothing throws except std::bad_alloc.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvan {

class TFrenoIntentos {
 public:
  using Reloj = std::chrono::steady_clock;

  static constexpr int kFallosLibres = 5;
  static constexpr std::chrono::milliseconds kRetrasoInicial{250};
  static constexpr std::chrono::milliseconds kRetrasoMaximo{3000};
  static constexpr std::chrono::minutes kOlvido{15};
  static constexpr std::chrono::seconds kPlegado{60};
  static constexpr size_t kMaxDirecciones = 4096;

  struct TPaso {
    std::chrono::milliseconds retraso{0};  // hold the answer this long
    std::string linea;                     // the log line to write; empty when folded
  };

  // A failed check from `direccion`. `linea` is the event's log line
  // ("Login rechazado desde <address>..."); it comes back as is, with the
  // count of the failures folded since the last line, or empty when this
  // failure is folded into a later line.
  TPaso Fallo(const std::string& direccion, const std::string& linea,
              Reloj::time_point ahora = Reloj::now());
  // A right password from `direccion`: the delay its answer must wait (the
  // one a failure would get now), and the address is cleared. `linea` is a
  // line reporting failures folded but not yet logged, or empty.
  TPaso Exito(const std::string& direccion, Reloj::time_point ahora = Reloj::now());

  // Failures on record for an address (0 when unknown or forgotten).
  int Fallos(const std::string& direccion, Reloj::time_point ahora = Reloj::now()) const;

  // The delay that the answer to the n-th failure in a row waits.
  static std::chrono::milliseconds RetrasoPara(int fallos);

 private:
  struct TRegistro {
    int fallos = 0;
    Reloj::time_point ultimoFallo{};
    Reloj::time_point ultimaLinea{};
    bool hayLinea = false;
    int sinRegistrar = 0;  // failures folded since the last line
  };

  // The live record of an address, or null; forgets a stale one. Caller
  // holds cerrojo_.
  TRegistro* Buscar(const std::string& direccion, Reloj::time_point ahora);
  // Makes room for one more address. Caller holds cerrojo_.
  void Podar();

  mutable std::mutex cerrojo_;
  std::unordered_map<std::string, TRegistro> registros_;  // guarded by cerrojo_
};

}  // namespace orvan
