// TNucleoVentana: everything the main window decides, without any GUI
// toolkit. The Qt window (Linux) and the Win32 window (Windows) are thin
// views: they build the controls, forward every event to the handler of the
// same name here, and show what the core hands them through TVista.
//
// The core owns the settings (TConfiguracion of orvanserver.ini) and the
// in-process TKardexServer, which exists only between a start and the next
// stop. It borrows the view and the desktop (TEscritorio); both must outlive
// it. It decides start-up, saving, starting and stopping the server, the
// hand-over to the system service, the status display, the texts of the
// current language, the log view's lines and the tray behaviour.
//
// Waits after installing (up to 10 s) or removing (3 s) the service never
// block the event loop: once the launch of the service program is settled
// (the consent prompt answered), the core asks the view for a one-shot timer
// (TVista::Programar) and goes on in Espera(). While a wait runs the service
// buttons, the start button and "Salir" are disabled (TEstadoVista::
// esperando); a handler called anyway during a wait is ignored.
//
// Before any window, ArrancarPrograma decides the program's start-up
// switches ("--salir", "--carpeta", a second copy) for both systems; each
// view's program only says how its toolkit guards the single instance and
// talks to the running copy (TPrograma).
//
// Thread rule: UI thread only. The server's threads never touch the core;
// they log, and tmLogTimer takes the pending log text. Handlers catch what
// they call (errors are logged): nothing escapes them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "foundation/config.h"
#include "window/escritorio.h"

namespace orvan {

class TKardexServer;

struct TColor {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const TColor&) const = default;
};

// The values of the form's editable controls.
struct TValoresForm {
  std::string baseDatos;  // edBD
  int32_t puerto = 8080;  // sePuerto
  std::string pass;       // edPass
  bool mcp = false;       // chkMcp (edTokenMcp and lblTokenMcp enabled when set)
  std::string tokenMcp;   // edTokenMcp
  bool backups = true;    // chkBackups
};

// What the status display shows (ActualizarEstado).
struct TEstadoVista {
  std::string estado;  // lblEstado
  TColor colorEstado;  // lblEstado's text colour
  bool iniciarHabilitado = true;
  std::string textoIniciar;  // btnIniciar's caption; empty: leave it as it is
  std::string url;           // lblUrl
  std::string itemServidor;  // miServidor
  std::string pistaBandeja;  // tray tooltip
  // A wait after installing or removing the service runs: btnInstalar,
  // btnQuitar, btnIniciar, miServidor and miSalir are disabled.
  bool esperando = false;
};

// The captions of the current language (AplicarIdioma).
struct TTextosVista {
  std::string titulo, lblIdioma, gbServidor, lblBD, btnBuscar, lblPuerto, gbSeguridad, gbMcp,
      lblPass, chkMcp, lblTokenMcp, chkInicio, chkBackups, btnCarpetaDatos, btnInstalar, btnQuitar,
      miAbrir, miSalir;
  int idioma = 0;  // the item selected in cbIdioma (the language index)
};

// What the core asks of its view. Every call comes on the UI thread.
class TVista {
 public:
  virtual ~TVista() = default;
  virtual TValoresForm LeerForm() const = 0;
  // Puts the values into the controls (CargarControles).
  virtual void EscribirForm(const TValoresForm& valores) = 0;
  virtual void MostrarEstado(const TEstadoVista& estado) = 0;
  virtual void MostrarTextos(const TTextosVista& textos) = 0;
  // lblUrl alone (the port preview while no server runs).
  virtual void MostrarUrl(const std::string& texto) = 0;
  // chkInicio's check mark, set by the program.
  virtual void MarcarInicio(bool marcado) = 0;
  // edTokenMcp and lblTokenMcp enabled or not (they follow chkMcp).
  virtual void HabilitarToken(bool habilitado) = 0;
  // The log view's whole text: `lineas` joined, newest last, scrolled to
  // the end.
  virtual void MostrarLog(const std::deque<std::string>& lineas) = 0;
  // Tray icon: shown with the core's tooltip, or removed.
  virtual void MostrarBandeja(bool visible) = 0;
  // Whether the desktop has a notification area to hide into.
  virtual bool BandejaDisponible() const = 0;
  // Shows the window at normal size, in front, with the focus.
  virtual void MostrarVentana() = 0;
  virtual void OcultarVentana() = 0;
  // A yes/no question; true for yes.
  virtual bool Confirmar(const std::string& pregunta) = 0;
  // Calls TNucleoVentana::Espera once after `ms` milliseconds.
  virtual void Programar(int ms) = 0;
  // Closes the window for good and ends the message loop. Called by the
  // "Salir" path, possibly from inside FormCloseQuery (which then answers
  // Ignorar, so the view does not close a second time).
  virtual void Terminar() = 0;
};

// What a close request of the window (title bar, system menu) leads to:
// Cerrar lets it close (after "Salir", or while the application ends),
// Ocultar hides it into the tray, Ignorar keeps it as it is (the operator
// said no, or the core has already ended the program through Terminar).
enum class TCierre { Cerrar, Ocultar, Ignorar };

class TNucleoVentana {
 public:
  static constexpr int kLineasLog = 100;

  // Borrows both; runs nothing until FormCreate.
  TNucleoVentana(TVista& vista, TEscritorio& escritorio);
  ~TNucleoVentana();  // FormDestroy: stops the server, removes the tray icon
  TNucleoVentana(const TNucleoVentana&) = delete;
  TNucleoVentana& operator=(const TNucleoVentana&) = delete;

