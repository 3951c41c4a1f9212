#include "bridge/freno.h"

#include <algorithm>

namespace orvan {

std::chrono::milliseconds TFrenoIntentos::RetrasoPara(int fallos) {
  if (fallos <= kFallosLibres) return std::chrono::milliseconds(0);
  const int pasos = std::min(fallos - kFallosLibres - 1, 16);  // no shift overflow
  return std::min(kRetrasoInicial * (1 << pasos), kRetrasoMaximo);
}

TFrenoIntentos::TRegistro* TFrenoIntentos::Buscar(const std::string& direccion,
                                                  Reloj::time_point ahora) {
  auto it = registros_.find(direccion);
  if (it == registros_.end()) return nullptr;
  if (ahora - it->second.ultimoFallo >= kOlvido) {
    registros_.erase(it);
    return nullptr;
  }
  return &it->second;
}

void TFrenoIntentos::Podar() {
  if (registros_.size() < kMaxDirecciones) return;
  auto viejo = std::min_element(
      registros_.begin(), registros_.end(),
      [](const auto& a, const auto& b) { return a.second.ultimoFallo < b.second.ultimoFallo; });
  registros_.erase(viejo);
}

TFrenoIntentos::TPaso TFrenoIntentos::Fallo(const std::string& direccion, const std::string& linea,
                                            Reloj::time_point ahora) {
  std::scoped_lock lk(cerrojo_);
  TRegistro* r = Buscar(direccion, ahora);
  if (r == nullptr) {
    Podar();
    r = &registros_[direccion];
  }
  r->fallos = std::min(r->fallos + 1, 1000);
  r->ultimoFallo = ahora;
  TPaso paso;
  paso.retraso = RetrasoPara(r->fallos);
  if (r->hayLinea && ahora - r->ultimaLinea < kPlegado) {
    ++r->sinRegistrar;
    return paso;
  }
  paso.linea = linea;
  if (r->sinRegistrar > 0) {
    paso.linea += " (y " + std::to_string(r->sinRegistrar) +
                  " intentos fallidos más desde el aviso anterior)";
  }
  r->hayLinea = true;
  r->ultimaLinea = ahora;
  r->sinRegistrar = 0;
  return paso;
}

TFrenoIntentos::TPaso TFrenoIntentos::Exito(const std::string& direccion, Reloj::time_point ahora) {
  std::scoped_lock lk(cerrojo_);
  TPaso paso;
  TRegistro* r = Buscar(direccion, ahora);
  if (r == nullptr) return paso;
  paso.retraso = RetrasoPara(r->fallos + 1);
  if (r->sinRegistrar > 0) {
    paso.linea = "Login rechazado desde " + direccion + ": " + std::to_string(r->sinRegistrar) +
                 " intentos fallidos más desde el aviso anterior";
  }
  registros_.erase(direccion);
  return paso;
}

int TFrenoIntentos::Fallos(const std::string& direccion, Reloj::time_point ahora) const {
  std::scoped_lock lk(cerrojo_);
  auto it = registros_.find(direccion);
  if (it == registros_.end() || ahora - it->second.ultimoFallo >= kOlvido) return 0;
  return it->second.fallos;
}

}  // namespace orvan
