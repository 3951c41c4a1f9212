// TfrmPrincipal: the single window of OrvanServer.
//
// The operator picks the database file, the port, the remote password, the
// MCP switch and token, backups, start at login and the language; starts and
// stops the bridge server that runs inside this process; watches the log;
// and installs or removes the system service. Either this window or the
// service serves the clients, never both: with the service installed and
// running the window only shows the service's state ("service mode").
//
// The window owns its TConfiguracion (the settings of orvanserver.ini) and
// the in-process TKardexServer, which exists only between a start and the
// next stop. Closing or minimising hides the window into the tray; only
// "Salir" (or the application quitting) really closes it. Where the desktop
// has no tray, nothing is hidden: minimising is plain and closing quits the
// program the way "Salir" does.
//
// Operating-system seams (tray, clock, folder opening, program paths) come in
// a TEntornoVentana so tests can replace them.
//
// Thread rule: UI thread only. The server's threads never touch the window;
// they log, and the 500 ms timer takes the pending log into the memo.
// Handlers catch what they call: nothing escapes a slot.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/config.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QEvent;
class QFileDialog;
class QGroupBox;
class QIcon;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;
class TKardexServer;

struct TEntornoVentana {
  std::function<bool()> BandejaDisponible;               // does the desktop have a tray?
  std::function<uint64_t()> Reloj;                       // milliseconds, monotonic
  std::function<bool(const std::string&)> AbrirCarpeta;  // open a folder in the file manager
  std::string CarpetaPrograma;                           // folder of the window program
  std::string RutaPrograma;                              // the window program file
  std::string RutaServicio;                              // the service program file
};

// The real system: Qt's tray check, the monotonic clock, the desktop's file
// manager, this program's own paths and orvanservicio beside it.
TEntornoVentana EntornoReal();

class TfrmPrincipal : public QWidget {
  Q_OBJECT

 public:
  // Runs the whole start-up (FormCreate). `primerArgumento` is the first
  // command-line argument ("" when none). Whether to show the window
  // afterwards is IniciarOculto().
  explicit TfrmPrincipal(const std::string& primerArgumento,
                         TEntornoVentana entorno = EntornoReal(), QWidget* parent = nullptr);
  ~TfrmPrincipal() override;  // FormDestroy

  // Controls, in declaration order of the form; owned through Qt's parent
  // chain.
  QCheckBox* chkMcp;
  QLineEdit* edTokenMcp;
  QGroupBox* gbServidor;
  QGroupBox* gbMcp;
  QLabel* lblBD;
  QLineEdit* edBD;
  QPushButton* btnBuscar;
  QLabel* lblPuerto;
  QLabel* lblTokenMcp;
  QSpinBox* sePuerto;
  QPushButton* btnIniciar;
  QLabel* lblEstado;
  QGroupBox* gbSeguridad;
  QLabel* lblPass;
  QLineEdit* edPass;
  QLabel* lblIdioma;
  QComboBox* cbIdioma;
  QPlainTextEdit* memoLog;
  QCheckBox* chkInicio;
  QCheckBox* chkBackups;
  QPushButton* btnCarpetaDatos;
  QPushButton* btnInstalar;
  QPushButton* btnQuitar;
  QLabel* lblUrl;
  QTimer* tmLog;
  QFileDialog* dlgBD;
  QMenu* pmBandeja;
  QAction* miAbrir;
  QAction* miServidor;
  QAction* N1;
  QAction* miSalir;
  QSystemTrayIcon* tiBandeja;

  bool IniciarOculto() const { return IniciarOculto_; }
  bool ServicioAplica() const { return ServicioAplica_; }
  TKardexServer* Servidor() const { return Servidor_.get(); }
  TConfiguracion& Config() { return *Config_; }
  // True while the wait after installing or removing the service runs.
  bool EsperandoServicio() const;

  // Puts the texts of the current language on the controls, then refreshes
  // the status.
  void AplicarIdioma();
  // The service is installed, shares our data folder and runs.
  bool EnModoServicio();

  // Settings into the controls.
  void CargarControles();
  // Controls into the settings, then saved to the ini file; a failure is
  // logged and the window goes on with the values in memory.
  void GuardarConfiguracion();
  // Saves, then starts the in-process server when the database file exists;
  // a failed start leaves no server (the reason is logged).
  void IniciarServidor();
  // Stops and drops the in-process server, if any.
  void DetenerServidor();
  // Status label, start button, URL label, tray item and tray hint.
  void ActualizarEstado();
  // What to enter in the clients, with the saved port or with `puerto`.
  std::string TextoUrlClientes();
  std::string TextoUrlClientes(int32_t puerto);
  // 32 x 32: a dark square, a blue bar at the top and a white "O".
  QIcon CrearIconoBandeja();
  // Shows the window at normal size, in front, with the focus.
  void MostrarVentana();

 public slots:
  void btnBuscarClick();
  void btnIniciarClick();
  void btnInstalarClick();
  void btnQuitarClick();
  void tmLogTimer();
  void sePuertoChange();
  void chkInicioChange();
  void chkBackupsChange();
  void btnCarpetaDatosClick();
  void chkMcpChange();
  void cbIdiomaChange();
  void miAbrirClick();
  void miServidorClick();
  void miSalirClick();
  void tiBandejaDblClick();

 signals:
  // The wait after installing or removing the service has ended.
  void EsperaServicioTerminada();

 protected:
  void closeEvent(QCloseEvent* evento) override;  // FormCloseQuery
  void changeEvent(QEvent* evento) override;      // FormWindowStateChange

 private:
  void CrearControles();
  void CrearServidorYSeguridad();
  void CrearMcpYPie();
  void CrearBandeja();
  void Conectar();
  void FormCreate(const std::string& primerArgumento);
  void ElegirBase(const QString& archivo);
  void Salir(bool cerrarVentana);
  bool ArchivoExiste(const std::string& ruta) const;

  // Service control: launching orvanservicio elevated and the waits that
  // follow.
  void EjecutarServicio(const std::string& argumentos);
  void EsperarInstalacion();
  void TerminarInstalacion();
  void TerminarQuitado();

  const TEntornoVentana entorno_;

  uint64_t UltimoQuitar_ = 0;  // first press of "Quitar servicio"; 0 when not armed
  std::unique_ptr<TConfiguracion> Config_;
  std::unique_ptr<TKardexServer> Servidor_;  // only between a start and the next stop
  std::unique_ptr<QIcon> IconoBandeja_;
  bool Saliendo_ = false;  // "Salir" chosen: the window may really close
  bool Cargando_ = false;  // the program itself is filling the controls
  bool IniciarOculto_ = false;
  bool ServicioAplica_ = false;  // the service is installed and shares our data folder

  bool terminando_ = false;       // the application is quitting
  QTimer* tmServicio_ = nullptr;  // paces the waits after install/uninstall
  int esperasInstalar_ = 0;       // sleeps made after "--install"
};
