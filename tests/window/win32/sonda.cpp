// ventana_sonda.exe: drives a running OrvanServer.exe from outside, by its
// window's messages, for the Wine checks and the screenshots.
//
//   ventana_sonda esperar <visible|oculta|ninguna> [segundos]
//                                   waits (default 30 s) for the window state
//   ventana_sonda texto <control>   prints a control's text ("titulo": the window's)
//   ventana_sonda pulsar <control>  a click on a button or a tray menu item
//   ventana_sonda marcar <control>  a click on a check box
//   ventana_sonda escribir <control> <texto>
//   ventana_sonda idioma <0|1|2>    picks a language in cbIdioma
//   ventana_sonda cerrar            the title bar's close button (WM_CLOSE)
//   ventana_sonda frente            exit 0 when the window is the foreground one
//   ventana_sonda bandeja           exit 0 when its tray icon exists
//   ventana_sonda rect              prints the window's screen rectangle: x y w h
//   ventana_sonda --<anything>      stands in for orvanservicio.exe: writes its
//                                   working folder and arguments to the file
//                                   that ORVAN_SONDA_REGISTRO names
// Exit code 0 on success, 1 when the check fails, 2 on bad usage.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "window/win32/identificadores.h"
#include "window/win32/texto_win32.h"

namespace orvan {

namespace {

using win32::Ancho;
using win32::Estrecho;

HWND Ventana() { return FindWindowW(win32::kClaseVentana, nullptr); }

HWND Control(HWND ventana, const std::string& nombre) {
  const int id = win32::IdControl(nombre.c_str());
  return id == win32::kNinguno ? nullptr : GetDlgItem(ventana, id);
}

std::string TextoDe(HWND hwnd) {
  wchar_t texto[4096] = {};
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(texto), SMTO_ABORTIFHUNG,
                      10000, nullptr);
  return Estrecho(texto);
}

int Esperar(const std::string& estado, int segundos) {
  const ULONGLONG limite = GetTickCount64() + static_cast<ULONGLONG>(segundos) * 1000;
  for (;;) {
    HWND v = Ventana();
    const bool cumple = estado == "ninguna"   ? v == nullptr
                        : estado == "visible" ? v && IsWindowVisible(v)
                                              : v && !IsWindowVisible(v);
    if (cumple) return 0;
    if (GetTickCount64() >= limite) return 1;
    Sleep(100);
  }
}

int Registrar(const std::vector<std::string>& argumentos) {
  const DWORD n = GetEnvironmentVariableW(L"ORVAN_SONDA_REGISTRO", nullptr, 0);
  if (n == 0) return 2;
  std::wstring ruta(n, L'\0');
  ruta.resize(GetEnvironmentVariableW(L"ORVAN_SONDA_REGISTRO", ruta.data(), n));
  wchar_t carpeta[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, carpeta);
  std::string linea;
  for (size_t i = 1; i < argumentos.size(); ++i) linea += (i > 1 ? " " : "") + argumentos[i];
  FILE* archivo = _wfopen(ruta.c_str(), L"wb");
  if (!archivo) return 1;
  std::fprintf(archivo, "%s\n%s\n", Estrecho(carpeta).c_str(), linea.c_str());
  return std::fclose(archivo) == 0 ? 0 : 1;
}

int Ejecutar(const std::vector<std::string>& a) {
  if (a.size() < 2) return 2;
  const std::string& orden = a[1];
  if (orden.rfind("--", 0) == 0) return Registrar(a);
  if (orden == "esperar" && a.size() >= 3) {
    return Esperar(a[2], a.size() >= 4 ? std::stoi(a[3]) : 30);
  }
  HWND v = Ventana();
  if (!v) {
    std::fprintf(stderr, "No hay ventana TfrmPrincipal\n");
    return 1;
  }
  if (orden == "frente") return GetForegroundWindow() == v ? 0 : 1;
  if (orden == "cerrar") return PostMessageW(v, WM_CLOSE, 0, 0) ? 0 : 1;
  if (orden == "rect") {
    RECT r{};
    GetWindowRect(v, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (orden == "bandeja") {
    NOTIFYICONDATAW datos{};
    datos.cbSize = sizeof datos;
    datos.hWnd = v;
    datos.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &datos) ? 0 : 1;
  }
  if (orden == "idioma" && a.size() == 3) {
    HWND lista = GetDlgItem(v, win32::kCbIdioma);
    SendMessageW(lista, CB_SETCURSEL, static_cast<WPARAM>(std::stoi(a[2])), 0);
    SendMessageW(v, WM_COMMAND, MAKEWPARAM(win32::kCbIdioma, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(lista));
    return 0;
  }
  if (a.size() < 3) return 2;
  if (orden == "texto") {
    HWND c = a[2] == "titulo" ? v : Control(v, a[2]);
    if (!c) return 2;
    std::printf("%s\n", TextoDe(c).c_str());
    return 0;
  }
  const int id = win32::IdControl(a[2].c_str());
  if (id == win32::kNinguno) return 2;
  if (orden == "pulsar") {
    return PostMessageW(v, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0) ? 0 : 1;
  }
  if (orden == "marcar") {
    SendMessageW(GetDlgItem(v, id), BM_CLICK, 0, 0);
    return 0;
  }
  if (orden == "escribir" && a.size() == 4) {
    SendMessageW(GetDlgItem(v, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Ancho(a[3]).c_str()));
    return 0;
  }
  return 2;
}

int Principal() {
  int cuantos = 0;
  LPWSTR* crudos = CommandLineToArgvW(GetCommandLineW(), &cuantos);
  std::vector<std::string> argumentos;
  for (int i = 0; i < cuantos; ++i) argumentos.push_back(Estrecho(crudos[i]));
  LocalFree(crudos);
  try {
    return Ejecutar(argumentos);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}

}  // namespace

}  // namespace orvan

int main() { return orvan::Principal(); }
