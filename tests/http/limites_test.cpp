// The listener's rules without sockets: the pace rule with times given, and
// the budgets shared between addresses, step by step.
#include "http/limites.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvan {

namespace {

// The pace rule alone, with the production limits and times given: what
// counts is each window of 30 s after the 60 s grace, never the average
// since the first byte.
TEST(LimitesTest, PaceRuleHoldsOverEachWindow) {
  using Reloj = TRitmo::Reloj;
  constexpr uint64_t kKiB = 1024;
  struct Llegada {
    double segundo;
    uint64_t bytes;
  };
  // `porSegundo` bytes at each whole second in [desde, hasta).
  auto constante = [](int desde, int hasta, uint64_t porSegundo, std::vector<Llegada> v = {}) {
    for (int t = desde; t < hasta; ++t) v.push_back({static_cast<double>(t), porSegundo});
    return v;
  };
  struct Caso {
    const char* nombre;
    std::vector<Llegada> llegadas;
    double cuando;
    bool sigue;
  } casos[] = {
      {"nothing yet", {}, 500, true},
      {"slow, within the grace", {{0, 1}, {25, 1}, {50, 1}}, 59, true},
      {"slow, after the grace", {{0, 1}, {25, 1}, {50, 1}}, 61, false},
      // A fast start then a byte every 25 s: at the average since the first
      // byte, the first GiB would pay for 4.5 hours.
      {"a GiB at once, then drops",
       {{0, 1024 * 1024 * kKiB}, {25, 1}, {50, 1}, {75, 1}},
       76,
       false},
      {"64 KiB/s for five minutes", constante(0, 300, 64 * kKiB), 300.5, true},
      {"a GiB at once, then 64 KiB/s", constante(1, 300, 64 * kKiB, {{0, 1024 * 1024 * kKiB}}),
       300.5, true},
      {"32 KiB/s", constante(0, 61, 32 * kKiB), 60.5, false},
      // 128 KiB/s for 100 s, then 20 s of silence: the average is still
      // above the rate, the last window is not.
      {"a good run, then too long a pause", constante(0, 100, 128 * kKiB), 120, false},
      {"a good run, then a short pause", constante(0, 100, 128 * kKiB), 110, true},
  };
  const Reloj::time_point t0 = Reloj::now();
  auto en = [&](double segundos) {
    return t0 +
           std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(segundos));
  };
  const TLimitesEscucha l;
  for (const auto& c : casos) {
    TRitmo ritmo(l);
    for (const auto& ll : c.llegadas) ritmo.Contar(ll.bytes, en(ll.segundo));
    const auto plazo = ritmo.Plazo(en(c.cuando));
    EXPECT_EQ(plazo > Reloj::duration::zero(), c.sigue) << c.nombre;
    EXPECT_LE(plazo, Reloj::duration(l.plazoInactivo)) << c.nombre;
  }
}

// One step on a budget: a draw (by name; its address is its first letter)
// does something, with the outcome and what the budget holds after.
struct TPaso {
  const char* cupo;
  enum { kCabria, kLlevar, kFijar, kReservar, kSoltar } que;
  uint64_t bytes;
  bool resultado;
  uint64_t usado;
  const char* cortados;  // every draw cut so far, by name
};

void Recorrer(TPresupuesto& p, const std::vector<TPaso>& pasos) {
  std::string cortados;
  std::map<std::string, std::unique_ptr<TCupo>> cupos;
  uint64_t orden = 0;
  for (const auto& paso : pasos) {
    auto& c = cupos[paso.cupo];
    if (!c) {
      const std::string nombre = paso.cupo;
      c = std::make_unique<TCupo>(p, nombre.substr(0, 1), ++orden,
                                  [&cortados, nombre] { cortados += nombre; });
    }
    bool r = true;
    switch (paso.que) {
      case TPaso::kCabria:
        r = c->Cabria(paso.bytes);
        break;
      case TPaso::kLlevar:
        r = c->Llevar(paso.bytes);
        break;
      case TPaso::kFijar:
        r = c->Fijar();
        break;
      case TPaso::kReservar:
        r = c->Reservar(paso.bytes);
        break;
      case TPaso::kSoltar:
        c->Soltar();
        break;
    }
    const std::string donde = std::string(paso.cupo) + " " + std::to_string(&paso - &pasos[0]);
    EXPECT_EQ(r, paso.resultado) << donde;
    EXPECT_EQ(p.Usado(), paso.usado) << donde;
    EXPECT_EQ(cortados, paso.cortados) << donde;
  }
}

// Bodies: while the budget is short, an address over its share gives way
// to another address, newest body first, and only when that makes room.
TEST(LimitesTest, BodiesOverTheShareGiveWayToAnotherAddress) {
  TPresupuesto p(1000, 500, 10);  // total, share, threshold
  Recorrer(p, {
                  {"a1", TPaso::kLlevar, 400, true, 400, ""},
                  {"a2", TPaso::kLlevar, 400, true, 800, ""},
                  {"a3", TPaso::kLlevar, 10, true, 800, ""},  // up to the threshold: nothing
                  // Its own address is over the share: no room for it.
                  {"a3", TPaso::kCabria, 300, false, 800, ""},
                  {"a3", TPaso::kLlevar, 300, false, 800, ""},
                  {"b1", TPaso::kCabria, 600, false, 800, ""},  // over b's own share
                  {"b1", TPaso::kCabria, 300, true, 800, ""},   // tells, cuts nothing
                  {"b1", TPaso::kLlevar, 300, true, 700, "a2"},
                  {"a2", TPaso::kLlevar, 450, false, 700, "a2"},  // cut stays cut
                  {"a2", TPaso::kFijar, 0, false, 700, "a2"},
                  // a is within its share now: nothing more to cut.
                  {"c1", TPaso::kLlevar, 400, false, 700, "a2"},
                  {"a1", TPaso::kLlevar, 600, true, 900, "a2"},  // room enough: no contest
                  {"a1", TPaso::kFijar, 0, true, 900, "a2"},
                  // a is over its share again, but its only body is being served.
                  {"c1", TPaso::kLlevar, 200, false, 900, "a2"},
                  {"b1", TPaso::kSoltar, 0, true, 600, "a2"},
                  {"c1", TPaso::kLlevar, 200, true, 800, "a2"},
              });
}

// Answers: an address holds at most its share, except one answer of an
// address holding none; nothing is ever cut; the threshold draws nothing.
TEST(LimitesTest, UnsentAnswersHoldTheirShare) {
  TPresupuesto p(1000, 500, 10);
  Recorrer(p, {
                  {"x1", TPaso::kReservar, 600, true, 600, ""},  // alone, over the share
                  {"x2", TPaso::kReservar, 100, false, 600, ""},
                  {"x3", TPaso::kReservar, 10, true, 600, ""},
                  {"y1", TPaso::kReservar, 300, true, 900, ""},
                  {"y2", TPaso::kReservar, 200, false, 900, ""},  // not free
                  {"y2", TPaso::kReservar, 100, true, 1000, ""},
                  {"z1", TPaso::kReservar, 50, false, 1000, ""},
                  {"x1", TPaso::kSoltar, 0, true, 400, ""},
                  {"x2", TPaso::kReservar, 100, true, 500, ""},
              });
}

}  // namespace

}  // namespace orvan
