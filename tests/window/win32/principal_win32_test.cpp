// The Win32 window in this process, driven through its controls by the
// messages a user's clicks and typing send (BM_CLICK, WM_COMMAND,
// WM_SETTEXT with EN_CHANGE, CB_SETCURSEL with CBN_SELCHANGE, the tray
// icon's callback), never by pixels. The data folder is a temporary
// ProgramData; the desktop is a fake except where the real one is the point
// (the Run key of this user under Wine); servers run on ephemeral loopback
// ports.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "bombeo.h"
#include "bridge/server.h"
#include "escritorio_falso.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "support/cliente_http.h"
#include "support/entorno.h"
#include "window/win32/principal.h"
#include "window/win32/texto_win32.h"

namespace orvan {

namespace {

using win32::TfrmPrincipal;
using win32_prueba::Bombear;
using win32_prueba::EsperarQue;

std::string TextoDe(HWND control) {
  const int largo = GetWindowTextLengthW(control);
  std::wstring texto(static_cast<size_t>(largo) + 1, L'\0');
  texto.resize(static_cast<size_t>(GetWindowTextW(control, texto.data(), largo + 1)));
  return win32::Estrecho(texto);
}

class VentanaWin32Test : public EntornoVentanaTest {
 protected:
  VentanaWin32Test() : EntornoVentanaTest("orvan-win32") {}
  ~VentanaWin32Test() override {
    ventana_.reset();
    Bombear(0);  // the quit message of a window that ended
  }

  // The window on the fake desktop, shown as the program would show it. The
  // fake outlives every window; each window gets a view of it.
  TfrmPrincipal& Crear(const std::string& argumento = "--ventana") {
    return CrearCon(argumento,
                    [this](HWND) { return std::make_unique<TEscritorioDelegado>(escritorio_); });
  }
  TfrmPrincipal& CrearCon(const std::string& argumento, TfrmPrincipal::TFabricaEscritorio fabrica) {
    ventana_ = std::make_unique<TfrmPrincipal>(argumento, std::move(fabrica));
    if (!ventana_->IniciarOculto()) ventana_->MostrarVentana();
    Bombear(50);
    return *ventana_;
  }

