// The Windows side of the service's identity (servicio_identidad.h): its
// name for the wide-character calls, and the owner of one Service Control
// Manager handle. Only Windows files include this (the platform layer's
// Windows half, the Windows service host and the Win32 window's desktop
// half); servicio_identidad_windows.cpp implements it.
//
// Thread rule: any thread; one TManejadorSc belongs to one owner. Nothing
// here throws except std::bad_alloc.
#pragma once

#include <windows.h>

namespace orvan::plataforma {

// kNombreServicio in UTF-16.
const wchar_t* NombreServicioAncho();

// Owns one handle of the Service Control Manager or of a service; null when
// the open failed.
class TManejadorSc {
 public:
  explicit TManejadorSc(SC_HANDLE h) : h_(h) {}
  ~TManejadorSc() { Cerrar(); }
  TManejadorSc(const TManejadorSc&) = delete;
  TManejadorSc& operator=(const TManejadorSc&) = delete;
  explicit operator bool() const { return h_ != nullptr; }
  SC_HANDLE get() const { return h_; }
  // Closes now, so the order of closing can be chosen.
  void Cerrar() {
    if (h_) CloseServiceHandle(h_);
    h_ = nullptr;
  }
  // Closes the handle held and owns `h` instead.
  void Tomar(SC_HANDLE h) {
    Cerrar();
    h_ = h;
  }

 private:
  SC_HANDLE h_;
};

}  // namespace orvan::plataforma
