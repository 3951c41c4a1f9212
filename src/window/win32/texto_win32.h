// The Win32 window's names for the platform layer's UTF-8/UTF-16 helpers.
#pragma once

#include "platform/texto_windows.h"

namespace orvan::win32 {

using plataforma::Ancho;
using plataforma::Estrecho;
using plataforma::MensajeSistema;

}  // namespace orvan::win32
