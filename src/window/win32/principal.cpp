// TfrmPrincipal (Win32): the window, its procedure and the core's calls back
// into the view.
#include "window/win32/principal.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "foundation/log.h"
#include "window/win32/texto_win32.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace orvan::win32 {

namespace {

static_assert(kMensajeBandeja == WM_APP + 1);
constexpr UINT_PTR kTimerLog = 1;      // tmLog
constexpr UINT_PTR kTimerEspera = 2;   // TVista::Programar
constexpr UINT_PTR kTimerBandeja = 3;  // retries of the tray icon
constexpr UINT kIntervaloLogMs = 500;
constexpr int kIdIconoPrograma = 1;  // the program icon in the resources
constexpr DWORD kEstilo = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Longest path the file dialog hands back.
constexpr size_t kLargoRuta = 32768;

void RegistrarClase(WNDPROC procedimiento) {
  static std::once_flag registrada;
  std::call_once(registrada, [procedimiento] {
    const HINSTANCE instancia = GetModuleHandleW(nullptr);
    WNDCLASSEXW clase{};
    clase.cbSize = sizeof clase;
    clase.lpfnWndProc = procedimiento;
    clase.hInstance = instancia;
    clase.lpszClassName = kClaseVentana;
    clase.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    clase.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    clase.hIcon = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(kIdIconoPrograma),
                                                IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    clase.hIconSm = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(kIdIconoPrograma),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (!clase.hIcon) clase.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    RegisterClassExW(&clase);
  });
}

}  // namespace

std::wstring FiltroDialogo(const std::string& filtro) {
  std::wstring resultado = Ancho(filtro);
  for (wchar_t& c : resultado) {
    if (c == L'|') c = L'\0';
  }
  // The string's own terminator makes the second NUL.
  resultado.push_back(L'\0');
  return resultado;
}

TfrmPrincipal::TfrmPrincipal(const std::string& primerArgumento, TFabricaEscritorio fabrica) {
  INITCOMMONCONTROLSEX comunes{sizeof comunes, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&comunes);
  RegistrarClase(ProcVentana);
  // The window finds the view in its creation data (WM_NCCREATE).
  CreateWindowExW(WS_EX_CONTROLPARENT, kClaseVentana,
                  L"OrvanServer - puente SQLite para KardexOrvan", kEstilo, CW_USEDEFAULT,
                  CW_USEDEFAULT, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) {
    throw std::runtime_error("No se pudo crear la ventana: " + MensajeSistema(GetLastError()));
  }
  mensajeBarraTareas_ = RegisterWindowMessageW(L"TaskbarCreated");

  try {
    CrearControles();
    bandeja_ = std::make_unique<TBandeja>(hwnd_, kMensajeBandeja, kTimerBandeja);
    escritorio_ = fabrica ? fabrica(hwnd_) : CrearEscritorio(hwnd_);
    nucleo_ = std::make_unique<TNucleoVentana>(*this, *escritorio_);
    SetTimer(hwnd_, kTimerLog, kIntervaloLogMs, nullptr);
    nucleo_->FormCreate(primerArgumento);
  } catch (...) {
    nucleo_.reset();
    destruyendo_ = true;
    DestroyWindow(hwnd_);
    BorrarFuentes();
    throw;
  }
}

TfrmPrincipal::~TfrmPrincipal() {
  try {
    nucleo_.reset();  // FormDestroy: stops the server
  } catch (...) {
  }
  destruyendo_ = true;
  if (hwnd_) DestroyWindow(hwnd_);
  bandeja_.reset();
  escritorio_.reset();
  BorrarFuentes();
}

HWND TfrmPrincipal::Control(int id) const {
  if (id < 0 || id >= static_cast<int>(controles_.size())) return nullptr;
  return controles_[static_cast<size_t>(id)];
}

LRESULT CALLBACK TfrmPrincipal::ProcVentana(HWND hwnd, UINT mensaje, WPARAM w, LPARAM l) {
  if (mensaje == WM_NCCREATE) {
    auto* creada = static_cast<TfrmPrincipal*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    creada->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creada));
  }
  auto* vista = reinterpret_cast<TfrmPrincipal*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!vista) return DefWindowProcW(hwnd, mensaje, w, l);
  try {
    return vista->Mensaje(mensaje, w, l);
  } catch (const std::exception& e) {
    EscribirLog(std::string("Error no controlado en la ventana: ") + e.what());
  } catch (...) {
    EscribirLog("Error no controlado en la ventana");
  }
  return 0;
}

