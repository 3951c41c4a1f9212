// The tray icon of the Win32 window (tiBandeja), its pop-up menu (pmBandeja:
// miAbrir, miServidor, N1, miSalir) and the drawing of the icon's image.
//
// The icon talks to its window through one callback message (version 4 of
// the notification protocol: the event in LOWORD(lParam), the anchor point
// in wParam); the window forwards the events it cares about. When the
// notification area does not exist yet (a start at logon before the shell
// is up) adding the icon is retried on a timer, and the window calls
// Recrear when the shell announces a new taskbar ("TaskbarCreated").
//
// TBandeja owns the menu and the icon image; it borrows the window, which
// must outlive it. Thread rule: UI thread only. Nothing here throws except
// std::bad_alloc.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace orvan::win32 {

class TBandeja {
 public:
  // `mensaje` is the callback message the icon sends to `ventana`;
  // `temporizador` the window timer used for retries.
  TBandeja(HWND ventana, UINT mensaje, UINT_PTR temporizador);
  ~TBandeja();
  TBandeja(const TBandeja&) = delete;
  TBandeja& operator=(const TBandeja&) = delete;

  // Adds the icon to the notification area (retrying while there is none)
  // or removes it.
  void Mostrar(bool visible);
  // The tooltip (at most 127 characters are shown).
  void Pista(const std::string& texto);
  // The retry timer fired.
  void Reintentar();
  // The shell has (re)created its taskbar: icons added before are gone.
  void Recrear();
  // Removes the icon for good (the window is being destroyed).
  void Quitar();
  // The icon is in the notification area now.
  bool Agregada() const { return agregada_; }

  // Shows pmBandeja at a screen point and sends the chosen item to the
  // window as WM_COMMAND.
  void AbrirMenu(int x, int y);
  void TextoItem(int id, const std::string& texto);
  void HabilitarItem(int id, bool habilitado);
  HMENU Menu() const { return menu_; }

 private:
  bool Agregar();
  NOTIFYICONDATAW Datos(UINT banderas) const;

  const HWND ventana_;
  const UINT mensaje_;
  const UINT_PTR temporizador_;
  HMENU menu_ = nullptr;
  HICON icono_ = nullptr;
  std::wstring pista_ = L"OrvanServer";
  bool querida_ = false;   // the core wants the icon shown
  bool agregada_ = false;  // the shell has it
  int reintentos_ = 0;
};

// The icon's artwork on a `lado` x `lado` 24-bit bitmap (at 32: filled with
// RGB 48,48,48, a bar of RGB 0,128,192 from (2,2) to (30,8) exclusive, and
// a white bold "O" of Segoe UI 16 pt at (8,8) on a transparent background;
// other sizes scale it). The caller deletes the bitmap.
HBITMAP DibujarIcono(int lado);

// CrearIconoBandeja: the 32 x 32 artwork as an icon (fully opaque). The
// caller destroys it.
HICON CrearIconoBandeja();

}  // namespace orvan::win32
