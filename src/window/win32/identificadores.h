// Command identifiers of the Win32 window's controls and tray menu items,
// and the names that go with them. Shared by the view, its tests and the
// probe that drives a running OrvanServer.exe from outside (a WM_COMMAND
// with one of these identifiers is what a click sends).
//
// Thread rule: constants only.
#pragma once

namespace orvan::win32 {

enum TIdControl : int {
  kNinguno = 0,
  kGbServidor = 100,
  kGbSeguridad,
  kGbMcp,
  kLblBD,
  kEdBD,
  kBtnBuscar,
  kLblPuerto,
  kSePuerto,         // the edit box of the spin edit
  kSePuertoFlechas,  // its up-down arrows
  kBtnIniciar,
  kLblEstado,
  kLblPass,
  kEdPass,
  kChkMcp,
  kLblTokenMcp,
  kEdTokenMcp,
  kLblIdioma,
  kCbIdioma,
  kMemoLog,
  kChkInicio,
  kChkBackups,
  kBtnCarpetaDatos,
  kBtnInstalar,
  kBtnQuitar,
  kLblUrl,
  // Items of the tray menu pmBandeja.
  kMiAbrir = 200,
  kMiServidor,
  kMiSalir,
};

// The form's name of a control ("btnIniciar"), or null for an unknown one.
const char* NombreControl(int id);
// The identifier of a form name, or kNinguno.
int IdControl(const char* nombre);

// The message the tray icon sends to the window (WM_APP + 1); the event is
// in LOWORD(lParam).
inline constexpr unsigned kMensajeBandeja = 0x8000 + 1;

// The window class of the main window: a second start finds the running
// window by it.
inline constexpr wchar_t kClaseVentana[] = L"TfrmPrincipal";

}  // namespace orvan::win32
