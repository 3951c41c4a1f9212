// OrvanServer.exe: the desktop window program on Windows.
//
// One copy per logon, held by the mutex "Local\OrvanServer_UnicaInstancia":
// a second start brings the running window (class "TfrmPrincipal") to the
// front and ends. Only the first argument counts, ASCII letters lower-cased:
//   --carpeta  opens the data folder in the shell and ends (no window);
//   --salir    for the uninstaller: a running copy is asked to take the
//              "Salir" path (save, stop the server, leave the tray) and is
//              waited for, at most 15 s; with none running it ends at once;
//   --tray, --ventana and anything else go to the window's start-up, which
//              decides whether the window starts hidden in the tray.
// Every path ends with exit code 0.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <exception>
#include <string>

#include "foundation/cadenas.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "window/escritorio.h"
#include "window/nucleo.h"
#include "window/win32/identificadores.h"
#include "window/win32/principal.h"
#include "window/win32/texto_win32.h"

namespace orvan {

namespace {

constexpr wchar_t kMutex[] = L"Local\\OrvanServer_UnicaInstancia";
constexpr DWORD kEsperaSalirMs = 15000;
// A running copy in the middle of a service wait ignores "Salir"; it is
// asked again at this pace until it goes.
constexpr DWORD kRepetirSalirMs = 1000;

std::string PrimerArgumento() {
  int cuantos = 0;
  LPWSTR* argumentos = CommandLineToArgvW(GetCommandLineW(), &cuantos);
  if (!argumentos) return {};
  std::string primero = cuantos > 1 ? win32::Estrecho(argumentos[1]) : std::string();
  LocalFree(argumentos);
  return primero;
}

// A second start: the running window comes forward, even from the tray.
void TraerAlFrente() {
  HWND ventana = FindWindowW(win32::kClaseVentana, nullptr);
  if (!ventana) return;
  ShowWindow(ventana, SW_RESTORE);
  SetForegroundWindow(ventana);
}

// "--salir": asks the running copy to leave and waits until it has.
int PedirSalida() {
  const ULONGLONG limite = GetTickCount64() + kEsperaSalirMs;
  while (GetTickCount64() < limite) {
    HWND ventana = FindWindowW(win32::kClaseVentana, nullptr);
    if (!ventana) return 0;
    DWORD id = 0;
    GetWindowThreadProcessId(ventana, &id);
    HANDLE proceso = OpenProcess(SYNCHRONIZE, FALSE, id);
    PostMessageW(ventana, WM_COMMAND, MAKEWPARAM(win32::kMiSalir, 0), 0);
    if (proceso) {
      const DWORD r = WaitForSingleObject(proceso, kRepetirSalirMs);
      CloseHandle(proceso);
      if (r == WAIT_OBJECT_0) return 0;
    } else {
      Sleep(kRepetirSalirMs);
    }
  }
  return 0;
}

void BucleDeMensajes(const win32::TfrmPrincipal& ventana) {
  MSG mensaje;
  while (GetMessageW(&mensaje, nullptr, 0, 0) > 0) {
    // Tab and the arrow keys move between the controls, as in a dialog.
    HWND principal = ventana.Ventana();
    if (principal && IsDialogMessageW(principal, &mensaje)) continue;
    TranslateMessage(&mensaje);
    DispatchMessageW(&mensaje);
  }
}

}  // namespace

}  // namespace orvan

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  orvan::plataforma::FijarUtf8Consola();
  orvan::plataforma::AjustarMemoria();

  // Held until the process ends; the system releases it.
  HANDLE unica = CreateMutexW(nullptr, FALSE, orvan::kMutex);
  const bool otraCorre = unica && GetLastError() == ERROR_ALREADY_EXISTS;
  const std::string primero = orvan::PrimerArgumento();
  const std::string orden = orvan::MinusculasAscii(primero);
  if (orden == "--salir") return otraCorre ? orvan::PedirSalida() : 0;
  if (otraCorre) {
    orvan::TraerAlFrente();
    return 0;
  }

  // The shell (folders, the elevated launch) wants COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int codigo = 0;
  if (orden == "--carpeta") {
    codigo = orvan::AbrirCarpetaDatos(*orvan::CrearEscritorio(nullptr));
  } else {
    try {
      orvan::win32::TfrmPrincipal ventana(primero);
      if (!ventana.IniciarOculto()) ventana.MostrarVentana();
      orvan::BucleDeMensajes(ventana);
    } catch (const std::exception& e) {
      orvan::EscribirLog(std::string("Error no controlado en la ventana: ") + e.what());
    } catch (...) {
      orvan::EscribirLog("Error no controlado en la ventana");
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return codigo;
}