  HWND C(int id) const { return ventana_->Control(id); }
  std::string Texto(int id) const { return TextoDe(C(id)); }
  void Clic(int id) { SendMessageW(C(id), BM_CLICK, 0, 0); }
  // What a click on a control or a menu item sends to the window.
  void Comando(int id, int codigo = BN_CLICKED) {
    SendMessageW(ventana_->Ventana(), WM_COMMAND, MAKEWPARAM(id, codigo),
                 reinterpret_cast<LPARAM>(C(id)));
  }
  // Typing a text into an edit box (the edit box notifies EN_CHANGE).
  void Escribir(int id, const std::string& texto) {
    SetWindowTextW(C(id), win32::Ancho(texto).c_str());
  }
  void ElegirIdioma(int indice) {
    SendMessageW(C(win32::kCbIdioma), CB_SETCURSEL, static_cast<WPARAM>(indice), 0);
    Comando(win32::kCbIdioma, CBN_SELCHANGE);
  }
  void EventoBandeja(UINT evento) {
    SendMessageW(ventana_->Ventana(), win32::kMensajeBandeja, 0, MAKELPARAM(evento, 1));
  }
  // A control's rectangle in the window's client coordinates.
  RECT EnCliente(int id) const {
    RECT r{};
    GetWindowRect(C(id), &r);
    MapWindowPoints(nullptr, ventana_->Ventana(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  std::string Menu(int id) const {
    wchar_t texto[128] = {};
    GetMenuStringW(ventana_->MenuBandeja(), static_cast<UINT>(id), texto, 128, MF_BYCOMMAND);
    return win32::Estrecho(texto);
  }
  bool MenuHabilitado(int id) const {
    return !(GetMenuState(ventana_->MenuBandeja(), static_cast<UINT>(id), MF_BYCOMMAND) &
             (MF_GRAYED | MF_DISABLED));
  }

  std::unique_ptr<TfrmPrincipal> ventana_;
};

// --- the form ---------------------------------------------------------------

TEST_F(VentanaWin32Test, LaVentanaEsUnaTfrmPrincipalDeTamanoFijoCentrada) {
  TfrmPrincipal& v = Crear();
  HWND hwnd = v.Ventana();
  EXPECT_EQ(FindWindowW(win32::kClaseVentana, nullptr), hwnd);
  EXPECT_EQ(TextoDe(hwnd), "OrvanServer - puente SQLite para KardexOrvan");
  RECT cliente{};
  GetClientRect(hwnd, &cliente);
  EXPECT_EQ(cliente.right, v.Escalar(664));
  EXPECT_EQ(cliente.bottom, v.Escalar(501));
  const LONG_PTR estilo = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_FALSE(estilo & WS_THICKFRAME) << "no resizing border";
  EXPECT_FALSE(estilo & WS_MAXIMIZEBOX);
  EXPECT_TRUE(estilo & WS_MINIMIZEBOX);

  RECT ventana{};
  GetWindowRect(hwnd, &ventana);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT& area = monitor.rcWork;
  EXPECT_LE(std::abs((ventana.left - area.left) - (area.right - ventana.right)), 1);
  EXPECT_LE(std::abs((ventana.top - area.top) - (area.bottom - ventana.bottom)), 1);
}

TEST_F(VentanaWin32Test, ControlesDeLaVentanaEnSusSitiosEscalados) {
  TfrmPrincipal& v = Crear();
  struct TCaso {
    int id;
    int x, y, ancho, alto;
    bool creceConTexto;
  };
  const TCaso casos[] = {
      {win32::kGbServidor, 16, 32, 632, 110, false},
      {win32::kGbSeguridad, 12, 152, 636, 50, false},
      {win32::kGbMcp, 16, 208, 632, 56, false},
      {win32::kChkBackups, 16, 10, 120, 19, true},
      {win32::kBtnCarpetaDatos, 146, 5, 180, 28, false},
      {win32::kLblIdioma, 416, 12, 47, 17, true},
      {win32::kMemoLog, 16, 272, 636, 128, false},
      {win32::kChkInicio, 16, 408, 212, 19, true},
      {win32::kBtnQuitar, 320, 416, 150, 27, false},
      {win32::kBtnInstalar, 496, 416, 150, 27, false},
      {win32::kLblUrl, 16, 448, 632, 40, false},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(win32::NombreControl(c.id));
    const RECT r = EnCliente(c.id);
    EXPECT_EQ(r.left, v.Escalar(c.x));
    EXPECT_EQ(r.top, v.Escalar(c.y));
    EXPECT_EQ(r.bottom - r.top, v.Escalar(c.alto));
    if (c.creceConTexto) {
      EXPECT_GE(r.right - r.left, v.Escalar(c.ancho));
    } else {
      EXPECT_EQ(r.right - r.left, v.Escalar(c.ancho));
    }
  }
  // The closed drop-down list: its place, whatever its opened list takes.
  const RECT lista = EnCliente(win32::kCbIdioma);
  EXPECT_EQ(lista.left, v.Escalar(480));
  EXPECT_EQ(lista.top, v.Escalar(8));
  EXPECT_EQ(lista.right - lista.left, v.Escalar(160));
  EXPECT_NEAR(lista.bottom - lista.top, v.Escalar(23), v.Escalar(3));
}

TEST_F(VentanaWin32Test, ControlesDeLosGruposBajoElTituloYEntreSiComoEnElFormulario) {
  TfrmPrincipal& v = Crear();
  struct TCaso {
    int grupo, id;
    int x, y, ancho, alto;  // ancho 0: grows with its text
  };
  // The first control of each group is the reference for the others.
  const TCaso casos[] = {
      {win32::kGbServidor, win32::kLblBD, 16, 8, 0, 17},
      {win32::kGbServidor, win32::kEdBD, 14, 25, 508, 25},
      {win32::kGbServidor, win32::kBtnBuscar, 530, 24, 90, 25},
      {win32::kGbServidor, win32::kLblPuerto, 14, 61, 0, 17},
      {win32::kGbServidor, win32::kBtnIniciar, 208, 56, 96, 27},
      {win32::kGbServidor, win32::kLblEstado, 320, 58, 295, 25},
      {win32::kGbSeguridad, win32::kEdPass, 200, 0, 420, 25},
      {win32::kGbSeguridad, win32::kLblPass, 14, 4, 0, 17},
      {win32::kGbMcp, win32::kEdTokenMcp, 384, 0, 232, 25},
      {win32::kGbMcp, win32::kChkMcp, 14, 4, 0, 21},
      {win32::kGbMcp, win32::kLblTokenMcp, 296, 4, 0, 17},
  };
  const TCaso* referencia = nullptr;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(win32::NombreControl(c.id));
    if (!referencia || referencia->grupo != c.grupo) referencia = &c;
    const RECT grupo = EnCliente(c.grupo);
    const RECT r = EnCliente(c.id);
    const RECT ref = EnCliente(referencia->id);
    EXPECT_EQ(r.left - ref.left, v.Escalar(c.x - referencia->x));
    EXPECT_EQ(r.top - ref.top, v.Escalar(c.y - referencia->y));
    EXPECT_EQ(r.bottom - r.top, v.Escalar(c.alto));
    if (c.ancho > 0) EXPECT_EQ(r.right - r.left, v.Escalar(c.ancho));
    // Inside the frame, below the title.
    EXPECT_GT(r.left, grupo.left);
    EXPECT_LE(r.right, grupo.right);
    EXPECT_LE(r.bottom, grupo.bottom);
    EXPECT_GE(r.top, grupo.top + v.Escalar(13));
  }
  // The spin edit: the edit box and its arrows share the 84 x 25 place.
  const RECT edicion = EnCliente(win32::kSePuerto);
  const RECT flechas = EnCliente(win32::kSePuertoFlechas);
  const RECT puerto = EnCliente(win32::kLblPuerto);
  EXPECT_EQ(edicion.left - puerto.left, v.Escalar(100 - 14));
  EXPECT_EQ(flechas.right - edicion.left, v.Escalar(84));
  EXPECT_EQ(edicion.bottom - edicion.top, v.Escalar(25));
}

TEST_F(VentanaWin32Test, FuentesYAjustesDeCadaControl) {
  TfrmPrincipal& v = Crear();
  struct TCaso {
    int id;
    int pixeles;
    bool negrita;
    const wchar_t* familia;
  };
  const TCaso casos[] = {
      {win32::kGbServidor, 13, true, L"Segoe UI"},  {win32::kBtnBuscar, 12, false, L"Segoe UI"},
      {win32::kChkMcp, 12, false, L"Segoe UI"},     {win32::kLblIdioma, 13, true, L"Segoe UI"},
      {win32::kLblBD, 13, false, L"Segoe UI"},      {win32::kEdPass, 13, false, L"Segoe UI"},
      {win32::kSePuerto, 13, false, L"Segoe UI"},   {win32::kLblEstado, 19, false, L"Segoe UI"},
      {win32::kLblUrl, 20, true, L"Segoe UI"},      {win32::kMemoLog, 11, false, L"Consolas"},
      {win32::kChkInicio, 12, false, L"Segoe UI"},  {win32::kBtnInstalar, 12, false, L"Segoe UI"},
      {win32::kBtnIniciar, 12, false, L"Segoe UI"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(win32::NombreControl(c.id));
    const auto fuente = reinterpret_cast<HFONT>(SendMessageW(C(c.id), WM_GETFONT, 0, 0));
    ASSERT_NE(fuente, nullptr);
    LOGFONTW datos{};
    ASSERT_GT(GetObjectW(fuente, sizeof datos, &datos), 0);
    EXPECT_EQ(datos.lfHeight, -v.Escalar(c.pixeles));
    EXPECT_EQ(datos.lfWeight >= FW_BOLD, c.negrita);
    EXPECT_EQ(std::wstring(datos.lfFaceName), c.familia);
  }
  EXPECT_EQ(SendMessageW(C(win32::kEdPass), EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_TRUE(GetWindowLongPtrW(C(win32::kEdPass), GWL_STYLE) & ES_PASSWORD);
  EXPECT_TRUE(GetWindowLongPtrW(C(win32::kMemoLog), GWL_STYLE) & ES_READONLY);
  const LONG_PTR lista = GetWindowLongPtrW(C(win32::kCbIdioma), GWL_STYLE);
  EXPECT_EQ(lista & 0x3, CBS_DROPDOWNLIST);
  EXPECT_FALSE(lista & WS_TABSTOP);
  EXPECT_TRUE(GetWindowLongPtrW(C(win32::kBtnIniciar), GWL_STYLE) & WS_TABSTOP);
  ASSERT_EQ(SendMessageW(C(win32::kCbIdioma), CB_GETCOUNT, 0, 0), 3);
  wchar_t nombre[32] = {};
  SendMessageW(C(win32::kCbIdioma), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(nombre));
  EXPECT_EQ(win32::Estrecho(nombre), "Português");
  int minimo = 0, maximo = 0;
  SendMessageW(C(win32::kSePuertoFlechas), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimo),
               reinterpret_cast<LPARAM>(&maximo));
  EXPECT_EQ(minimo, 1);
  EXPECT_EQ(maximo, 65535);
  EXPECT_EQ(Texto(win32::kSePuerto), "8080");
}

TEST_F(VentanaWin32Test, TextosInicialesYColoresDeLasEtiquetas) {
  Crear();
  const std::pair<int, const char*> textos[] = {
      {win32::kGbServidor, " Servidor "},
      {win32::kLblBD, "Base de datos SQLite:"},
      {win32::kBtnBuscar, "Buscar..."},
      {win32::kBtnIniciar, "Iniciar"},
      {win32::kLblEstado, "Detenido"},
      {win32::kGbSeguridad, " Seguridad "},
      {win32::kLblPass, "Contraseña remota:"},
      {win32::kChkMcp, "Servidor MCP (solo lectura) en /mcp"},
      {win32::kChkInicio, "Arrancar con Windows (minimizado)"},
      {win32::kBtnCarpetaDatos, "Ver Carpeta Datos"},
      {win32::kLblUrl, "Servidor detenido"},
  };
  for (const auto& [id, texto] : textos) EXPECT_EQ(Texto(id), texto) << win32::NombreControl(id);
  EXPECT_EQ(Texto(win32::kEdBD), plataforma::ConSeparador(escritorio_.programa) + "kardex.db");

  // The colours the window hands the labels when they paint.
  HDC dc = GetDC(ventana_->Ventana());
  SendMessageW(ventana_->Ventana(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(C(win32::kLblEstado)));
  EXPECT_EQ(GetTextColor(dc), RGB(128, 128, 128));
  EXPECT_EQ(GetBkColor(dc), RGB(0, 0, 0));
  SendMessageW(ventana_->Ventana(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(C(win32::kLblUrl)));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 128));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  ReleaseDC(ventana_->Ventana(), dc);
}

TEST_F(VentanaWin32Test, LosIdiomasCambianLosTextos) {
  TfrmPrincipal& v = Crear();
  struct TCaso {
    int idioma;
    const char *titulo, *grupo, *buscar, *estado, *abrir, *salir, *log;
  };
  const TCaso casos[] = {
      {1, "OrvanServer - SQLite bridge for KardexOrvan", " Server ", "Browse...", "Stopped",
       "Open window", "Exit", "Idioma: Inglés"},
      {2, "OrvanServer - ponte SQLite para KardexOrvan", " Servidor ", "Procurar...", "Parado",
       "Abrir janela", "Sair", "Idioma: Português"},
      {0, "OrvanServer - puente SQLite para KardexOrvan", " Servidor ", "Buscar...", "Detenido",
       "Abrir ventana", "Salir", "Idioma: Español"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.idioma);
    ElegirIdioma(c.idioma);
    EXPECT_EQ(TextoDe(v.Ventana()), c.titulo);
    EXPECT_EQ(Texto(win32::kGbServidor), c.grupo);
    EXPECT_EQ(Texto(win32::kBtnBuscar), c.buscar);
    EXPECT_EQ(Texto(win32::kLblEstado), c.estado);
    EXPECT_EQ(Menu(win32::kMiAbrir), c.abrir);
    EXPECT_EQ(Menu(win32::kMiSalir), c.salir);
    EXPECT_EQ(SendMessageW(C(win32::kCbIdioma), CB_GETCURSEL, 0, 0), c.idioma);
    EXPECT_TRUE(
        EsperarQue([&] { return Texto(win32::kMemoLog).find(c.log) != std::string::npos; }));
  }
  // A label grows with a longer translation instead of cutting it.
  ElegirIdioma(1);
  HDC dc = GetDC(C(win32::kChkInicio));
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(C(win32::kChkInicio), WM_GETFONT, 0, 0)));
  SIZE medida{};
  const std::wstring texto = win32::Ancho(Texto(win32::kChkInicio));
  GetTextExtentPoint32W(dc, texto.c_str(), static_cast<int>(texto.size()), &medida);
  ReleaseDC(C(win32::kChkInicio), dc);
  const RECT casilla = EnCliente(win32::kChkInicio);
  EXPECT_GT(casilla.right - casilla.left, medida.cx);
  // ... except lblIdioma, which grows to the left and stays clear of the list.
  const RECT idioma = EnCliente(win32::kLblIdioma);
  EXPECT_LE(idioma.right, v.Escalar(476));
  EXPECT_GT(idioma.right - idioma.left, v.Escalar(47));
}

// --- the server -------------------------------------------------------------

TEST_F(VentanaWin32Test, IniciarSirveElPuenteYElLogMuestraLaPeticion) {
  const std::string base = CrearBase();
  Crear();
  const uint16_t puerto = PuertoEfimero();
  Escribir(win32::kEdBD, base);
  Escribir(win32::kSePuerto, std::to_string(puerto));
  // The clients' address follows the port typed while no server runs.
  EXPECT_NE(Texto(win32::kLblUrl).find(":" + std::to_string(puerto) + "/proxy"), std::string::npos)
      << Texto(win32::kLblUrl);

  Clic(win32::kBtnIniciar);
  ASSERT_NE(ventana_->Nucleo().Servidor(), nullptr) << Texto(win32::kMemoLog);
  EXPECT_EQ(Texto(win32::kLblEstado), "Activo - " + std::to_string(puerto));
  EXPECT_EQ(Texto(win32::kBtnIniciar), "Detener");
  EXPECT_EQ(Menu(win32::kMiServidor), "Detener servidor");
  HDC dc = GetDC(ventana_->Ventana());
  SendMessageW(ventana_->Ventana(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(C(win32::kLblEstado)));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 128, 0));
  ReleaseDC(ventana_->Ventana(), dc);

  const TRespuestaHttp r = Post(puerto, "/proxy", R"({"action":"ping"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cuerpo, R"({"success":"Pong"})");
  EXPECT_TRUE(EsperarQue([&] {
    return Texto(win32::kMemoLog).find("POST /proxy [ping] -> 200") != std::string::npos;
  })) << Texto(win32::kMemoLog);

  Clic(win32::kBtnIniciar);
  EXPECT_EQ(ventana_->Nucleo().Servidor(), nullptr);
  EXPECT_EQ(Texto(win32::kLblEstado), "Detenido");
  EXPECT_EQ(Texto(win32::kBtnIniciar), "Iniciar");
  EXPECT_TRUE(plataforma::ProbarPuerto(puerto)) << "the port is free again";
  EXPECT_THROW(EnviarCrudo(puerto, "GET / HTTP/1.0\r\n\r\n", 2000), std::runtime_error);

  // What the form held was saved for the next start.
  TConfiguracion guardada(RutaIni());
  guardada.Cargar();
  EXPECT_EQ(guardada.BaseDatos, base);
  EXPECT_EQ(guardada.Puerto, puerto);
}

TEST_F(VentanaWin32Test, ElLogGuardaLaUltimaLineaALaVistaYLaBarraSoloCuandoHaceFalta) {
  TfrmPrincipal& v = Crear();
  v.MostrarLog({"una", "dos"});
  EXPECT_EQ(Texto(win32::kMemoLog), "una\r\ndos");
  EXPECT_FALSE(GetWindowLongPtrW(C(win32::kMemoLog), GWL_STYLE) & WS_VSCROLL);

  std::deque<std::string> muchas;
  for (int i = 1; i <= 40; ++i) muchas.push_back("linea " + std::to_string(i));
  v.MostrarLog(muchas);
  EXPECT_TRUE(GetWindowLongPtrW(C(win32::kMemoLog), GWL_STYLE) & WS_VSCROLL);
  DWORD inicio = 0, fin = 0;
  SendMessageW(C(win32::kMemoLog), EM_GETSEL, reinterpret_cast<WPARAM>(&inicio),
               reinterpret_cast<LPARAM>(&fin));
  EXPECT_EQ(fin, static_cast<DWORD>(GetWindowTextLengthW(C(win32::kMemoLog))));
  EXPECT_GT(SendMessageW(C(win32::kMemoLog), EM_GETFIRSTVISIBLELINE, 0, 0), 20)
      << "scrolled to the newest line";
}

// --- start at logon -----------------------------------------------------------

// The real desktop: this user's Run key (Wine's registry in the test prefix).
TEST_F(VentanaWin32Test, LaCasillaDeInicioEscribeYQuitaElValorDeRun) {
  const wchar_t* clave = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  RegDeleteKeyValueW(HKEY_CURRENT_USER, clave, L"OrvanServer");
  CrearCon("--ventana", [](HWND hwnd) { return CrearEscritorio(hwnd); });
  EXPECT_NE(SendMessageW(C(win32::kChkInicio), BM_GETCHECK, 0, 0), BST_CHECKED);

  Clic(win32::kChkInicio);
  wchar_t valor[1024] = {};
  DWORD largo = sizeof valor;
  ASSERT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, clave, L"OrvanServer", RRF_RT_REG_SZ, nullptr, valor, &largo),
      ERROR_SUCCESS);
  EXPECT_EQ(win32::Estrecho(valor), "\"" + entorno::ProgramaActual() + "\" --tray");
  EXPECT_TRUE(EsperarQue([&] {
    return Texto(win32::kMemoLog).find("Arranque con Windows activado") != std::string::npos;
  }));

