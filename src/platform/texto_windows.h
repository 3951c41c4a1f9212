// Text at the Windows border: the program carries UTF-8, the system's
// wide-character (W) calls take UTF-16. Also the system's own message for a
// Win32 error code. Only Windows files include this (the platform layer's
// Windows half, the Windows service host, the Win32 window and the Windows
// test support); platform_windows.cpp implements it.
//
// Thread rule: any thread. Nothing here throws except std::bad_alloc.
#pragma once

#include <string>

namespace orvan::plataforma {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring Ancho(const std::string& utf8);
// UTF-16 to UTF-8.
std::string Estrecho(const std::wstring& ancho);

// The system's text for a Win32 error code (FormatMessageW), without the
// trailing line end; "Error <code>" when the system has none.
std::string MensajeSistema(unsigned long codigo);

}  // namespace orvan::plataforma
