// Message pumping for the Win32 window tests: the windows live on the test's
// thread, so a test runs their messages itself while it waits. Waits are
// polls with a generous bound, never fixed sleeps.
//
// Thread rule: the thread that created the windows.
#pragma once

#include <windows.h>

#include <functional>

namespace orvan::win32_prueba {

// Runs this thread's messages for about `ms` milliseconds. True when a
// WM_QUIT came by (the window ended the message loop).
inline bool Bombear(int ms) {
  bool salida = false;
  const ULONGLONG limite = GetTickCount64() + static_cast<ULONGLONG>(ms);
  do {
    MSG mensaje;
    while (PeekMessageW(&mensaje, nullptr, 0, 0, PM_REMOVE)) {
      if (mensaje.message == WM_QUIT) {
        salida = true;
        continue;
      }
      TranslateMessage(&mensaje);
      DispatchMessageW(&mensaje);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (GetTickCount64() < limite);
  return salida;
}

// Runs messages until `cumplida` holds or `ms` milliseconds have passed;
// whether it held.
inline bool EsperarQue(const std::function<bool()>& cumplida, int ms = 20000) {
  const ULONGLONG limite = GetTickCount64() + static_cast<ULONGLONG>(ms);
  while (!cumplida()) {
    if (GetTickCount64() >= limite) return false;
    Bombear(20);
  }
  return true;
}

}  // namespace orvan::win32_prueba
