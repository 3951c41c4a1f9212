// The tray icon, its pop-up menu and the icon's artwork.
#include "window/win32/bandeja.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "window/win32/identificadores.h"
#include "window/win32/texto_win32.h"

namespace orvan::win32 {

namespace {

constexpr UINT kIdIcono = 1;
constexpr UINT kPausaReintentoMs = 2000;
// About five minutes of retries; after that the shell's "TaskbarCreated"
// still brings the icon back.
constexpr int kReintentos = 150;

}  // namespace

TBandeja::TBandeja(HWND ventana, UINT mensaje, UINT_PTR temporizador)
    : ventana_(ventana), mensaje_(mensaje), temporizador_(temporizador) {
  menu_ = CreatePopupMenu();
  AppendMenuW(menu_, MF_STRING, kMiAbrir, L"Abrir ventana");
  AppendMenuW(menu_, MF_STRING, kMiServidor, L"Iniciar servidor");
  AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);  // N1
  AppendMenuW(menu_, MF_STRING, kMiSalir, L"Salir");
  SetMenuDefaultItem(menu_, kMiAbrir, FALSE);  // shown bold
  icono_ = CrearIconoBandeja();
}

TBandeja::~TBandeja() {
  Quitar();
  if (menu_) DestroyMenu(menu_);
  if (icono_) DestroyIcon(icono_);
}

NOTIFYICONDATAW TBandeja::Datos(UINT banderas) const {
  NOTIFYICONDATAW datos{};
  datos.cbSize = sizeof datos;
  datos.hWnd = ventana_;
  datos.uID = kIdIcono;
  datos.uFlags = banderas;
  datos.uCallbackMessage = mensaje_;
  datos.hIcon = icono_;
  wcsncpy(datos.szTip, pista_.c_str(), std::size(datos.szTip) - 1);
  return datos;
}

bool TBandeja::Agregar() {
  NOTIFYICONDATAW datos = Datos(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  if (!Shell_NotifyIconW(NIM_ADD, &datos)) {
    // Still there from before (the shell kept it): take it over.
    if (!Shell_NotifyIconW(NIM_MODIFY, &datos)) return false;
  }
  datos.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &datos);
  agregada_ = true;
  return true;
}

void TBandeja::Mostrar(bool visible) {
  querida_ = visible;
  if (!visible) {
    KillTimer(ventana_, temporizador_);
    if (agregada_) {
      NOTIFYICONDATAW datos = Datos(0);
      Shell_NotifyIconW(NIM_DELETE, &datos);
      agregada_ = false;
    }
    return;
  }
  if (agregada_) return;
  if (!Agregar()) {
    // No notification area yet (logon): try again shortly.
    reintentos_ = 0;
    SetTimer(ventana_, temporizador_, kPausaReintentoMs, nullptr);
  }
}

void TBandeja::Pista(const std::string& texto) {
  pista_ = Ancho(texto);
  if (!agregada_) return;
  NOTIFYICONDATAW datos = Datos(NIF_TIP | NIF_SHOWTIP);
  Shell_NotifyIconW(NIM_MODIFY, &datos);
}

void TBandeja::Reintentar() {
  if (!querida_ || agregada_ || Agregar() || ++reintentos_ >= kReintentos) {
    KillTimer(ventana_, temporizador_);
  }
}

void TBandeja::Recrear() {
  agregada_ = false;
  if (querida_) Mostrar(true);
}

void TBandeja::Quitar() { Mostrar(false); }

void TBandeja::AbrirMenu(int x, int y) {
  // Without this the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(ventana_);
  const UINT alineado = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  TrackPopupMenuEx(menu_, alineado | TPM_RIGHTBUTTON, x, y, ventana_, nullptr);
  PostMessageW(ventana_, WM_NULL, 0, 0);
}

void TBandeja::TextoItem(int id, const std::string& texto) {
  std::wstring ancho = Ancho(texto);
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STRING;
  item.dwTypeData = ancho.data();
  SetMenuItemInfoW(menu_, static_cast<UINT>(id), FALSE, &item);
}

void TBandeja::HabilitarItem(int id, bool habilitado) {
  EnableMenuItem(menu_, static_cast<UINT>(id),
                 MF_BYCOMMAND | (habilitado ? MF_ENABLED : MF_GRAYED));
}

HBITMAP DibujarIcono(int lado) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = lado;
  info.bmiHeader.biHeight = -lado;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC pantalla = GetDC(nullptr);
  HBITMAP imagen = CreateDIBSection(pantalla, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(pantalla);
  ReleaseDC(nullptr, pantalla);
  if (!imagen || !dc) {
    if (dc) DeleteDC(dc);
    return imagen;
  }
  HGDIOBJ antes = SelectObject(dc, imagen);
  auto escala = [lado](int v) { return MulDiv(v, lado, 32); };

  HBRUSH fondo = CreateSolidBrush(RGB(48, 48, 48));
  const RECT todo{0, 0, lado, lado};
  FillRect(dc, &todo, fondo);
  DeleteObject(fondo);
  HBRUSH barra = CreateSolidBrush(RGB(0, 128, 192));
  const RECT franja{escala(2), escala(2), escala(30), escala(8)};  // right and bottom excluded
  FillRect(dc, &franja, barra);
  DeleteObject(barra);

  // 16 points at the 96 dots per inch the artwork is drawn for.
  HFONT fuente = CreateFontW(-escala(MulDiv(16, 96, 72)), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
  HGDIOBJ fuenteAntes = SelectObject(dc, fuente);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  const std::wstring inicial = L"OrvanServer";
  TextOutW(dc, escala(8), escala(8), inicial.c_str(), 1);
  SelectObject(dc, fuenteAntes);
  DeleteObject(fuente);

  SelectObject(dc, antes);
  DeleteDC(dc);
  GdiFlush();
  return imagen;
}

HICON CrearIconoBandeja() {
  constexpr int kLado = 32;
  HBITMAP color = DibujarIcono(kLado);
  if (!color) return nullptr;
  // An all-zero mask: every pixel of the image is shown.
  std::vector<unsigned char> ceros(kLado * kLado / 8, 0);
  HBITMAP mascara = CreateBitmap(kLado, kLado, 1, 1, ceros.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mascara;
  info.hbmColor = color;
  HICON icono = CreateIconIndirect(&info);
  DeleteObject(mascara);
  DeleteObject(color);
  return icono;
}

}  // namespace orvan::win32
