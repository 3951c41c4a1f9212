#include "sqlite/turno_escritura.h"

#include <string>

namespace orvan {

namespace {

// What SQLite says for SQLITE_BUSY, so a writer whose wait ran out in our
// queue reads exactly as one that met another connection's lock.
std::string TextoOcupada() {
  const TSqliteApi& api = Sqlite();
  if (api.errstr != nullptr) {
    const char* texto = api.errstr(SQLITE_BUSY_);
    if (texto != nullptr && *texto != '\0') return texto;
  }
  return "database is locked";
}

}  // namespace

// --- TTurnoEscritura ---

TTurnoEscritura::TTurnoEscritura(std::chrono::milliseconds espera) : espera_(espera) {}

bool TTurnoEscritura::Tomar(TReloj::time_point limite) {
  std::unique_lock lk(cerrojo_);
  if (!ocupado_) {
    ocupado_ = true;
    return true;
  }
  TEsperando yo;
  Encolar(yo);
  yo.cv.wait_until(lk, limite, [&yo] { return yo.concedido; });
  // Handed over at the very deadline still counts: the turn is ours now.
  if (yo.concedido) return true;
  Desencolar(yo);
  return false;
}

void TTurnoEscritura::Soltar() noexcept {
  std::scoped_lock lk(cerrojo_);
  TEsperando* siguiente = primero_;
  if (siguiente == nullptr) {
    ocupado_ = false;
    return;
  }
  Desencolar(*siguiente);
  siguiente->concedido = true;
  // Under the lock: once it is released the waiter may return and its
  // node, on its stack, be gone.
  siguiente->cv.notify_one();
}

size_t TTurnoEscritura::EnCola() const {
  std::scoped_lock lk(cerrojo_);
  return enCola_;
}

void TTurnoEscritura::Encolar(TEsperando& e) {
  e.anterior = ultimo_;
  e.siguiente = nullptr;
  if (ultimo_ != nullptr) {
    ultimo_->siguiente = &e;
  } else {
    primero_ = &e;
  }
  ultimo_ = &e;
  ++enCola_;
}

void TTurnoEscritura::Desencolar(TEsperando& e) {
  if (e.anterior != nullptr) {
    e.anterior->siguiente = e.siguiente;
  } else {
    primero_ = e.siguiente;
  }
  if (e.siguiente != nullptr) {
    e.siguiente->anterior = e.anterior;
  } else {
    ultimo_ = e.anterior;
  }
  e.anterior = e.siguiente = nullptr;
  --enCola_;
}

// --- TEscritorEnTurno ---

TEscritorEnTurno::TEscritorEnTurno(TTurnoEscritura& turno, TDB& db)
    : desde_(TTurnoEscritura::TReloj::now()),
      tomado_(turno, desde_ + turno.Espera()),
      db_(db),
      esperaAnterior_(db.Espera()) {
  if (!tomado_.Tomado()) throw ESqliteError(TextoOcupada());
  // Rounded up: a part of a millisecond left still lets SQLite try again.
  const auto resto = std::chrono::ceil<std::chrono::milliseconds>(
      desde_ + turno.Espera() - TTurnoEscritura::TReloj::now());
  db_.FijarEspera(static_cast<int>(resto.count() > 0 ? resto.count() : 0));
}

TEscritorEnTurno::~TEscritorEnTurno() { db_.FijarEspera(esperaAnterior_); }

}  // namespace orvan
