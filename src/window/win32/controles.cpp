// TfrmPrincipal (Win32): the form's controls, their fonts and their places
// at the window's DPI.
//
// Controls inside a group box are children of the window, not of the group
// box (a group box would swallow their notifications); they are placed
// relative to the group box's client area under its title, and the group
// boxes sit at the bottom of the z-order so they never paint over them.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/textos.h"
#include "window/win32/principal.h"
#include "window/win32/texto_win32.h"

namespace orvan::win32 {

namespace {

enum class TTipo {
  Grupo,
  Etiqueta,
  Edicion,
  Clave,
  Numero,
  Boton,
  Casilla,
  Lista,
  Memo,
  Estado,
  Url
};

// One control of the form at 96 DPI. `grupo` is the group box it sits in
// (kNinguno: the window); `autoAncho` controls grow with their text.
struct TDefinicion {
  int id;
  const char* nombre;
  TTipo tipo;
  int grupo;
  int x, y, ancho, alto;
  int fuente;  // TfrmPrincipal::TFuente
  const char* texto;
  bool autoAncho;
};

// The fonts by index of TfrmPrincipal::TFuente (pixel heights at 96 DPI).
struct TDefFuente {
  int pixeles;
  bool negrita;
  const wchar_t* familia;
};
constexpr TDefFuente kDefFuentes[] = {
    {12, false, L"Segoe UI"},  // the form's default
    {13, false, L"Segoe UI"},  // labels and edit boxes
    {13, true, L"Segoe UI"},   // group boxes, what sits in them, lblIdioma
    {19, false, L"Segoe UI"},  // lblEstado
    {20, true, L"Segoe UI"},   // lblUrl
    {11, false, L"Consolas"},  // memoLog
};

// In tab order (top to bottom). Every control gets the font the form gives
// it; one with none given takes the window's 12 px, also inside a group box
// (whose bold title font is the box's own, not its children's).
constexpr int B = 0, N13 = 1, B13 = 2, E19 = 3, U20 = 4, L11 = 5;
constexpr TDefinicion kControles[] = {
    {kChkBackups, "chkBackups", TTipo::Casilla, kNinguno, 16, 10, 120, 19, B, "Crear Backups",
     true},
    {kBtnCarpetaDatos, "btnCarpetaDatos", TTipo::Boton, kNinguno, 146, 5, 180, 28, B,
     "Ver Carpeta Datos", false},
    {kLblIdioma, "lblIdioma", TTipo::Etiqueta, kNinguno, 416, 12, 47, 17, B13, "Idioma:", true},
    {kCbIdioma, "cbIdioma", TTipo::Lista, kNinguno, 480, 8, 160, 23, B, "", false},
    {kGbServidor, "gbServidor", TTipo::Grupo, kNinguno, 16, 32, 632, 110, B13, " Servidor ", false},
    {kLblBD, "lblBD", TTipo::Etiqueta, kGbServidor, 16, 8, 127, 17, N13,
     "Base de datos SQLite:", true},
    {kEdBD, "edBD", TTipo::Edicion, kGbServidor, 14, 25, 508, 25, N13, "", false},
    {kBtnBuscar, "btnBuscar", TTipo::Boton, kGbServidor, 530, 24, 90, 25, B, "Buscar...", false},
    {kLblPuerto, "lblPuerto", TTipo::Etiqueta, kGbServidor, 14, 61, 75, 17, N13,
     "Puerto HTTP:", true},
    {kSePuerto, "sePuerto", TTipo::Numero, kGbServidor, 100, 58, 84, 25, N13, "8080", false},
    {kBtnIniciar, "btnIniciar", TTipo::Boton, kGbServidor, 208, 56, 96, 27, B, "Iniciar", false},
    {kLblEstado, "lblEstado", TTipo::Estado, kGbServidor, 320, 58, 295, 25, E19, "Detenido", false},
    {kGbSeguridad, "gbSeguridad", TTipo::Grupo, kNinguno, 12, 152, 636, 50, B13, " Seguridad ",
     false},
    {kLblPass, "lblPass", TTipo::Etiqueta, kGbSeguridad, 14, 4, 115, 17, N13,
     "Contraseña remota:", true},
    {kEdPass, "edPass", TTipo::Clave, kGbSeguridad, 200, 0, 420, 25, N13, "", false},
    {kGbMcp, "gbMcp", TTipo::Grupo, kNinguno, 16, 208, 632, 56, B13, " Servidor MCP ", false},
    {kChkMcp, "chkMcp", TTipo::Casilla, kGbMcp, 14, 4, 230, 21, B,
     "Servidor MCP (solo lectura) en /mcp", true},
    {kLblTokenMcp, "lblTokenMcp", TTipo::Etiqueta, kGbMcp, 296, 4, 68, 17, N13, "Token MCP:", true},
    {kEdTokenMcp, "edTokenMcp", TTipo::Edicion, kGbMcp, 384, 0, 232, 25, N13, "", false},
    {kMemoLog, "memoLog", TTipo::Memo, kNinguno, 16, 272, 636, 128, L11, "", false},
    {kChkInicio, "chkInicio", TTipo::Casilla, kNinguno, 16, 408, 212, 19, B,
     "Arrancar con Windows (minimizado)", true},
    {kBtnQuitar, "btnQuitar", TTipo::Boton, kNinguno, 320, 416, 150, 27, B, "Quitar servicio",
     false},
    {kBtnInstalar, "btnInstalar", TTipo::Boton, kNinguno, 496, 416, 150, 27, B, "Instalar servicio",
     false},
    {kLblUrl, "lblUrl", TTipo::Url, kNinguno, 16, 448, 632, 40, U20, "Servidor detenido", false},
};

// The client area of the form at 96 DPI.
constexpr int kAnchoCliente = 664;
constexpr int kAltoCliente = 501;
// Room the closed drop-down list gets for its items when opened.
constexpr int kAltoListaAbierta = 120;
// The check mark and the gap before a check box's text.
constexpr int kAnchoMarca = 18;
// Where lblIdioma must end, clear of cbIdioma (at 480).
constexpr int kFinIdioma = 476;
// The up-down arrows of sePuerto.
constexpr int kAnchoFlechas = 17;

const TDefinicion* Definicion(int id) {
  for (const TDefinicion& d : kControles) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

struct TClase {
  const wchar_t* clase;
  DWORD estilo;
  DWORD estiloEx;
};

TClase ClaseDe(TTipo tipo) {
  constexpr DWORD kEdicion = ES_AUTOHSCROLL | WS_TABSTOP;
  switch (tipo) {
    case TTipo::Grupo:
      return {WC_BUTTONW, BS_GROUPBOX | WS_CLIPSIBLINGS, 0};
    case TTipo::Etiqueta:
      return {WC_STATICW, SS_LEFT | SS_NOPREFIX, 0};
    case TTipo::Edicion:
      return {WC_EDITW, kEdicion, WS_EX_CLIENTEDGE};
    case TTipo::Clave:
      return {WC_EDITW, kEdicion | ES_PASSWORD, WS_EX_CLIENTEDGE};
    case TTipo::Numero:
      return {WC_EDITW, kEdicion | ES_NUMBER, WS_EX_CLIENTEDGE};
    case TTipo::Boton:
      return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0};
    case TTipo::Casilla:
      return {WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case TTipo::Lista:  // not a tab stop
      return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL, 0};
    case TTipo::Memo:
      return {WC_EDITW, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case TTipo::Estado:
    case TTipo::Url:
      return {WC_STATICW, SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 0};
  }
  return {WC_STATICW, 0, 0};
}

// GetDpiForWindow exists from Windows 10 1607 on: looked up at run time.
UINT PppDe(HWND ventana) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto obtener = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (obtener) {
    const UINT ppp = obtener(ventana);
    if (ppp > 0) return ppp;
  }
  HDC dc = GetDC(nullptr);
  const int ppp = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return ppp > 0 ? static_cast<UINT>(ppp) : 96;
}

// The window rectangle around a client area, for the window's DPI.
RECT RectanguloVentana(HWND ventana, int ancho, int alto, UINT ppp) {
  using TAjustar = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto ajustarParaDpi = reinterpret_cast<TAjustar>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT r{0, 0, ancho, alto};
  const DWORD estilo = static_cast<DWORD>(GetWindowLongPtrW(ventana, GWL_STYLE));
  const DWORD estiloEx = static_cast<DWORD>(GetWindowLongPtrW(ventana, GWL_EXSTYLE));
  if (!ajustarParaDpi || !ajustarParaDpi(&r, estilo, FALSE, estiloEx, ppp)) {
    AdjustWindowRectEx(&r, estilo, FALSE, estiloEx);
  }
  return r;
}

// Width of a text in a control's font.
int AnchoTexto(HWND control, HFONT fuente) {
  const int largo = GetWindowTextLengthW(control);
  std::wstring texto(static_cast<size_t>(largo) + 1, L'\0');
  GetWindowTextW(control, texto.data(), largo + 1);
  HDC dc = GetDC(control);
  HGDIOBJ antes = SelectObject(dc, fuente);
  SIZE medida{};
  GetTextExtentPoint32W(dc, texto.c_str(), largo, &medida);
  SelectObject(dc, antes);
  ReleaseDC(control, dc);
  return medida.cx;
}

}  // namespace

const char* NombreControl(int id) {
  if (id == kSePuertoFlechas) return "sePuerto";
  if (id == kMiAbrir) return "miAbrir";
  if (id == kMiServidor) return "miServidor";
  if (id == kMiSalir) return "miSalir";
  const TDefinicion* d = Definicion(id);
  return d ? d->nombre : nullptr;
}

int IdControl(const char* nombre) {
  if (!nombre) return kNinguno;
  for (int id :
       {static_cast<int>(kMiAbrir), static_cast<int>(kMiServidor), static_cast<int>(kMiSalir)}) {
    if (std::strcmp(NombreControl(id), nombre) == 0) return id;
  }
  for (const TDefinicion& d : kControles) {
    if (std::strcmp(d.nombre, nombre) == 0) return d.id;
  }
  return kNinguno;
}

void TfrmPrincipal::CrearFuentes() {
  BorrarFuentes();
  for (int i = 0; i < kFuentes; ++i) {
    const TDefFuente& d = kDefFuentes[i];
    fuentes_[i] = CreateFontW(-Escalar(d.pixeles), 0, 0, 0, d.negrita ? FW_BOLD : FW_NORMAL, FALSE,
                              FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, d.familia);
  }
}

void TfrmPrincipal::BorrarFuentes() {
  for (HFONT& fuente : fuentes_) {
    if (fuente) DeleteObject(fuente);
    fuente = nullptr;
  }
}

void TfrmPrincipal::CrearControles() {
  const HINSTANCE instancia = GetModuleHandleW(nullptr);
  ppp_ = PppDe(hwnd_);
  CrearFuentes();
  for (const TDefinicion& d : kControles) {
    const TClase clase = ClaseDe(d.tipo);
    HWND control = CreateWindowExW(
        clase.estiloEx, clase.clase, Ancho(d.texto).c_str(), WS_CHILD | WS_VISIBLE | clase.estilo,
        0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(d.id)), instancia, nullptr);
    if (!control) throw std::runtime_error("No se pudo crear el control " + std::string(d.nombre));
    controles_[d.id] = control;
  }

