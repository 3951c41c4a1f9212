#include "http/limites.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvan {

namespace {

// Steps per window of the pace rule: arrivals within one step are counted
// together, so a peer sending a byte at a time cannot grow the list, and a
// step counts as arrived at its end, which errs a step's length in the
// peer's favour.
constexpr int kPasosPorVentana = 32;

}  // namespace

TRitmo::TRitmo(const TLimitesEscucha& l)
    : inactivo_(l.plazoInactivo),
      gracia_(l.plazoGracia),
      ventana_(std::max<Reloj::duration>(l.ventanaRitmo, std::chrono::milliseconds(1))),
      paso_(ventana_ / kPasosPorVentana),
      porVentana_(std::max<uint64_t>(
          1, l.bytesPorSegundo *
                 static_cast<uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(ventana_).count()) /
                 1000)) {}

void TRitmo::Contar(uint64_t n, Reloj::time_point ahora) {
  if (n == 0) return;
  if (!empezado_) {
    empezado_ = true;
    inicio_ = ahora;
  }
  if (!pasos_.empty() && ahora < pasos_.back().desde + paso_) {
    pasos_.back().bytes += n;
  } else {
    pasos_.push_back({ahora, n});
  }
  enPasos_ += n;
  while (pasos_.size() > 1 && enPasos_ - pasos_.front().bytes >= porVentana_) {
    enPasos_ -= pasos_.front().bytes;
    pasos_.pop_front();
  }
}

TRitmo::Reloj::duration TRitmo::Plazo(Reloj::time_point ahora) const {
  if (!empezado_) return inactivo_;
  // Without new bytes, the window ending at t carries a window's worth
  // until t passes the end of the earliest step from which the latest
  // steps add up to it; never before the grace is over.
  Reloj::time_point fin = inicio_ + gracia_;
  if (enPasos_ >= porVentana_) fin = std::max(fin, pasos_.front().desde + paso_ + ventana_);
  return std::min<Reloj::duration>(inactivo_, fin - ahora);
}

uint64_t TPresupuesto::Usado() const {
  std::scoped_lock lk(mu_);
  return usado_;
}

uint64_t TPresupuesto::DeDireccion(const std::string& direccion) const {
  std::scoped_lock lk(mu_);
  return DeDireccionBajoCerrojo(direccion);
}

uint64_t TPresupuesto::DeDireccionBajoCerrojo(const std::string& direccion) const {
  auto it = porDireccion_.find(direccion);
  return it == porDireccion_.end() ? 0 : it->second;
}

// Whether `n` more bytes for `quien` fit, once the draws that take other
// addresses past their share, newest first, are cut (only when `cortar`:
// else this only tells). Nothing is cut unless that makes enough room, nor
// for an address that would itself go past its share.
bool TPresupuesto::HacerSitio(const TCupo& quien, uint64_t n, bool cortar) {
  if (Libre(n)) return true;
  if (n > total_ || DeDireccionBajoCerrojo(quien.direccion_) + n > cuota_) return false;
  const uint64_t falta = usado_ + n - total_;
  std::map<std::string, uint64_t> restante;
  std::vector<TCupo*> cortados;
  uint64_t liberado = 0;
  for (auto it = cupos_.rbegin(); it != cupos_.rend() && liberado < falta; ++it) {
    TCupo& v = *it->second;
    if (v.fijo_ || v.direccion_ == quien.direccion_) continue;
    auto [r, nuevo] = restante.try_emplace(v.direccion_, 0);
    if (nuevo) r->second = DeDireccionBajoCerrojo(v.direccion_);
    if (r->second <= cuota_) continue;
    r->second -= v.bytes_;
    liberado += v.bytes_;
    cortados.push_back(&v);
  }
  if (liberado < falta) return false;
  if (!cortar) return true;
  for (TCupo* v : cortados) {
    Devolver(*v);
    v->cortado_.store(true);
    if (v->interrumpir_) v->interrumpir_();
  }
  return true;
}

void TPresupuesto::Tomar(TCupo& c, uint64_t n) {
  usado_ += n;
  porDireccion_[c.direccion_] += n;
  c.bytes_ += n;
  cupos_[c.orden_] = &c;
}

void TPresupuesto::Devolver(TCupo& c) {
  if (c.bytes_ == 0) return;
  usado_ -= c.bytes_;
  auto it = porDireccion_.find(c.direccion_);
  it->second -= c.bytes_;
  if (it->second == 0) porDireccion_.erase(it);
  cupos_.erase(c.orden_);
  c.bytes_ = 0;
}

bool TCupo::Cabria(uint64_t bytes) {
  if (bytes <= p_.umbral_) return true;
  std::scoped_lock lk(p_.mu_);
  return p_.HacerSitio(*this, bytes, false);
}

bool TCupo::Llevar(uint64_t bytes) {
  if (cortado_.load()) return false;
  if (bytes <= p_.umbral_) return true;
  std::scoped_lock lk(p_.mu_);
  if (cortado_.load()) return false;
  if (bytes <= bytes_) return true;
  if (!p_.HacerSitio(*this, bytes - bytes_, true)) {
    p_.Devolver(*this);
    return false;
  }
  p_.Tomar(*this, bytes - bytes_);
  return true;
}

bool TCupo::Fijar() {
  std::scoped_lock lk(p_.mu_);
  fijo_ = true;
  return !cortado_.load();
}

bool TCupo::Reservar(uint64_t bytes) {
  if (bytes <= p_.umbral_) return true;
  std::scoped_lock lk(p_.mu_);
  const uint64_t propio = p_.DeDireccionBajoCerrojo(direccion_);
  if (!p_.Libre(bytes) || (propio != 0 && propio + bytes > p_.cuota_)) return false;
  p_.Tomar(*this, bytes);
  return true;
}

void TCupo::Soltar() {
  std::scoped_lock lk(p_.mu_);
  p_.Devolver(*this);
}

}  // namespace orvan
