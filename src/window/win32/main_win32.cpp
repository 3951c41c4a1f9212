// OrvanServer.exe: the desktop window program on Windows.
//
// The start-up switches ("--salir", "--carpeta", a second copy) are the
// core's (ArrancarPrograma in window/nucleo.h). This file says how Win32
// does its part: one copy per logon, held by the mutex
// "Local\OrvanServer_UnicaInstancia"; a second start brings the running
// window (class "TfrmPrincipal") to the front; "--salir" posts the tray
// menu's "Salir" to that window and waits for its process to end; the
// window is TfrmPrincipal, whose core decides whether it starts hidden in
// the tray. The shell (folders, the elevated launch) wants COM on this
// thread, so COM is started for "--carpeta" and the window only.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "window/escritorio.h"
#include "window/nucleo.h"
#include "window/win32/identificadores.h"
#include "window/win32/principal.h"
#include "window/win32/texto_win32.h"

namespace orvan {

namespace {

constexpr wchar_t kMutex[] = L"Local\\OrvanServer_UnicaInstancia";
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

class TProgramaWin32 final : public TPrograma {
 public:
  TProgramaWin32() = default;
  TProgramaWin32(const TProgramaWin32&) = delete;
  TProgramaWin32& operator=(const TProgramaWin32&) = delete;
  ~TProgramaWin32() override {
    if (com_ && SUCCEEDED(*com_)) CoUninitialize();
  }

  bool PrimeraCopia() override {
    // Held until the process ends; the system releases it.
    HANDLE unica = CreateMutexW(nullptr, FALSE, kMutex);
    return !(unica && GetLastError() == ERROR_ALREADY_EXISTS);
  }

  // The running window comes forward, even from the tray.
  void MostrarOtraCopia() override {
    HWND ventana = FindWindowW(win32::kClaseVentana, nullptr);
    if (!ventana) return;
    ShowWindow(ventana, SW_RESTORE);
    SetForegroundWindow(ventana);
  }

  // Gone once no window of that class is left or its process has ended.
  bool SalirOtraCopia(int esperaMs) override {
    const ULONGLONG limite = GetTickCount64() + static_cast<ULONGLONG>(esperaMs);
    while (GetTickCount64() < limite) {
      HWND ventana = FindWindowW(win32::kClaseVentana, nullptr);
      if (!ventana) return true;
      DWORD id = 0;
      GetWindowThreadProcessId(ventana, &id);
      HANDLE proceso = OpenProcess(SYNCHRONIZE, FALSE, id);
      PostMessageW(ventana, WM_COMMAND, MAKEWPARAM(win32::kMiSalir, 0), 0);
      if (proceso) {
        const DWORD r = WaitForSingleObject(proceso, kRepetirSalirMs);
        CloseHandle(proceso);
        if (r == WAIT_OBJECT_0) return true;
      } else {
        Sleep(kRepetirSalirMs);
      }
    }
    return false;
  }

  std::unique_ptr<TEscritorio> Escritorio() override {
    IniciarCom();
    return CrearEscritorio(nullptr);
  }

  void EjecutarVentana(const std::string& primerArgumento) override {
    IniciarCom();
    win32::TfrmPrincipal ventana(primerArgumento);
    if (!ventana.IniciarOculto()) ventana.MostrarVentana();
    BucleDeMensajes(ventana);
  }

 private:
  void IniciarCom() {
    if (!com_) com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  }

  std::optional<HRESULT> com_;  // set once COM has been started on this thread
};

}  // namespace

}  // namespace orvan

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  orvan::plataforma::FijarUtf8Consola();
  orvan::plataforma::AjustarMemoria();
  orvan::TProgramaWin32 programa;
  return orvan::ArrancarPrograma(orvan::PrimerArgumento(), programa);
}
