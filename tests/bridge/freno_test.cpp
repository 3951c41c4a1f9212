#include "bridge/freno.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvan {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using Reloj = TFrenoIntentos::Reloj;

const std::string kA = "10.0.0.7";
const std::string kB = "10.0.0.8";

std::string Direccion(int i) { return "10.2." + std::to_string(i / 256) + "." + std::to_string(i % 256); }

// Answers whose turn falls within `ventana` of `desde`.
size_t AntesDe(const std::vector<Reloj::time_point>& turnos, Reloj::time_point desde,
               Reloj::duration ventana) {
  return static_cast<size_t>(std::count_if(turnos.begin(), turnos.end(), [&](auto t) {
    return t <= desde + ventana;
  }));
}

// A guesser who waits for each answer before the next guess is slowed as
// before: the free failures, then 250 ms doubling up to the cap.
TEST(FrenoTest, DelayGrowsAfterTheFreeFailuresUpToTheCap) {
  TFrenoIntentos freno;
  Reloj::time_point t{};
  const long esperados[] = {0, 0, 0, 0, 0, 250, 500, 1000, 2000, 3000, 3000, 3000};
  int i = 0;
  for (long ms : esperados) {
    t += seconds(1);
    ++i;
    const milliseconds retraso = freno.Fallo(kA, t);
    EXPECT_EQ(retraso, milliseconds(ms)) << "failure " << i;
    t += retraso;  // the answer came: the next guess
  }
  EXPECT_EQ(freno.Fallos(kA, t), i);
  // Another address is not slowed by the first one's guesses.
  EXPECT_EQ(freno.Fallo(kB, t + seconds(1)), milliseconds(0));
}

TEST(FrenoTest, RightPasswordWaitsLikeAFailureThenClears) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  for (int i = 0; i < 7; ++i) freno.Fallo(kA, t0 + seconds(i));
  // A quick success would tell the guesser which guess was right.
  const milliseconds exito = freno.Exito(kA, t0 + seconds(8));
  EXPECT_EQ(exito, TFrenoIntentos::RetrasoPara(8));
  EXPECT_GT(exito, milliseconds(0));
  EXPECT_EQ(freno.Fallos(kA, t0 + seconds(8)), 0);
  EXPECT_EQ(freno.Fallo(kA, t0 + seconds(10)), milliseconds(0));
  // Without failures on record a success is never held.
  EXPECT_EQ(freno.Exito(kB, t0 + seconds(12)), milliseconds(0));
}

TEST(FrenoTest, QuietAddressIsForgotten) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  for (int i = 0; i < 9; ++i) freno.Fallo(kA, t0 + seconds(i));
  const auto despues = t0 + seconds(10) + TFrenoIntentos::kOlvido;
  EXPECT_EQ(freno.Fallos(kA, despues), 0);
  EXPECT_EQ(freno.Fallo(kA, despues), milliseconds(0));
}

// Parallel guesses from one address once got all their answers within the
// longest delay: 200 of them in 4 s.
TEST(FrenoTest, ParallelGuessesFromOneAddressTakeTurns) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  for (int i = 0; i < TFrenoIntentos::kFallosLibres; ++i) freno.Fallo(kA, t0 + seconds(i));
  // Twenty at once, the right password tenth among them.
  const Reloj::time_point t1 = t0 + seconds(10);
  std::vector<Reloj::time_point> turnos;
  for (int i = 0; i < 20; ++i) turnos.push_back(t1 + (i == 9 ? freno.Exito(kA, t1) : freno.Fallo(kA, t1)));
  EXPECT_LE(AntesDe(turnos, t1, seconds(5)), 3u);
  // One at a time, in the order they came: the right one after the nine
  // before it, and none refused (every answer has its turn).
  for (size_t i = 1; i < turnos.size(); ++i) {
    EXPECT_GE(turnos[i] - turnos[i - 1], TFrenoIntentos::kPasoGlobal) << i;
  }
  EXPECT_GE(turnos[9] - t1, 8 * TFrenoIntentos::kRetrasoMaximo);
  // The success cleared the failures; those after it counted anew.
  EXPECT_EQ(freno.Fallos(kA, t1), 10);
}

// Each other address started fresh, so rotating addresses multiplied the
// rate. Now all addresses share one: past its first guess, an address's
// answers take turns kPasoGlobal apart from everyone's, and the guessers
// leave room for others.
TEST(FrenoTest, AddressesShareOneRateAndOthersAreHeard) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  std::vector<Reloj::time_point> primeros, retenidos;
  // 200 fresh addresses, five guesses each at once.
  for (int d = 0; d < 200; ++d) {
    for (int i = 0; i < 5; ++i) {
      (i == 0 ? primeros : retenidos).push_back(t0 + freno.Fallo(Direccion(d), t0));
    }
  }
  EXPECT_EQ(AntesDe(primeros, t0, Reloj::duration::zero()), primeros.size());
  const size_t porVentana = seconds(10) / TFrenoIntentos::kPasoGlobal + 1;
  EXPECT_LE(AntesDe(retenidos, t0, seconds(10)), porVentana);
  std::sort(retenidos.begin(), retenidos.end());
  EXPECT_GE(retenidos.front() - t0, TFrenoIntentos::kPasoGlobal);
  for (size_t i = 1; i < retenidos.size(); ++i) {
    ASSERT_GE(retenidos[i] - retenidos[i - 1], TFrenoIntentos::kPasoGlobal) << i;
  }

  // A guessing run of fifty addresses, past their free failures, ten
  // guesses each in flight. An office PC with the right password is heard
  // at once, one that mistyped it earlier within five seconds; at the start
  // of the run and a minute into it.
  TFrenoIntentos otro;
  for (int i = 0; i < TFrenoIntentos::kFallosLibres; ++i) {
    for (int d = 0; d < 50; ++d) otro.Fallo(Direccion(d), t0 + seconds(20 * i));
  }
  const Reloj::time_point t1 = t0 + seconds(100);
  int pc = 0;
  for (const auto t : {t1, t1 + seconds(60)}) {
    const std::string limpio = "10.9.9." + std::to_string(pc++);
    const std::string errado = "10.9.9." + std::to_string(pc++);
    otro.Fallo(errado, t - seconds(30));
    for (int d = 0; d < 50; ++d) {
      for (int i = 0; i < 10; ++i) otro.Fallo(Direccion(d), t);
    }
    EXPECT_EQ(otro.Exito(limpio, t + milliseconds(1)), milliseconds(0));
    EXPECT_LE(otro.Exito(errado, t + milliseconds(1)), seconds(5));
  }
}

TEST(FrenoTest, TrackedAddressesStayBounded) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  const size_t n = TFrenoIntentos::kMaxDirecciones + 10;
  for (size_t i = 0; i < n; ++i) {
    freno.Fallo(Direccion(static_cast<int>(i)), t0 + milliseconds(i));
  }
  // The oldest went first; the newest are still known.
  const auto despues = t0 + seconds(10);
  EXPECT_EQ(freno.Fallos(Direccion(0), despues), 0);
  EXPECT_EQ(freno.Fallos(Direccion(static_cast<int>(n - 1)), despues), 1);
}

}  // namespace

}  // namespace orvan
