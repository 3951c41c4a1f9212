// TFrenoIntentos: per-address back-off for password guesses (the login and
// validepass actions of /proxy).
//
// Every password check gets a turn: the moment its answer may be sent. The
// verdict is known at once, but nobody hears it before the turn, so what a
// guesser learns per second is set by the spacing of turns alone:
// - After kFallosLibres failures from one address its checks take turns one
//   after the other: 250 ms for the first failure past the free ones,
//   doubling, at most kRetrasoMaximo; a check that comes while an earlier one
//   of its address is still held (a person retyping a password never has two
//   in flight) waits the whole kRetrasoMaximo after that one's turn. So
//   parallel guesses from one address cost what serial ones cost, or more.
// - Held turns lie at least kPasoGlobal apart from every other turn, whatever
//   the address: many addresses guessing at once share one rate instead of
//   multiplying it. A held check of an address waits, after the address's
//   previous turn, two steps for every other address with a check held, so
//   the guessers leave room and an address that comes later is heard within
//   about one round of them, never behind their queues.
// A check from an address with nothing on record (no failure, no answer
// held) is answered at once, though its turn still counts against the
// others': an office PC with the right password is never held up by
// guessers, and rotating addresses buys one quick guess per address per
// kOlvido, no more. Checks are never refused and answers never change: an
// office behind one NAT address is slowed, never locked out. Right
// passwords take a turn like failures (a quick success would tell which
// guess was right); a success then clears the address's failures, while its
// earlier turns still hold. An address with no failure for kOlvido is
// forgotten, and at most kMaxDirecciones are tracked (idle ones go first,
// then the oldest), so a spray of addresses cannot grow memory; nor can the
// turns, one per held answer.
//
// Only the delay is computed here: the router puts it in TRespuesta::retraso
// and the listener holds the answer on the connection's own timer, so no
// worker thread sleeps.
//
//   TFrenoIntentos freno;  // or TFrenoIntentos freno(reloj) with a test clock
//   resp.retraso = correcta ? freno.Exito(req.remoto) : freno.Fallo(req.remoto);
//
// Thread rule: any thread; a lock of its own. Nothing throws except
// std::bad_alloc (and what the injected clock throws).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace orvan {

class TFrenoIntentos {
 public:
  using Reloj = std::chrono::steady_clock;
  using TAhora = std::function<Reloj::time_point()>;

  static constexpr int kFallosLibres = 5;
  static constexpr std::chrono::milliseconds kRetrasoInicial{250};
  static constexpr std::chrono::milliseconds kRetrasoMaximo{3000};
  // At most about sixteen held answers a second for all guessers together.
  static constexpr std::chrono::milliseconds kPasoGlobal{60};
  static constexpr std::chrono::minutes kOlvido{15};
  static constexpr size_t kMaxDirecciones = 4096;

  // `ahora`: the clock of the calls that take no time point (default
  // Reloj::now).
  explicit TFrenoIntentos(TAhora ahora = {});

  // A wrong password from `direccion`: how long its answer is held.
  std::chrono::milliseconds Fallo(const std::string& direccion);
  std::chrono::milliseconds Fallo(const std::string& direccion, Reloj::time_point ahora);
  // A right password from `direccion`: how long its answer is held (as long
  // as a failure's would be); the address's failures are cleared.
  std::chrono::milliseconds Exito(const std::string& direccion);
  std::chrono::milliseconds Exito(const std::string& direccion, Reloj::time_point ahora);

  // Failures on record for an address (0 when unknown or forgotten).
  int Fallos(const std::string& direccion, Reloj::time_point ahora) const;

  // The delay of the answer to the n-th failure in a row, when checks come
  // one at a time.
  static std::chrono::milliseconds RetrasoPara(int fallos);

 private:
  struct TRegistro {
    int fallos = 0;
    Reloj::time_point ultimoFallo{};
    Reloj::time_point ultimoUso{};
    Reloj::time_point turno{};  // when the latest answer given a turn is sent
  };

  std::chrono::milliseconds Comprobar(const std::string& direccion, bool acierto,
                                      Reloj::time_point ahora);
  // The live record of an address, or null; forgets one that holds nothing.
  // Caller holds cerrojo_.
  TRegistro* Buscar(const std::string& direccion, Reloj::time_point ahora);
  // Makes room for one more address. Caller holds cerrojo_.
  void Podar(Reloj::time_point ahora);
  // The first time from `deseado` on that lies kPasoGlobal or more from
  // every turn given. Caller holds cerrojo_.
  Reloj::time_point Hueco(Reloj::time_point deseado) const;

  const TAhora ahora_;
  mutable std::mutex cerrojo_;
  std::unordered_map<std::string, TRegistro> registros_;  // guarded by cerrojo_
  // Turns given, from kPasoGlobal ago on; guarded by cerrojo_.
  std::multiset<Reloj::time_point> turnos_;
};

}  // namespace orvan