LRESULT TfrmPrincipal::Mensaje(UINT mensaje, WPARAM w, LPARAM l) {
  const HWND hwnd = hwnd_;
  switch (mensaje) {
    case WM_COMMAND:
      if (nucleo_) Comando(LOWORD(w), HIWORD(w));
      return 0;
    case WM_TIMER:
      if (w == kTimerLog) {
        if (nucleo_) nucleo_->tmLogTimer();
      } else if (w == kTimerEspera) {
        KillTimer(hwnd, kTimerEspera);  // one shot
        if (nucleo_) nucleo_->Espera();
      } else if (w == kTimerBandeja) {
        bandeja_->Reintentar();
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      return ColorEstatico(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
    case kMensajeBandeja:
      if (!nucleo_) return 0;
      switch (LOWORD(l)) {
        case WM_LBUTTONDBLCLK:
        case NIN_KEYSELECT:
          nucleo_->tiBandejaDblClick();
          break;
        case WM_CONTEXTMENU:
          bandeja_->AbrirMenu(GET_X_LPARAM(w), GET_Y_LPARAM(w));
          break;
      }
      return 0;
    case WM_SIZE:
      if (w == SIZE_MINIMIZED && nucleo_) nucleo_->FormMinimizada();
      return 0;
    case WM_CLOSE:
      if (!nucleo_) return DefWindowProcW(hwnd, mensaje, w, l);
      switch (nucleo_->FormCloseQuery(false)) {
        case TCierre::Cerrar:
          DestroyWindow(hwnd);
          break;
        case TCierre::Ocultar:
          OcultarVentana();
          break;
        case TCierre::Ignorar:
          break;
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends: save and stop now, the process will not get
      // another chance.
      if (w && nucleo_ && nucleo_->FormCloseQuery(true) == TCierre::Cerrar && hwnd_) {
        DestroyWindow(hwnd);
      }
      return 0;
    case WM_DPICHANGED:
      CambioDeDpi(HIWORD(w), *reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTimerLog);
      KillTimer(hwnd, kTimerEspera);
      if (bandeja_) bandeja_->Quitar();
      if (!destruyendo_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      controles_.fill(nullptr);
      return DefWindowProcW(hwnd, mensaje, w, l);
    default:
      if (mensaje == mensajeBarraTareas_ && mensajeBarraTareas_ != 0) {
        bandeja_->Recrear();
        return 0;
      }
      return DefWindowProcW(hwnd, mensaje, w, l);
  }
}

void TfrmPrincipal::Comando(int id, int codigo) {
  switch (id) {
    case kBtnBuscar:
      if (codigo == BN_CLICKED) ElegirBase();
      break;
    case kBtnIniciar:
      if (codigo == BN_CLICKED) nucleo_->btnIniciarClick();
      break;
    case kBtnInstalar:
      if (codigo == BN_CLICKED) nucleo_->btnInstalarClick();
      break;
    case kBtnQuitar:
      if (codigo == BN_CLICKED) nucleo_->btnQuitarClick();
      break;
    case kBtnCarpetaDatos:
      if (codigo == BN_CLICKED) nucleo_->btnCarpetaDatosClick();
      break;
    case kChkInicio:
      if (codigo == BN_CLICKED) nucleo_->chkInicioChange(Marcado(kChkInicio));
      break;
    case kChkBackups:
      if (codigo == BN_CLICKED) nucleo_->chkBackupsChange(Marcado(kChkBackups));
      break;
    case kChkMcp:
      if (codigo == BN_CLICKED) nucleo_->chkMcpChange(Marcado(kChkMcp));
      break;
    case kSePuerto:
      if (codigo == EN_CHANGE && !escribiendo_) {
        BOOL error = FALSE;
        const LRESULT valor = SendMessageW(Control(kSePuertoFlechas), UDM_GETPOS32, 0,
                                           reinterpret_cast<LPARAM>(&error));
        if (!error) nucleo_->sePuertoChange(static_cast<int32_t>(valor));
      }
      break;
    case kCbIdioma:
      if (codigo == CBN_SELCHANGE) {
        const LRESULT indice = SendMessageW(Control(kCbIdioma), CB_GETCURSEL, 0, 0);
        if (indice != CB_ERR) nucleo_->cbIdiomaChange(static_cast<int>(indice));
      }
      break;
    case kMiAbrir:
      nucleo_->miAbrirClick();
      break;
    case kMiServidor:
      nucleo_->miServidorClick();
      break;
    case kMiSalir:
      nucleo_->miSalirClick();
      break;
    default:
      break;
  }
}

LRESULT TfrmPrincipal::ColorEstatico(HDC dc, HWND control) {
  if (control == Control(kLblEstado)) {
    SetTextColor(dc, colorEstado_);
    SetBkColor(dc, RGB(0, 0, 0));
    return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
  }
  if (control == Control(kLblUrl)) {
    SetTextColor(dc, RGB(0, 0, 128));
    SetBkColor(dc, RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
  }
  if (control == Control(kMemoLog)) {
    // Read-only, but a text to read: the usual white of a text box.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  return DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(control));
}

void TfrmPrincipal::ElegirBase() {
  std::wstring archivo = Ancho(Texto(kEdBD));
  archivo.resize(std::max(archivo.size() + 1, kLargoRuta), L'\0');
  const std::wstring filtro = FiltroDialogo(TNucleoVentana::kFiltroDialogo);
  const std::wstring titulo = Ancho(TNucleoVentana::kTituloDialogo);
  OPENFILENAMEW dialogo{};
  dialogo.lStructSize = sizeof dialogo;
  dialogo.hwndOwner = hwnd_;
  dialogo.lpstrFilter = filtro.c_str();
  dialogo.nFilterIndex = 1;
  dialogo.lpstrFile = archivo.data();
  dialogo.nMaxFile = static_cast<DWORD>(archivo.size());
  dialogo.lpstrTitle = titulo.c_str();
  dialogo.Flags =
      OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialogo)) return;
  archivo.resize(wcslen(archivo.c_str()));
  nucleo_->btnBuscarElegido(Estrecho(archivo));
}

// --- TVista -----------------------------------------------------------------

std::string TfrmPrincipal::Texto(int id) const {
  HWND control = Control(id);
  if (!control) return {};
  const int largo = GetWindowTextLengthW(control);
  std::wstring texto(static_cast<size_t>(largo) + 1, L'\0');
  const int leidos = GetWindowTextW(control, texto.data(), largo + 1);
  texto.resize(static_cast<size_t>(std::max(leidos, 0)));
  return Estrecho(texto);
}

void TfrmPrincipal::FijarTexto(int id, const std::string& texto) {
  HWND control = Control(id);
  if (!control) return;
  const std::wstring nuevo = Ancho(texto);
  if (Ancho(Texto(id)) == nuevo) return;  // no needless repaint or change event
  SetWindowTextW(control, nuevo.c_str());
}

bool TfrmPrincipal::Marcado(int id) const {
  return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int32_t TfrmPrincipal::Puerto() const {
  BOOL error = FALSE;
  const LRESULT valor =
      SendMessageW(Control(kSePuertoFlechas), UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  return static_cast<int32_t>(valor);
}

TValoresForm TfrmPrincipal::LeerForm() const {
  TValoresForm valores;
  valores.baseDatos = Texto(kEdBD);
  valores.puerto = Puerto();
  valores.pass = Texto(kEdPass);
  valores.mcp = Marcado(kChkMcp);
  valores.tokenMcp = Texto(kEdTokenMcp);
  valores.backups = Marcado(kChkBackups);
  return valores;
}

void TfrmPrincipal::EscribirForm(const TValoresForm& valores) {
  escribiendo_ = true;
  FijarTexto(kEdBD, valores.baseDatos);
  SendMessageW(Control(kSePuertoFlechas), UDM_SETPOS32, 0, valores.puerto);
  FijarTexto(kEdPass, valores.pass);
  SendMessageW(Control(kChkMcp), BM_SETCHECK, valores.mcp ? BST_CHECKED : BST_UNCHECKED, 0);
  FijarTexto(kEdTokenMcp, valores.tokenMcp);
  SendMessageW(Control(kChkBackups), BM_SETCHECK, valores.backups ? BST_CHECKED : BST_UNCHECKED, 0);
  escribiendo_ = false;
}

void TfrmPrincipal::MostrarEstado(const TEstadoVista& estado) {
  FijarTexto(kLblEstado, estado.estado);
  colorEstado_ = RGB(estado.colorEstado.r, estado.colorEstado.g, estado.colorEstado.b);
  InvalidateRect(Control(kLblEstado), nullptr, TRUE);
  EnableWindow(Control(kBtnIniciar), estado.iniciarHabilitado && !estado.esperando);
  if (!estado.textoIniciar.empty()) FijarTexto(kBtnIniciar, estado.textoIniciar);
  FijarTexto(kLblUrl, estado.url);
  EnableWindow(Control(kBtnInstalar), !estado.esperando);
  EnableWindow(Control(kBtnQuitar), !estado.esperando);
  bandeja_->TextoItem(kMiServidor, estado.itemServidor);
  bandeja_->HabilitarItem(kMiServidor, !estado.esperando);
  bandeja_->HabilitarItem(kMiSalir, !estado.esperando);
  bandeja_->Pista(estado.pistaBandeja);
}

void TfrmPrincipal::MostrarTextos(const TTextosVista& textos) {
  SetWindowTextW(hwnd_, Ancho(textos.titulo).c_str());
  const std::pair<int, const std::string*> pares[] = {
      {kLblIdioma, &textos.lblIdioma},
      {kGbServidor, &textos.gbServidor},
      {kLblBD, &textos.lblBD},
      {kBtnBuscar, &textos.btnBuscar},
      {kLblPuerto, &textos.lblPuerto},
      {kGbSeguridad, &textos.gbSeguridad},
      {kGbMcp, &textos.gbMcp},
      {kLblPass, &textos.lblPass},
      {kChkMcp, &textos.chkMcp},
      {kLblTokenMcp, &textos.lblTokenMcp},
      {kChkInicio, &textos.chkInicio},
      {kChkBackups, &textos.chkBackups},
      {kBtnCarpetaDatos, &textos.btnCarpetaDatos},
      {kBtnInstalar, &textos.btnInstalar},
      {kBtnQuitar, &textos.btnQuitar},
  };
  for (const auto& [id, texto] : pares) {
    FijarTexto(id, *texto);
    AjustarAncho(id);
  }
  bandeja_->TextoItem(kMiAbrir, textos.miAbrir);
  bandeja_->TextoItem(kMiSalir, textos.miSalir);
  SendMessageW(Control(kCbIdioma), CB_SETCURSEL, static_cast<WPARAM>(textos.idioma), 0);
}

void TfrmPrincipal::MostrarUrl(const std::string& texto) { FijarTexto(kLblUrl, texto); }

void TfrmPrincipal::MarcarInicio(bool marcado) {
  SendMessageW(Control(kChkInicio), BM_SETCHECK, marcado ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TfrmPrincipal::HabilitarToken(bool habilitado) {
  EnableWindow(Control(kEdTokenMcp), habilitado);
  EnableWindow(Control(kLblTokenMcp), habilitado);
}

void TfrmPrincipal::MostrarLog(const std::deque<std::string>& lineas) {
  std::string texto;
  for (const std::string& linea : lineas) {
    if (!texto.empty()) texto += "\r\n";
    texto += linea;
  }
  HWND memo = Control(kMemoLog);
  SetWindowTextW(memo, Ancho(texto).c_str());
  MostrarBarraLog();
  // The caret at the end keeps the newest line in view.
  const LRESULT largo = GetWindowTextLengthW(memo);
  SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(largo), largo);
  SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

void TfrmPrincipal::MostrarBandeja(bool visible) { bandeja_->Mostrar(visible); }

void TfrmPrincipal::MostrarVentana() {
  ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
}

void TfrmPrincipal::OcultarVentana() { ShowWindow(hwnd_, SW_HIDE); }

bool TfrmPrincipal::Confirmar(const std::string& pregunta) {
  const std::wstring texto = Ancho(pregunta);
  return MessageBoxW(hwnd_, texto.c_str(), L"OrvanServer", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TfrmPrincipal::Programar(int ms) {
  SetTimer(hwnd_, kTimerEspera, static_cast<UINT>(std::max(ms, 1)), nullptr);
}

void TfrmPrincipal::Terminar() {
  if (hwnd_) DestroyWindow(hwnd_);
}

}  // namespace orvan::win32