  // The whole start-up. `primerArgumento` is the program's first argument
  // ("" when none). Afterwards IniciarOculto() says whether the window
  // stays hidden in the tray.
  void FormCreate(const std::string& primerArgumento);

  // Handlers, one per event of the form.
  void btnBuscarElegido(const std::string& archivo);  // the file dialog confirmed
  void btnIniciarClick();
  void btnInstalarClick();
  void btnQuitarClick();
  void tmLogTimer();
  void sePuertoChange(int32_t valor);
  void chkInicioChange(bool marcado);
  void chkBackupsChange(bool marcado);
  void btnCarpetaDatosClick();
  void chkMcpChange(bool marcado);
  void cbIdiomaChange(int indice);
  void miAbrirClick();
  void miServidorClick();
  void miSalirClick();
  void tiBandejaDblClick();
  TCierre FormCloseQuery(bool aplicacionTerminando);
  void FormMinimizada();
  // The timer asked for with TVista::Programar has fired.
  void Espera();

  void AplicarIdioma();
  bool EnModoServicio();
  void CargarControles();
  void GuardarConfiguracion();
  void IniciarServidor();
  void DetenerServidor();
  void ActualizarEstado();
  std::string TextoUrlClientes();
  std::string TextoUrlClientes(int32_t puerto);

  bool IniciarOculto() const { return IniciarOculto_; }
  bool ServicioAplica() const { return ServicioAplica_; }
  bool Esperando() const { return espera_ != TEsperaServicio::Ninguna; }
  TKardexServer* Servidor() const { return Servidor_.get(); }
  TConfiguracion& Config() { return *Config_; }
  const std::deque<std::string>& LineasLog() const { return lineasLog_; }
  TEscritorio& Escritorio() { return escritorio_; }

  // The dialog that picks the database: title and filter as the Win32
  // common dialog takes them ("name|patterns|..." with '|' separators).
  static const char* const kTituloDialogo;
  static const char* const kFiltroDialogo;

 private:
  enum class TEsperaServicio { Ninguna, Instalar, Quitar };

  bool ArchivoExiste(const std::string& ruta) const;
  void Salir();
  void TerminarInstalacion();
  void TerminarQuitado();
  // Launches the service program; the wait of `pausaMs` starts when the
  // launch has been settled.
  void Lanzar(const std::string& argumentos, int pausaMs);

  TVista& vista_;
  TEscritorio& escritorio_;

  uint64_t UltimoQuitar_ = 0;  // first press of "Quitar servicio"; 0 when not armed
  std::unique_ptr<TConfiguracion> Config_;
  std::unique_ptr<TKardexServer> Servidor_;  // only between a start and the next stop
  bool Saliendo_ = false;                    // "Salir" chosen: the window may really close
  bool Cargando_ = false;                    // the program itself is filling the controls
  bool IniciarOculto_ = false;
  bool ServicioAplica_ = false;  // the service is installed and shares our data folder

  TEsperaServicio espera_ = TEsperaServicio::Ninguna;
  int esperasInstalar_ = 0;              // 500 ms pauses made after "--install"
  bool instaladoAntesDeQuitar_ = false;  // so only a real removal is reported
  std::deque<std::string> lineasLog_;    // what the log view shows, at most kLineasLog
  // Expires with the core, so a launch settled after the window has gone
  // touches nothing.
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
};

// "--carpeta": creates the data folder when missing, opens it in the shell
// and logs the outcome. Sets the log file first. Returns the exit code (0).
int AbrirCarpetaDatos(TEscritorio& escritorio);

// What the window program's start-up asks of its toolkit: the
// single-instance guard, the messages to a running copy, and the two ways a
// first copy goes on. Each view's program implements it (qt/main.cpp,
// win32/main_win32.cpp); ArrancarPrograma decides what to do with it.
class TPrograma {
 public:
  virtual ~TPrograma() = default;
  // True when no other copy runs in this user session: this process now
  // holds the guard until it ends (also true when no guard can be had).
  virtual bool PrimeraCopia() = 0;
  // Asks the running copy to show its window, even from the tray.
  virtual void MostrarOtraCopia() = 0;
  // Asks the running copy to end the way "Salir" does (save, stop the
  // server, leave the tray) and waits until it has gone, at most `esperaMs`.
  // False when it could not be asked or was still running then.
  virtual bool SalirOtraCopia(int esperaMs) = 0;
  // This system's desktop, for "--carpeta".
  virtual std::unique_ptr<TEscritorio> Escritorio() = 0;
  // Builds the main window with the program's first argument and runs the
  // event loop until the program ends.
  virtual void EjecutarVentana(const std::string& primerArgumento) = 0;
};

// How long "--salir" waits for the running copy to go.
inline constexpr int kEsperaSalirMs = 20000;

// The start-up switches of the window program, one rule for every system.
// Only the first argument counts, its ASCII letters lower-cased:
//   --salir    for the uninstaller: a running copy is asked to end and is
//              waited for; exit code 0 when it has gone within
//              kEsperaSalirMs or none ran, 1 when it could not be asked or
//              was still running;
//   otherwise, when another copy runs, that copy shows its window and this
//              one ends with 0 (so "--carpeta" too);
//   --carpeta  opens the data folder without a window (AbrirCarpetaDatos);
//   anything else builds the window, whose FormCreate reads "--tray" and
//              "--ventana"; what it throws is logged, and the program ends
//              with 0.
// Returns the program's exit code.
int ArrancarPrograma(const std::string& primerArgumento, TPrograma& programa);

}  // namespace orvan