  Clic(win32::kChkInicio);
  largo = sizeof valor;
  EXPECT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, clave, L"OrvanServer", RRF_RT_REG_SZ, nullptr, valor, &largo),
      ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(EsperarQue([&] {
    return Texto(win32::kMemoLog).find("Arranque con Windows desactivado") != std::string::npos;
  }));
}

// --- the tray -----------------------------------------------------------------

TEST_F(VentanaWin32Test, ElMenuDeLaBandejaTieneSusCuatroEntradas) {
  TfrmPrincipal& v = Crear();
  HMENU menu = v.MenuBandeja();
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(win32::kMiAbrir));
  EXPECT_EQ(GetMenuItemID(menu, 1), static_cast<UINT>(win32::kMiServidor));
  EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(win32::kMiSalir));
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(win32::kMiAbrir)) << "bold";
  EXPECT_EQ(Menu(win32::kMiAbrir), "Abrir ventana");
  EXPECT_EQ(Menu(win32::kMiServidor), "Iniciar servidor");
  EXPECT_EQ(Menu(win32::kMiSalir), "Salir");
}

TEST_F(VentanaWin32Test, MinimizarYCerrarEscondenEnLaBandejaYElDobleClicLaTrae) {
  TfrmPrincipal& v = Crear();
  HWND hwnd = v.Ventana();
  ASSERT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(v.BandejaAgregada());

  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(EsperarQue([&] { return !IsWindowVisible(hwnd); }, 5000)) << "minimised to the tray";
  EventoBandeja(WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));

  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsWindow(hwnd)) << "closing only hides";
  Comando(win32::kMiAbrir);
  EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(VentanaWin32Test, ElIconoVuelveCuandoElShellRehaceLaBarraDeTareas) {
  TfrmPrincipal& v = Crear();
  ASSERT_TRUE(v.BandejaAgregada());
  NOTIFYICONDATAW datos{};
  datos.cbSize = sizeof datos;
  datos.hWnd = v.Ventana();
  datos.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &datos)) << "the shell knew the icon";
  SendMessageW(v.Ventana(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(v.BandejaAgregada());
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &datos)) << "added again";
}

