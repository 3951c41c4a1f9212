// UTF-8 and UTF-16 at the border of the Win32 window program.
#include "window/win32/texto_win32.h"

#include <windows.h>

namespace win32 {

std::wstring Ancho(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int largo = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), largo, nullptr, 0);
  if (n <= 0) return {};
  std::wstring ancho(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), largo, ancho.data(), n);
  return ancho;
}

std::string Estrecho(const std::wstring& ancho) {
  if (ancho.empty()) return {};
  const int largo = static_cast<int>(ancho.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, ancho.data(), largo, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, ancho.data(), largo, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string MensajeSistema(unsigned long codigo) {
  wchar_t* texto = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring mensaje;
  if (n > 0 && texto) mensaje.assign(texto, n);
  if (texto) LocalFree(texto);
  while (!mensaje.empty() &&
         (mensaje.back() == L'\r' || mensaje.back() == L'\n' || mensaje.back() == L' ')) {
    mensaje.pop_back();
  }
  if (mensaje.empty()) return "Error " + std::to_string(codigo);
  return Estrecho(mensaje);
}

}  // namespace win32