  // sePuerto: the edit box with up-down arrows that write the number into it.
  HWND flechas = CreateWindowExW(
      0, UPDOWN_CLASSW, L"",
      WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0, hwnd_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSePuertoFlechas)), instancia, nullptr);
  SendMessageW(flechas, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Control(kSePuerto)), 0);
  SendMessageW(flechas, UDM_SETRANGE32, 1, 65535);
  SendMessageW(flechas, UDM_SETPOS32, 0, 8080);
  controles_[kSePuertoFlechas] = flechas;

  SendMessageW(Control(kEdPass), EM_SETPASSWORDCHAR, L'*', 0);
  SendMessageW(Control(kMemoLog), EM_SETLIMITTEXT, 0, 0);
  for (const char* nombre : NombresIdioma) {
    SendMessageW(Control(kCbIdioma), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Ancho(nombre).c_str()));
  }
  // Group boxes under everything, so the controls inside stay on top.
  for (int grupo : {kGbServidor, kGbSeguridad, kGbMcp}) {
    SetWindowPos(Control(grupo), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  Distribuir();
  CentrarEnPantalla();
  MostrarBarraLog();
}

POINT TfrmPrincipal::OrigenGrupo(int idGrupo) const {
  const TDefinicion* d = Definicion(idGrupo);
  if (!d) return {0, 0};
  // The client area starts under the title (one line of the group box's
  // font) and inside the frame.
  HDC dc = GetDC(hwnd_);
  HGDIOBJ antes = SelectObject(dc, fuentes_[d->fuente]);
  TEXTMETRICW medidas{};
  GetTextMetricsW(dc, &medidas);
  SelectObject(dc, antes);
  ReleaseDC(hwnd_, dc);
  return {Escalar(d->x) + Escalar(2), Escalar(d->y) + medidas.tmHeight + Escalar(2)};
}

void TfrmPrincipal::Distribuir() {
  for (const TDefinicion& d : kControles) {
    HWND control = Control(d.id);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fuentes_[d.fuente]), FALSE);
    POINT origen{0, 0};
    if (d.grupo != kNinguno) origen = OrigenGrupo(d.grupo);
    int alto = Escalar(d.alto);
    if (d.tipo == TTipo::Lista) {
      // A drop-down list's window height includes its opened list; the
      // closed field gets the height of the form's place.
      SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), alto - Escalar(6));
      alto += Escalar(kAltoListaAbierta);
    }
    SetWindowPos(control, nullptr, origen.x + Escalar(d.x), origen.y + Escalar(d.y),
                 Escalar(d.ancho), alto, SWP_NOZORDER | SWP_NOACTIVATE);
    if (d.autoAncho) AjustarAncho(d.id);
  }
  // sePuerto's place holds the edit box and, at its right end, the arrows.
  RECT puerto{};
  GetWindowRect(Control(kSePuerto), &puerto);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&puerto), 2);
  const int flechas = Escalar(kAnchoFlechas);
  SetWindowPos(Control(kSePuerto), nullptr, 0, 0, puerto.right - puerto.left - flechas,
               puerto.bottom - puerto.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(Control(kSePuertoFlechas), nullptr, puerto.right - flechas, puerto.top, flechas,
               puerto.bottom - puerto.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void TfrmPrincipal::AjustarAncho(int id) {
  const TDefinicion* d = Definicion(id);
  HWND control = Control(id);
  if (!d || !control) return;
  int ancho = AnchoTexto(control, fuentes_[d->fuente]);
  if (d->tipo == TTipo::Casilla) ancho += Escalar(kAnchoMarca);
  ancho = std::max(ancho, Escalar(d->ancho));
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  int x = r.left;
  // lblIdioma grows to the left instead: it must end before cbIdioma.
  if (id == kLblIdioma) x = std::min(Escalar(d->x), Escalar(kFinIdioma) - ancho);
  SetWindowPos(control, nullptr, x, r.top, ancho, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmPrincipal::CentrarEnPantalla() {
  const RECT ventana =
      RectanguloVentana(hwnd_, Escalar(kAnchoCliente), Escalar(kAltoCliente), ppp_);
  const int ancho = ventana.right - ventana.left;
  const int alto = ventana.bottom - ventana.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    area = monitor.rcWork;
  }
  const int x = area.left + (area.right - area.left - ancho) / 2;
  const int y = area.top + (area.bottom - area.top - alto) / 2;
  SetWindowPos(hwnd_, nullptr, x, y, ancho, alto, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmPrincipal::CambioDeDpi(UINT ppp, const RECT& sugerido) {
  ppp_ = ppp;
  CrearFuentes();
  Distribuir();
  const RECT ventana =
      RectanguloVentana(hwnd_, Escalar(kAnchoCliente), Escalar(kAltoCliente), ppp_);
  SetWindowPos(hwnd_, nullptr, sugerido.left, sugerido.top, ventana.right - ventana.left,
               ventana.bottom - ventana.top, SWP_NOZORDER | SWP_NOACTIVATE);
  MostrarBarraLog();
}

// The log's scroll bar shows only when there are more lines than fit.
void TfrmPrincipal::MostrarBarraLog() {
  HWND memo = Control(kMemoLog);
  const int lineas = static_cast<int>(SendMessageW(memo, EM_GETLINECOUNT, 0, 0));
  HDC dc = GetDC(memo);
  HGDIOBJ antes = SelectObject(dc, fuentes_[kLog]);
  TEXTMETRICW medidas{};
  GetTextMetricsW(dc, &medidas);
  SelectObject(dc, antes);
  ReleaseDC(memo, dc);
  RECT cliente{};
  GetClientRect(memo, &cliente);
  const int caben = medidas.tmHeight > 0 ? (cliente.bottom - cliente.top) / medidas.tmHeight : 0;
  ShowScrollBar(memo, SB_VERT, lineas > caben);
}

}  // namespace orvan::win32
