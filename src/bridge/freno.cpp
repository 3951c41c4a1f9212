#include "bridge/freno.h"

#include <algorithm>

namespace orvan {

TFrenoIntentos::TFrenoIntentos(TAhora ahora)
    : ahora_(ahora ? std::move(ahora) : TAhora([] { return Reloj::now(); })) {}

std::chrono::milliseconds TFrenoIntentos::RetrasoPara(int fallos) {
  if (fallos <= kFallosLibres) return std::chrono::milliseconds(0);
  const int pasos = std::min(fallos - kFallosLibres - 1, 16);  // no shift overflow
  return std::min(kRetrasoInicial * (1 << pasos), kRetrasoMaximo);
}

TFrenoIntentos::TRegistro* TFrenoIntentos::Buscar(const std::string& direccion,
                                                  Reloj::time_point ahora) {
  auto it = registros_.find(direccion);
  if (it == registros_.end()) return nullptr;
  const TRegistro& r = it->second;
  if (r.turno <= ahora && (r.fallos == 0 || ahora - r.ultimoFallo >= kOlvido)) {
    registros_.erase(it);
    return nullptr;
  }
  return &it->second;
}

void TFrenoIntentos::Podar(Reloj::time_point ahora) {
  if (registros_.size() < kMaxDirecciones) return;
  // An address with an answer still held keeps its place in the queue.
  auto viejo = std::min_element(registros_.begin(), registros_.end(),
                                [ahora](const auto& a, const auto& b) {
                                  const bool esperaA = a.second.turno > ahora;
                                  const bool esperaB = b.second.turno > ahora;
                                  if (esperaA != esperaB) return esperaB;
                                  return a.second.ultimoUso < b.second.ultimoUso;
                                });
  registros_.erase(viejo);
}

TFrenoIntentos::Reloj::time_point TFrenoIntentos::Hueco(Reloj::time_point deseado) const {
  Reloj::time_point t = deseado;
  // Sorted turns: each one too close pushes the candidate past itself.
  for (auto it = turnos_.lower_bound(t - kPasoGlobal); it != turnos_.end(); ++it) {
    if (*it >= t + kPasoGlobal) break;
    t = std::max(t, *it + kPasoGlobal);
  }
  return t;
}

std::chrono::milliseconds TFrenoIntentos::Comprobar(const std::string& direccion, bool acierto,
                                                    Reloj::time_point ahora) {
  std::scoped_lock lk(cerrojo_);
  // Turns that can no longer be too close to a new one.
  turnos_.erase(turnos_.begin(), turnos_.lower_bound(ahora - kPasoGlobal));

  TRegistro* r = Buscar(direccion, ahora);
  if (r == nullptr) {
    // Nothing on record: answered at once (an office PC logging in during
    // an attack is not held up), yet the turn counts against the others.
    turnos_.insert(ahora);
    if (acierto) return std::chrono::milliseconds(0);
    Podar(ahora);
    TRegistro& nuevo = registros_[direccion];
    nuevo.fallos = 1;
    nuevo.ultimoFallo = ahora;
    nuevo.ultimoUso = ahora;
    nuevo.turno = ahora;
    return std::chrono::milliseconds(0);
  }
  const bool enEspera = r->turno > ahora;
  Reloj::duration espacio = RetrasoPara(r->fallos + 1);
  if (espacio > Reloj::duration::zero() && enEspera) espacio = kRetrasoMaximo;
  Reloj::time_point deseado = ahora + espacio;
  if (enEspera) {
    size_t otras = 0;
    for (const auto& [d, otro] : registros_) {
      if (&otro != r && otro.turno > ahora) ++otras;
    }
    const Reloj::duration ronda = kPasoGlobal * static_cast<int64_t>(2 * otras);
    deseado = r->turno + std::max(espacio, ronda);
  }
  const Reloj::time_point turno = Hueco(deseado);
  turnos_.insert(turno);

  r->turno = turno;
  r->ultimoUso = ahora;
  if (acierto) {
    r->fallos = 0;
  } else {
    r->fallos = std::min(r->fallos + 1, 1000);
    r->ultimoFallo = ahora;
  }
  // Rounded up: the answer never leaves before its turn.
  return std::chrono::ceil<std::chrono::milliseconds>(turno - ahora);
}

std::chrono::milliseconds TFrenoIntentos::Fallo(const std::string& direccion) {
  return Comprobar(direccion, false, ahora_());
}

std::chrono::milliseconds TFrenoIntentos::Fallo(const std::string& direccion,
                                                Reloj::time_point ahora) {
  return Comprobar(direccion, false, ahora);
}

std::chrono::milliseconds TFrenoIntentos::Exito(const std::string& direccion) {
  return Comprobar(direccion, true, ahora_());
}

std::chrono::milliseconds TFrenoIntentos::Exito(const std::string& direccion,
                                                Reloj::time_point ahora) {
  return Comprobar(direccion, true, ahora);
}

int TFrenoIntentos::Fallos(const std::string& direccion, Reloj::time_point ahora) const {
  std::scoped_lock lk(cerrojo_);
  auto it = registros_.find(direccion);
  if (it == registros_.end()) return 0;
  const TRegistro& r = it->second;
  if (r.turno <= ahora && ahora - r.ultimoFallo >= kOlvido) return 0;
  return r.fallos;
}

}  // namespace orvan