TEST_F(VentanaWin32Test, SalirGuardaQuitaElIconoYTerminaElBucle) {
  const std::string base = CrearBase();
  EscribirIni("[servidor]\nBaseDatos=" + base + "\nPuerto=" + std::to_string(PuertoEfimero()) +
              "\nAutoIniciar=1\n");
  TfrmPrincipal& v = Crear("");
  ASSERT_NE(v.Nucleo().Servidor(), nullptr) << "served from the start";
  EXPECT_TRUE(v.IniciarOculto()) << "an ini file existed";
  const uint16_t puerto = static_cast<uint16_t>(v.Nucleo().Config().Puerto);
  Escribir(win32::kEdTokenMcp, "ficha");

  Comando(win32::kMiSalir);
  EXPECT_EQ(v.Ventana(), nullptr) << "the window is gone";
  EXPECT_TRUE(Bombear(50)) << "the message loop was told to end";
  EXPECT_FALSE(v.BandejaAgregada());
  EXPECT_EQ(v.Nucleo().Servidor(), nullptr);
  EXPECT_TRUE(plataforma::ProbarPuerto(puerto));
  TConfiguracion guardada(RutaIni());
  guardada.Cargar();
  EXPECT_EQ(guardada.McpToken, "ficha");
}

// --- the service hand-over ------------------------------------------------------

