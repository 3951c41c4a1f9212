// TfrmPrincipal on Windows: the main window of OrvanServer as a Win32 view
// over TNucleoVentana.
//
// One top-level window of class "TfrmPrincipal" (a second start of the
// program finds it by that class) holds the form's controls at their 96-DPI
// places scaled to the window's DPI, the log timer tmLog, the tray icon and
// its menu. Every event goes to the core's handler of the same name; the
// core's calls come back through TVista. Nothing is decided here: the view
// only turns events into calls and calls into pixels.
//
// Ownership: the view owns its window, the desktop (TEscritorio, made by the
// factory from the window's handle), the core, the tray icon and the fonts.
// The core is destroyed first (it stops the server), then the window. The
// window closes for good only through TVista::Terminar ("Salir") or the end
// of the session; its WM_DESTROY ends the thread's message loop, except
// when the view itself is being destroyed.
//
// Thread rule: UI thread only; the window's messages must be pumped on the
// thread that created it. No exception leaves the window procedure: it is
// logged ("Error no controlado en la ventana: ...") and the message is
// treated as handled.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "window/nucleo.h"
#include "window/win32/bandeja.h"
#include "window/win32/identificadores.h"

namespace orvan::win32 {

class TfrmPrincipal final : public TVista {
 public:
  // Makes the desktop for the window's handle; null means the real one
  // (CrearEscritorio).
  using TFabricaEscritorio = std::function<std::unique_ptr<TEscritorio>(HWND)>;

  // Creates the window hidden, builds the controls and runs the core's
  // start-up (FormCreate) with the program's first argument. Whether to show
  // the window is IniciarOculto(). Throws std::runtime_error when the window
  // cannot be created.
  explicit TfrmPrincipal(const std::string& primerArgumento, TFabricaEscritorio fabrica = nullptr);
  ~TfrmPrincipal() override;
  TfrmPrincipal(const TfrmPrincipal&) = delete;
  TfrmPrincipal& operator=(const TfrmPrincipal&) = delete;

  // The window; null once it has been destroyed.
  HWND Ventana() const { return hwnd_; }
  // A control by identifier (TIdControl); null for an unknown one.
  HWND Control(int id) const;
  HMENU MenuBandeja() const { return bandeja_ ? bandeja_->Menu() : nullptr; }
  bool BandejaAgregada() const { return bandeja_ && bandeja_->Agregada(); }
  TNucleoVentana& Nucleo() { return *nucleo_; }
  bool IniciarOculto() const { return nucleo_->IniciarOculto(); }
  // The dots per inch the controls are laid out for.
  UINT Ppp() const { return ppp_; }
  // A length of the 96-DPI form at the current DPI.
  int Escalar(int longitud) const { return MulDiv(longitud, static_cast<int>(ppp_), 96); }
  // Top-left corner of a group box's client area (under its title), in the
  // window's client coordinates: the origin of the controls inside it.
  POINT OrigenGrupo(int idGrupo) const;

  // TVista
  TValoresForm LeerForm() const override;
  void EscribirForm(const TValoresForm& valores) override;
  void MostrarEstado(const TEstadoVista& estado) override;
  void MostrarTextos(const TTextosVista& textos) override;
  void MostrarUrl(const std::string& texto) override;
  void MarcarInicio(bool marcado) override;
  void HabilitarToken(bool habilitado) override;
  void MostrarLog(const std::deque<std::string>& lineas) override;
  void MostrarBandeja(bool visible) override;
  bool BandejaDisponible() const override { return true; }
  void MostrarVentana() override;
  void OcultarVentana() override;
  bool Confirmar(const std::string& pregunta) override;
  void Programar(int ms) override;
  void Terminar() override;

 private:
  // Fonts of the form, at the current DPI.
  enum TFuente { kBase, kNormal13, kNegrita13, kEstado, kUrl, kLog, kFuentes };

  static LRESULT CALLBACK ProcVentana(HWND hwnd, UINT mensaje, WPARAM w, LPARAM l);
  LRESULT Mensaje(UINT mensaje, WPARAM w, LPARAM l);
  void Comando(int id, int codigo);
  LRESULT ColorEstatico(HDC dc, HWND control);
  void CambioDeDpi(UINT ppp, const RECT& sugerido);
  void ElegirBase();

  // controles.cpp
  void CrearControles();
  void CrearFuentes();
  void BorrarFuentes();
  void Distribuir();
  void AjustarAncho(int id);
  void CentrarEnPantalla();
  void MostrarBarraLog();

  std::string Texto(int id) const;
  void FijarTexto(int id, const std::string& texto);
  bool Marcado(int id) const;
  int32_t Puerto() const;

  HWND hwnd_ = nullptr;
  UINT ppp_ = 96;
  std::array<HWND, kLblUrl + 1> controles_{};  // by TIdControl
  std::array<HFONT, kFuentes> fuentes_{};
  COLORREF colorEstado_ = RGB(128, 128, 128);
  bool escribiendo_ = false;     // the core is filling the controls: no change events
  bool destruyendo_ = false;     // the view's destructor closes the window
  UINT mensajeBarraTareas_ = 0;  // "TaskbarCreated"

  std::unique_ptr<TBandeja> bandeja_;
  std::unique_ptr<TEscritorio> escritorio_;
  std::unique_ptr<TNucleoVentana> nucleo_;  // declared last: destroyed first
};

// The dialog filter "name|patterns|name|patterns" in the form the common
// dialog takes: pieces separated by NUL, ended by two NULs.
std::wstring FiltroDialogo(const std::string& filtro);

}  // namespace orvan::win32
