// TfrmPrincipal: the Qt view of OrvanServer's single window (Linux).
//
// A thin view over TNucleoVentana (window/nucleo.h), which makes every
// decision: this class builds the controls, forwards each Qt signal to the
// core handler of the same name, and shows what the core hands it through
// TVista. It owns the core and the desktop (TEscritorio, the Linux half
// unless a test gives another); the core borrows both.
//
// Toolkit work that stays here: the file dialog (the core gets the chosen
// file), the yes/no question (a QMessageBox), the one-shot timer the core
// asks for, fonts and places, and Qt's own translations (the file dialog's
// and message boxes' buttons) for the language the core shows.
//
// Seams for tests (TCosturasVentana): whether the desktop has a tray, and
// the answer to a question.
//
// Thread rule: UI thread only. Nothing escapes a slot: what a handler throws
// is logged.
#pragma once

#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "window/nucleo.h"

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
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;
class QTranslator;

namespace orvan {

struct TCosturasVentana {
  // Does the desktop have a tray? Empty: Qt's answer.
  std::function<bool()> bandejaDisponible;
  // The answer to a yes/no question. Empty: a QMessageBox asks the user.
  std::function<bool(const std::string&)> confirmar;
};

class TfrmPrincipal : public QWidget, public TVista {
  Q_OBJECT

 public:
  // Builds the controls and runs the core's start-up (FormCreate).
  // `primerArgumento` is the first command-line argument ("" when none);
  // whether to show the window afterwards is Nucleo().IniciarOculto().
  // `escritorio` null means this system's real desktop.
  explicit TfrmPrincipal(const std::string& primerArgumento,
                         std::unique_ptr<TEscritorio> escritorio = nullptr,
                         TCosturasVentana costuras = {}, QWidget* parent = nullptr);
  ~TfrmPrincipal() override;  // FormDestroy (the core stops the server)

  TNucleoVentana& Nucleo() { return *nucleo_; }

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

  // 32 x 32: a dark square, a blue bar at the top and a white "O".
  static QIcon CrearIconoBandeja();

  // TVista.
  TValoresForm LeerForm() const override;
  void EscribirForm(const TValoresForm& valores) override;
  void MostrarEstado(const TEstadoVista& estado) override;
  void MostrarTextos(const TTextosVista& textos) override;
  void MostrarUrl(const std::string& texto) override;
  void MarcarInicio(bool marcado) override;
  void HabilitarToken(bool habilitado) override;
  void MostrarLog(const std::deque<std::string>& lineas) override;
  void MostrarBandeja(bool visible) override;
  bool BandejaDisponible() const override;
  void MostrarVentana() override;
  void OcultarVentana() override;
  bool Confirmar(const std::string& pregunta) override;
  void Programar(int ms) override;
  void Terminar() override;

 public slots:
  // A later start asked for the window, or for the program to end
  // (TInstanciaUnica).
  void MostrarPedido();
  void SalirPedido();

 protected:
  void closeEvent(QCloseEvent* evento) override;  // FormCloseQuery
  void changeEvent(QEvent* evento) override;      // FormWindowStateChange

 private:
  void CrearControles();
  void CrearServidorYSeguridad();
  void CrearMcpYPie();
  void CrearBandeja();
  void Conectar();
  void btnBuscarClick();
  void ColocarIdioma();
  void CargarTraduccionQt(int idioma);

  std::unique_ptr<TEscritorio> escritorio_;
  const TCosturasVentana costuras_;
  std::unique_ptr<TNucleoVentana> nucleo_;  // borrows this view and escritorio_

  std::unique_ptr<QTranslator> traduccionQt_;  // installed in the application
  int idiomaQt_ = -1;                          // language of traduccionQt_
  bool terminando_ = false;                    // the application is quitting
  bool enCierre_ = false;                      // inside closeEvent
  bool terminadoEnCierre_ = false;             // ... and the core ended the program there
};

}  // namespace orvan