TEST_F(VentanaWin32Test, DuranteLaEsperaDelServicioLasPulsacionesSeIgnoran) {
  CrearBase();
  std::ofstream(plataforma::Ruta(escritorio_.RutaServicio())) << "x";
  escritorio_.alLanzar = [this](const std::string&) { escritorio_.instalado = true; };
  TfrmPrincipal& v = Crear();

  Clic(win32::kBtnInstalar);
  ASSERT_EQ(escritorio_.lanzamientos, std::vector<std::string>{"--install"});
  ASSERT_TRUE(v.Nucleo().Esperando());
  for (int id : {win32::kBtnInstalar, win32::kBtnQuitar, win32::kBtnIniciar}) {
    EXPECT_FALSE(IsWindowEnabled(C(id))) << win32::NombreControl(id);
  }
  EXPECT_FALSE(MenuHabilitado(win32::kMiServidor));
  EXPECT_FALSE(MenuHabilitado(win32::kMiSalir));

  // Messages that reach the window anyway change nothing.
  Comando(win32::kBtnIniciar);
  Comando(win32::kMiServidor);
  Comando(win32::kBtnQuitar);
  Comando(win32::kMiSalir);
  EXPECT_EQ(v.Nucleo().Servidor(), nullptr);
  EXPECT_NE(v.Ventana(), nullptr);
  EXPECT_EQ(escritorio_.lanzamientos.size(), 1u);

  // The service comes up: the wait ends at its next look.
  escritorio_.enMarcha = true;
  EXPECT_TRUE(EsperarQue([&] { return !v.Nucleo().Esperando(); }, 10000));
  EXPECT_EQ(Texto(win32::kLblEstado), "Servicio activo - 8080");
  EXPECT_FALSE(IsWindowEnabled(C(win32::kBtnIniciar)));
  EXPECT_TRUE(IsWindowEnabled(C(win32::kBtnInstalar)));
  EXPECT_TRUE(MenuHabilitado(win32::kMiSalir));
  EXPECT_EQ(Menu(win32::kMiServidor), "Detener servicio");
}

TEST(FiltroDialogoTest, LasBarrasSeparanConNulosYAcabaEnDosNulos) {
  const std::wstring filtro = win32::FiltroDialogo(TNucleoVentana::kFiltroDialogo);
  std::vector<std::wstring> piezas;
  size_t inicio = 0;
  for (size_t i = 0; i < filtro.size(); ++i) {
    if (filtro[i] == L'\0') {
      piezas.push_back(filtro.substr(inicio, i - inicio));
      inicio = i + 1;
    }
  }
  EXPECT_EQ(inicio, filtro.size()) << "ends in a NUL, and c_str() adds the second";
  ASSERT_EQ(piezas.size(), 4u);
  EXPECT_EQ(piezas[0], L"Bases SQLite (*.db;*.sqlite;*.sqlite3)");
  EXPECT_EQ(piezas[1], L"*.db;*.sqlite;*.sqlite3");
  EXPECT_EQ(piezas[3], L"*.*");
}

}  // namespace

}  // namespace orvan
