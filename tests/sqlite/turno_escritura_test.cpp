// The writers' turn: arrival order, waits that run out, release on every
// way out, and the busy timeout it leaves a connection.
#include "sqlite/turno_escritura.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orvan {

namespace {

using std::chrono::milliseconds;
using Reloj = TTurnoEscritura::TReloj;

// Polls `condicion` for up to 20 s (threads of a loaded machine start late);
// false when it never held.
bool EsperarQue(const std::function<bool()>& condicion) {
  for (int i = 0; i < 20000; ++i) {
    if (condicion()) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return condicion();
}

Reloj::time_point Dentro(milliseconds ms) { return Reloj::now() + ms; }

}  // namespace

TEST(TurnoEscrituraConcurrentTest, WaitersGetTheTurnInArrivalOrder) {
  TTurnoEscritura turno;
  ASSERT_TRUE(turno.Tomar(Dentro(milliseconds(0))));
  // Written only while holding the turn, which orders the writes.
  std::vector<int> orden;
  std::vector<std::thread> hilos;
  constexpr int kEscritores = 6;
  for (int i = 0; i < kEscritores; ++i) {
    hilos.emplace_back([&turno, &orden, i] {
      TTurnoTomado t(turno, Dentro(milliseconds(60000)));
      if (t.Tomado()) orden.push_back(i);
    });
    // The next one starts only once this one stands in the queue.
    ASSERT_TRUE(EsperarQue([&] { return turno.EnCola() == static_cast<size_t>(i + 1); }));
  }
  turno.Soltar();
  for (auto& h : hilos) h.join();
  EXPECT_EQ(orden, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(turno.EnCola(), 0u);
  // Free again, and a free turn is had at once whatever the deadline.
  EXPECT_TRUE(turno.Tomar(Reloj::now() - milliseconds(1)));
  turno.Soltar();
}

TEST(TurnoEscrituraConcurrentTest, AWaitThatRunsOutLeavesTheQueueToTheOthers) {
  TTurnoEscritura turno;
  ASSERT_TRUE(turno.Tomar(Dentro(milliseconds(0))));
  // Past its deadline before it starts: refused at once, nothing left behind.
  EXPECT_FALSE(turno.Tomar(Reloj::now() - milliseconds(1)));
  EXPECT_EQ(turno.EnCola(), 0u);

  std::vector<int> orden;  // written only while holding the turn
  std::atomic<int> breveTomo{-1};
  auto largo = [&turno, &orden](int id) {
    TTurnoTomado t(turno, Dentro(milliseconds(60000)));
    if (t.Tomado()) orden.push_back(id);
  };
  std::thread primero(largo, 0);
  ASSERT_TRUE(EsperarQue([&] { return turno.EnCola() == 1; }));
  // The middle one gives up while the holder keeps the turn.
  std::thread breve([&] {
    TTurnoTomado t(turno, Dentro(milliseconds(100)));
    breveTomo = t.Tomado() ? 1 : 0;
  });
  ASSERT_TRUE(EsperarQue([&] { return turno.EnCola() == 2 || breveTomo != -1; }));
  std::thread ultimo(largo, 2);
  breve.join();
  EXPECT_EQ(breveTomo, 0);
  ASSERT_TRUE(EsperarQue([&] { return turno.EnCola() == 2; }));

  turno.Soltar();
  primero.join();
  ultimo.join();
  EXPECT_EQ(orden, (std::vector<int>{0, 2}));
  EXPECT_EQ(turno.EnCola(), 0u);
  EXPECT_TRUE(turno.Tomar(Reloj::now()));
  turno.Soltar();
}

TEST(TurnoEscrituraTest, HoldersLetGoWhenTheWorkThrows) {
  TempDir dir("orvan-turno");
  TDB db(dir.file("t.db"));
  db.FijarEspera(1234);
  TTurnoEscritura turno;
  try {
    TTurnoTomado t(turno, Dentro(milliseconds(0)));
    ASSERT_TRUE(t.Tomado());
    throw std::runtime_error("fallo");
  } catch (const std::runtime_error&) {
  }
  try {
    TEscritorEnTurno escritor(turno, db);
    // A free turn leaves the whole time to SQLite's lock.
    EXPECT_GT(db.Espera(), 0);
    EXPECT_LE(db.Espera(), kEsperaOcupadaMs);
    throw std::runtime_error("fallo");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(db.Espera(), 1234);
  // Nobody holds it: had at once even with a deadline already past.
  TTurnoTomado despues(turno, Reloj::now() - milliseconds(1));
  EXPECT_TRUE(despues.Tomado());
}

TEST(TurnoEscrituraConcurrentTest, QueuedTimeComesOffTheBusyTimeout) {
  TempDir dir("orvan-turno");
  TTurnoEscritura turno;
  ASSERT_TRUE(turno.Tomar(Dentro(milliseconds(0))));
  std::atomic<int> espera{-1};
  std::thread escritor([&] {
    TDB db(dir.file("t.db"));
    TEscritorEnTurno e(turno, db);
    espera = db.Espera();
  });
  ASSERT_TRUE(EsperarQue([&] { return turno.EnCola() == 1; }));
  // Queued for at least this long before the turn comes.
  std::this_thread::sleep_for(milliseconds(30));
  turno.Soltar();
  escritor.join();
  EXPECT_GT(espera, 0);
  EXPECT_LE(espera, kEsperaOcupadaMs - 30);
}

TEST(TurnoEscrituraTest, AQueueWaitThatRunsOutFailsAsABusyDatabase) {
  TempDir dir("orvan-turno");
  TDB db(dir.file("t.db"));
  TTurnoEscritura turno(milliseconds(50));
  TTurnoTomado ajeno(turno, Dentro(milliseconds(0)));
  ASSERT_TRUE(ajeno.Tomado());
  try {
    TEscritorEnTurno escritor(turno, db);
    FAIL() << "took a turn someone else holds";
  } catch (const ESqliteError& e) {
    EXPECT_STREQ(e.what(), "database is locked");
  }
  EXPECT_EQ(db.Espera(), kEsperaOcupadaMs);
  EXPECT_EQ(turno.EnCola(), 0u);
}

}  // namespace orvan
