#include "bridge/freno.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using Reloj = TFrenoIntentos::Reloj;

const std::string kA = "10.0.0.7";
const std::string kB = "10.0.0.8";

std::string Linea(const std::string& dir) { return "Login rechazado desde " + dir; }

TEST(FrenoTest, DelayGrowsAfterTheFreeFailuresUpToTheCap) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  const long esperados[] = {0, 0, 0, 0, 0, 250, 500, 1000, 2000, 3000, 3000, 3000};
  int i = 0;
  for (long ms : esperados) {
    const auto paso = freno.Fallo(kA, Linea(kA), t0 + seconds(++i));
    EXPECT_EQ(paso.retraso, milliseconds(ms)) << "failure " << i;
  }
  EXPECT_EQ(freno.Fallos(kA, t0 + seconds(i)), i);
  // Another address is not slowed by the first one's guesses.
  EXPECT_EQ(freno.Fallo(kB, Linea(kB), t0 + seconds(i)).retraso, milliseconds(0));
}

TEST(FrenoTest, RightPasswordWaitsLikeAFailureThenClears) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  for (int i = 0; i < 7; ++i) freno.Fallo(kA, Linea(kA), t0 + seconds(i));
  // A quick success would tell the guesser which guess was right.
  const auto exito = freno.Exito(kA, t0 + seconds(8));
  EXPECT_EQ(exito.retraso, TFrenoIntentos::RetrasoPara(8));
  EXPECT_GT(exito.retraso, milliseconds(0));
  EXPECT_EQ(freno.Fallos(kA, t0 + seconds(8)), 0);
  EXPECT_EQ(freno.Fallo(kA, Linea(kA), t0 + seconds(9)).retraso, milliseconds(0));
  // Without failures on record a success is never held.
  EXPECT_EQ(freno.Exito(kB, t0).retraso, milliseconds(0));
}

TEST(FrenoTest, QuietAddressIsForgotten) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  for (int i = 0; i < 9; ++i) freno.Fallo(kA, Linea(kA), t0 + seconds(i));
  const auto despues = t0 + seconds(8) + TFrenoIntentos::kOlvido;
  EXPECT_EQ(freno.Fallos(kA, despues), 0);
  EXPECT_EQ(freno.Fallo(kA, Linea(kA), despues).retraso, milliseconds(0));
}

TEST(FrenoTest, FailuresFoldIntoOneLinePerMinute) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  int lineas = 0;
  std::string ultima;
  // 600 guesses in two minutes and a half: the first, then one per minute.
  for (int i = 0; i < 600; ++i) {
    const auto paso = freno.Fallo(kA, Linea(kA), t0 + milliseconds(250 * i));
    if (!paso.linea.empty()) {
      ++lineas;
      ultima = paso.linea;
    }
  }
  EXPECT_EQ(lineas, 3);
  EXPECT_EQ(ultima, Linea(kA) + " (y 239 intentos fallidos más desde el aviso anterior)");
  // The first failure of an address is logged as it is.
  EXPECT_EQ(freno.Fallo(kB, Linea(kB), t0).linea, Linea(kB));
  // Failures folded and not yet reported come out with a success.
  freno.Fallo(kB, Linea(kB), t0 + seconds(1));
  EXPECT_EQ(freno.Exito(kB, t0 + seconds(2)).linea,
            Linea(kB) + ": 1 intentos fallidos más desde el aviso anterior");
}

TEST(FrenoTest, TrackedAddressesStayBounded) {
  TFrenoIntentos freno;
  const Reloj::time_point t0{};
  const size_t n = TFrenoIntentos::kMaxDirecciones + 10;
  for (size_t i = 0; i < n; ++i) {
    const std::string dir = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    freno.Fallo(dir, Linea(dir), t0 + milliseconds(i));
  }
  // The oldest went first; the newest are still known.
  EXPECT_EQ(freno.Fallos("10.1.0.0", t0 + seconds(10)), 0);
  const size_t u = n - 1;
  EXPECT_EQ(freno.Fallos("10.1." + std::to_string(u / 256) + "." + std::to_string(u % 256),
                         t0 + seconds(10)),
            1);
}

}  // namespace

}  // namespace orvan
