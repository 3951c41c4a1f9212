// The Qt view of the main window: its controls, fonts and places, the
// captions and Qt's own texts in each language, and the wiring of every
// control to the core (start-up, the log view, the in-process server,
// closing and minimising).
#include "window/qt/principal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "bridge/server.h"
#include "foundation/direccion.h"
#include "foundation/log.h"
#include "foundation/textos.h"
#include "support/cliente_http.h"
#include "ventana_prueba.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

QString Q(const char* texto) { return QString::fromUtf8(texto); }

// Where a control sits in its parent's client area (under a group box's
// title).
QPoint Lugar(const QWidget* control) {
  QPoint origen;
  if (auto* grupo = qobject_cast<const QGroupBox*>(control->parentWidget())) {
    origen = grupo->contentsRect().topLeft();
  }
  return control->geometry().topLeft() - origen;
}

std::string Texto(const QWidget* control) {
  if (auto* l = qobject_cast<const QLabel*>(control)) return l->text().toStdString();
  if (auto* b = qobject_cast<const QAbstractButton*>(control)) return b->text().toStdString();
  if (auto* g = qobject_cast<const QGroupBox*>(control)) return g->title().toStdString();
  if (auto* e = qobject_cast<const QLineEdit*>(control)) return e->text().toStdString();
  return {};
}

bool Ping(uint16_t puerto) {
  try {
    return Post(puerto, "/proxy", R"({"action":"ping"})").cuerpo == R"({"success":"Pong"})";
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<std::string> LineasMemo(const QPlainTextEdit* memo) {
  std::vector<std::string> lineas;
  for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
    lineas.push_back(b.text().toStdString());
  }
  return lineas;
}

TEST_F(VentanaTest, ControlsMatchTheForm) {
  auto frm = Crear();
  const struct {
    const char* nombre;
    const char* clase;
    const char* padre;
    QRect lugar;
    bool tamanoFijo;  // auto-sized labels and check boxes may grow with their text
    const char* texto;
    int pixeles;
    bool negrita;
  } controles[] = {
      {"chkMcp",
       "QCheckBox",
       "gbMcp",
       {14, 4, 230, 21},
       false,
       "Servidor MCP (solo lectura) en /mcp",
       12,
       false},
      {"edTokenMcp", "QLineEdit", "gbMcp", {384, 0, 232, 25}, true, "", 13, false},
      {"gbServidor", "QGroupBox", "frmPrincipal", {16, 32, 632, 110}, true, " Servidor ", 13, true},
      {"gbMcp", "QGroupBox", "frmPrincipal", {16, 208, 632, 56}, true, " Servidor MCP ", 13, true},
      {"lblBD",
       "QLabel",
       "gbServidor",
       {16, 8, 127, 17},
       false,
       "Base de datos SQLite:",
       13,
       false},
      {"edBD", "QLineEdit", "gbServidor", {14, 25, 508, 25}, true, nullptr, 13, false},
      {"btnBuscar", "QPushButton", "gbServidor", {530, 24, 90, 25}, true, "Buscar...", 12, false},
      {"lblPuerto", "QLabel", "gbServidor", {14, 61, 75, 17}, false, "Puerto HTTP:", 13, false},
      {"lblTokenMcp", "QLabel", "gbMcp", {296, 4, 68, 17}, false, "Token MCP:", 13, false},
      {"sePuerto", "QSpinBox", "gbServidor", {100, 58, 84, 25}, true, nullptr, 13, false},
      {"btnIniciar", "QPushButton", "gbServidor", {208, 56, 96, 27}, true, "Iniciar", 12, false},
      {"lblEstado", "QLabel", "gbServidor", {320, 58, 295, 25}, true, "Detenido", 19, false},
      {"gbSeguridad",
       "QGroupBox",
       "frmPrincipal",
       {12, 152, 636, 50},
       true,
       " Seguridad ",
       13,
       true},
      {"lblPass",
       "QLabel",
       "gbSeguridad",
       {14, 4, 115, 17},
       false,
       "Contraseña remota:",
       13,
       false},
      {"edPass", "QLineEdit", "gbSeguridad", {200, 0, 420, 25}, true, nullptr, 13, false},
      {"lblIdioma", "QLabel", "frmPrincipal", {416, 12, 47, 17}, false, "Idioma:", 13, true},
      {"cbIdioma", "QComboBox", "frmPrincipal", {480, 8, 160, 23}, true, nullptr, 12, false},
      {"memoLog", "QPlainTextEdit", "frmPrincipal", {16, 272, 636, 128}, true, nullptr, 11, false},
      {"chkInicio",
       "QCheckBox",
       "frmPrincipal",
       {16, 408, 212, 19},
       false,
       "Arrancar al iniciar sesión (minimizado)",
       12,
       false},
      {"chkBackups",
       "QCheckBox",
       "frmPrincipal",
       {16, 10, 120, 19},
       false,
       "Crear Backups",
       12,
       false},
      {"btnCarpetaDatos",
       "QPushButton",
       "frmPrincipal",
       {146, 5, 180, 28},
       true,
       "Ver Carpeta Datos",
       12,
       false},
      {"btnInstalar",
       "QPushButton",
       "frmPrincipal",
       {496, 416, 150, 27},
       true,
       "Instalar servicio",
       12,
       false},
      {"btnQuitar",
       "QPushButton",
       "frmPrincipal",
       {320, 416, 150, 27},
       true,
       "Quitar servicio",
       12,
       false},
      {"lblUrl", "QLabel", "frmPrincipal", {16, 448, 632, 40}, true, "Servidor detenido", 20, true},
  };
  for (const auto& c : controles) {
    SCOPED_TRACE(c.nombre);
    auto* w = frm->findChild<QWidget*>(Q(c.nombre));
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), c.clase);
    EXPECT_EQ(w->parentWidget()->objectName(), Q(c.padre));
    EXPECT_EQ(Lugar(w), c.lugar.topLeft());
    EXPECT_EQ(w->height(), c.lugar.height());
    if (c.tamanoFijo) {
      EXPECT_EQ(w->width(), c.lugar.width());
    } else {
      EXPECT_GE(w->width(), c.lugar.width());
    }
    if (c.texto) EXPECT_EQ(Texto(w), c.texto);
    EXPECT_EQ(w->font().pixelSize(), c.pixeles);
    EXPECT_EQ(w->font().bold(), c.negrita);
  }
  EXPECT_EQ(frm->font().family(), "Segoe UI");
  EXPECT_EQ(frm->memoLog->font().family(), "Consolas");
  // Whatever stands in for Consolas here is monospaced, as Consolas is.
  EXPECT_TRUE(QFontInfo(frm->memoLog->font()).fixedPitch())
      << QFontInfo(frm->memoLog->font()).family().toStdString();
  // A form of fixed size: it neither grows nor maximises.
  EXPECT_EQ(frm->size(), QSize(664, 501));
  EXPECT_EQ(frm->minimumSize(), QSize(664, 501));
  EXPECT_EQ(frm->maximumSize(), QSize(664, 501));
  EXPECT_FALSE(frm->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(frm->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(frm->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(frm->windowTitle(), "OrvanServer - puente SQLite para KardexOrvan");

  // Settings of the controls beyond place and text.
  EXPECT_EQ(frm->sePuerto->minimum(), 1);
  EXPECT_EQ(frm->sePuerto->maximum(), 65535);
  EXPECT_EQ(frm->sePuerto->value(), 8080);
  EXPECT_EQ(frm->edPass->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(frm->memoLog->isReadOnly());
  EXPECT_EQ(frm->memoLog->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_FALSE(frm->cbIdioma->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(frm->lblEstado->alignment(), Qt::AlignCenter);
  EXPECT_EQ(frm->lblEstado->palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(frm->lblUrl->alignment(), Qt::AlignCenter);
  EXPECT_EQ(frm->lblUrl->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(frm->lblUrl->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(frm->tmLog->interval(), 500);
  EXPECT_TRUE(frm->tmLog->isActive());
  EXPECT_EQ(frm->dlgBD->windowTitle(), "Seleccione el archivo kardex.db");
  EXPECT_EQ(frm->dlgBD->nameFilters(),
            QStringList({"Bases SQLite (*.db *.sqlite *.sqlite3)", "Todos los archivos (*)"}));
  const QList<QAction*> menu = frm->pmBandeja->actions();
  ASSERT_EQ(menu.size(), 4);
  EXPECT_EQ(menu[0], frm->miAbrir);
  EXPECT_EQ(menu[1], frm->miServidor);
  EXPECT_TRUE(menu[2]->isSeparator());
  EXPECT_EQ(menu[2], frm->N1);
  EXPECT_EQ(menu[3], frm->miSalir);
  EXPECT_EQ(frm->pmBandeja->defaultAction(), frm->miAbrir);
  EXPECT_EQ(frm->miAbrir->text(), "Abrir ventana");
  EXPECT_EQ(frm->miServidor->text(), "Iniciar servidor");
  EXPECT_EQ(frm->miSalir->text(), "Salir");
  EXPECT_EQ(frm->tiBandeja->contextMenu(), frm->pmBandeja);
  EXPECT_EQ(frm->tiBandeja->toolTip(), "OrvanServer - Detenido");
  EXPECT_EQ(frm->cbIdioma->count(), 3);
  EXPECT_EQ(frm->cbIdioma->itemText(1), "Inglés");
}

TEST_F(VentanaTest, TrayIconIsDrawnAsDescribed) {
  const QImage icono = TfrmPrincipal::CrearIconoBandeja().pixmap(32, 32).toImage();
  ASSERT_EQ(icono.size(), QSize(32, 32));
  const struct {
    int x, y;
    QColor color;
  } puntos[] = {
      {0, 0, {48, 48, 48}},  {1, 1, {48, 48, 48}},  {2, 2, {0, 128, 192}},  {29, 7, {0, 128, 192}},
      {30, 7, {48, 48, 48}}, {29, 8, {48, 48, 48}}, {31, 31, {48, 48, 48}}, {4, 20, {48, 48, 48}},
  };
  for (const auto& p : puntos) {
    EXPECT_EQ(QColor(icono.pixel(p.x, p.y)), p.color) << p.x << "," << p.y;
  }
  int blancos = 0;  // the white letter under the bar
  for (int y = 8; y < 32; ++y) {
    for (int x = 8; x < 32; ++x) blancos += QColor(icono.pixel(x, y)).lightness() > 200;
  }
  EXPECT_GT(blancos, 20);
}

TEST_F(VentanaTest, FirstStartShowsWindowWithPresetPathAndWritesNoIni) {
  auto frm = Crear();
  EXPECT_FALSE(frm->Nucleo().IniciarOculto());
  EXPECT_EQ(frm->edBD->text().toStdString(), programa_ + "/kardex.db");
  EXPECT_FALSE(fs::exists(RutaIniPrueba()));
  EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);
  EXPECT_EQ(frm->lblEstado->text(), "Detenido");
  EXPECT_EQ(frm->lblEstado->palette().color(QPalette::WindowText), QColor(128, 128, 128));
  EXPECT_EQ(VecesEnLog("OrvanServer iniciado"), 1);
  EXPECT_FALSE(frm->Nucleo().ServicioAplica());
}

TEST_F(VentanaTest, StartHiddenOrShownByIniArgumentAndTray) {
  const struct {
    bool iniExiste;
    const char* argumento;
    bool bandeja;
    bool oculta;
  } casos[] = {
      {false, "", true, false},         {true, "", true, true},
      {true, "--ventana", true, false}, {true, "--VENTANA", true, false},
      {false, "--TRAY", true, true},    {true, "--otra", true, true},
      {true, "", false, false},         {false, "--tray", false, false},  // no tray: never hidden
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.argumento) + (c.iniExiste ? " ini" : " sin ini") +
                 (c.bandeja ? " bandeja" : " sin bandeja"));
    fs::remove(RutaIniPrueba());
    if (c.iniExiste) {
      fs::create_directories(datos_ + "/OrvanServer");
      std::ofstream(RutaIniPrueba()) << "[servidor]\nPuerto=9123\n";
    }
    bandeja_ = c.bandeja;
    auto frm = Crear(c.argumento);
    EXPECT_EQ(frm->Nucleo().IniciarOculto(), c.oculta);
    EXPECT_EQ(frm->sePuerto->value(), c.iniExiste ? 9123 : 8080);
  }
}

TEST_F(VentanaTest, LanguageSwitchTranslatesEveryControlAndIsKept) {
  auto frm = Crear();
  frm->cbIdioma->setCurrentIndex(1);
  emit frm->cbIdioma->activated(1);

  const struct {
    QWidget* control;
    const char* texto;
  } controles[] = {
      {frm->lblIdioma, "Language:"},
      {frm->gbServidor, " Server "},
      {frm->lblBD, "SQLite database:"},
      {frm->btnBuscar, "Browse..."},
      {frm->lblPuerto, "HTTP port:"},
      {frm->gbSeguridad, " Security "},
      {frm->gbMcp, " MCP server "},
      {frm->lblPass, "Remote password:"},
      {frm->chkMcp, "MCP server (read-only) at /mcp"},
      {frm->lblTokenMcp, "MCP token:"},
      {frm->chkInicio, "Start at login (minimized)"},
      {frm->chkBackups, "Create backups"},
      {frm->btnCarpetaDatos, "Open Data Folder"},
      {frm->btnInstalar, "Install service"},
      {frm->btnQuitar, "Remove service"},
      {frm->lblEstado, "Stopped"},
      {frm->btnIniciar, "Start"},
      {frm->lblUrl, "Server stopped"},
  };
  for (const auto& c : controles) EXPECT_EQ(Texto(c.control), c.texto) << c.texto;
  EXPECT_EQ(frm->windowTitle(), "OrvanServer - SQLite bridge for KardexOrvan");
  EXPECT_EQ(frm->miAbrir->text(), "Open window");
  EXPECT_EQ(frm->miServidor->text(), "Start server");
  EXPECT_EQ(frm->miSalir->text(), "Exit");
  EXPECT_EQ(frm->tiBandeja->toolTip(), "OrvanServer - Stopped");
  EXPECT_EQ(frm->cbIdioma->itemText(1), "Inglés");  // names are never translated
  EXPECT_EQ(VecesEnLog("Idioma: Inglés"), 1);
  EXPECT_NE(TextoIni().find("Idioma=en"), std::string::npos);

  // Known log phrases now come in English.
  frm->chkMcp->click();
  EXPECT_EQ(VecesEnLog("MCP enabled at /mcp (read-only)"), 1);

  // The next start comes up in English.
  frm.reset();
  FijarIdioma(0);
  frm = Crear();
  EXPECT_EQ(frm->cbIdioma->currentIndex(), 1);
  EXPECT_EQ(frm->lblPass->text(), "Remote password:");
  frm->cbIdioma->setCurrentIndex(2);
  emit frm->cbIdioma->activated(2);
  EXPECT_EQ(frm->lblPass->text(), "Senha remota:");
  EXPECT_EQ(VecesEnLog("Idioma: Português"), 1);
}

TEST_F(VentanaTest, LogViewShowsTheCoresLinesNewestInView) {
  auto frm = Crear();
  EscribirLog("primera\r\n\r\nsegunda");
  for (int i = 0; i < 150; ++i) EscribirLog("línea " + std::to_string(i));
  frm->Nucleo().tmLogTimer();
  const auto lineas = LineasMemo(frm->memoLog);
  ASSERT_EQ(lineas.size(), 100u);
  EXPECT_NE(lineas.front().find("] línea 50"), std::string::npos) << lineas.front();
  EXPECT_NE(lineas.back().find("] línea 149"), std::string::npos) << lineas.back();
  EXPECT_EQ(lineas, std::vector<std::string>(frm->Nucleo().LineasLog().begin(),
                                             frm->Nucleo().LineasLog().end()));
  EXPECT_TRUE(frm->memoLog->textCursor().atEnd());

  // The timer itself drains the log while the event loop runs.
  EscribirLog("por el temporizador");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return frm->memoLog->toPlainText().endsWith("por el temporizador"); }, 3000));
}

TEST_F(VentanaTest, StartAndStopTheInProcessServer) {
  auto frm = Crear();
  const uint16_t puerto = PuertoEfimero();
  frm->edBD->setText(QString::fromStdString(" " + CrearBase() + " "));
  frm->sePuerto->setValue(puerto);
  // The port preview while no server runs.
  EXPECT_EQ(frm->lblUrl->text().toStdString(), frm->Nucleo().TextoUrlClientes(puerto));

  frm->btnIniciar->click();
  ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
  ASSERT_TRUE(frm->Nucleo().Servidor()->Activo());
  EXPECT_TRUE(Ping(puerto));
  const std::string textoPuerto = std::to_string(puerto);
  EXPECT_EQ(frm->lblEstado->text().toStdString(), "Activo - " + textoPuerto);
  EXPECT_EQ(frm->lblEstado->palette().color(QPalette::WindowText), QColor(0, 128, 0));
  EXPECT_EQ(frm->btnIniciar->text(), "Detener");
  EXPECT_EQ(frm->miServidor->text(), "Detener servidor");
  const std::string ip = DireccionLocal();
  const std::string url =
      ip != "127.0.0.1" ? "En los clientes:  http://" + ip + ":" + textoPuerto + "/proxy"
                        : "Sin red detectada:  http://IP-de-este-PC:" + textoPuerto + "/proxy";
  EXPECT_EQ(frm->lblUrl->text().toStdString(), url);
  EXPECT_EQ(frm->tiBandeja->toolTip().toStdString(),
            "OrvanServer - http://" + ip + ":" + textoPuerto + "/proxy");
  // The path is saved trimmed, the port with it.
  EXPECT_NE(TextoIni().find("BaseDatos=" + CrearBase() + "\n"), std::string::npos);
  EXPECT_NE(TextoIni().find("Puerto=" + textoPuerto), std::string::npos);

  frm->miServidor->trigger();  // the tray item does what the button does
  EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);
  EXPECT_FALSE(Ping(puerto));
  EXPECT_EQ(frm->lblEstado->text(), "Detenido");
  EXPECT_EQ(frm->btnIniciar->text(), "Iniciar");
  EXPECT_EQ(frm->lblUrl->text(), "Servidor detenido");
  EXPECT_EQ(VecesEnLog("Servidor detenido"), 1);
}

TEST_F(VentanaTest, BrowsePicksTheDatabaseAndStartsServing) {
  auto frm = Crear();
  frm->sePuerto->setValue(PuertoEfimero());
  const QString base = QString::fromStdString(CrearBase());
  QStringList preseleccion;
  frm->dlgBD->setOption(QFileDialog::DontUseNativeDialog);
  QTimer::singleShot(0, frm.get(), [&] {
    preseleccion = frm->dlgBD->selectedFiles();
    frm->dlgBD->selectFile(base);
    QMetaObject::invokeMethod(frm->dlgBD, "accept");
  });
  frm->btnBuscar->click();
  EXPECT_EQ(preseleccion, QStringList(QString::fromStdString(programa_ + "/kardex.db")));
  EXPECT_EQ(frm->edBD->text(), base);
  EXPECT_NE(TextoIni().find("BaseDatos=" + base.toStdString() + "\n"), std::string::npos);
  ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
  EXPECT_TRUE(frm->Nucleo().Servidor()->Activo());
}

TEST_F(VentanaTest, StartWithoutADatabaseLogsWhy) {
  const std::string falta = dir_.file("no-esta.db");
  const struct {
    std::string ruta;
    std::string linea;
  } casos[] = {
      {"   ", "Seleccione el archivo de base de datos antes de iniciar."},
      {falta, "No se encontró la base de datos: " + falta},
  };
  auto frm = Crear();
  for (const auto& c : casos) {
    frm->edBD->setText(QString::fromStdString(c.ruta));
    frm->Nucleo().btnIniciarClick();
    EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);
    EXPECT_EQ(frm->lblEstado->text(), "Detenido");
    EXPECT_EQ(VecesEnLog(c.linea), 1) << c.linea;
  }
}

TEST_F(VentanaTest, SavedSettingsReachTheRunningServer) {
  auto frm = Crear();
  const uint16_t puerto = PuertoEfimero();
  frm->edBD->setText(QString::fromStdString(CrearBase()));
  frm->sePuerto->setValue(puerto);
  frm->Nucleo().btnIniciarClick();
  ASSERT_TRUE(frm->Nucleo().Servidor() && frm->Nucleo().Servidor()->Activo());
  auto passValida = [&](const std::string& pass) {
    return Post(puerto, "/proxy", R"({"action":"validepass","pass":")" + pass + R"("})").status ==
           200;
  };
  EXPECT_TRUE(passValida("mi_clave_de_prueba"));

  // Changing a setting saves the ini; the server re-reads it by itself.
  frm->edPass->setText("nueva clave");
  frm->chkBackups->click();
  EXPECT_NE(TextoIni().find("Pass=nueva clave\n"), std::string::npos);
  EXPECT_NE(TextoIni().find("BackupsActivo=0"), std::string::npos);
  EXPECT_EQ(VecesEnLog("Respaldos desactivados desde la ventana."), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return passValida("nueva clave"); }, 5000));
  EXPECT_FALSE(passValida("mi_clave_de_prueba"));

  frm->edTokenMcp->setText("  tok-123 ");
  frm->chkMcp->click();
  EXPECT_TRUE(frm->edTokenMcp->isEnabled());
  EXPECT_NE(TextoIni().find("Token=tok-123\n"), std::string::npos);
  EXPECT_NE(TextoIni().find("[mcp]\nActivo=1"), std::string::npos);
  EXPECT_EQ(VecesEnLog("MCP activado en /mcp (solo lectura)"), 1);

  // A later start serves by itself: AutoIniciar is on and the file exists.
  frm.reset();
  frm = Crear();
  ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
  EXPECT_TRUE(frm->Nucleo().Servidor()->Activo());
  EXPECT_TRUE(frm->Nucleo().IniciarOculto());
  EXPECT_TRUE(passValida("nueva clave"));
  EXPECT_EQ(frm->edTokenMcp->text(), "tok-123");
  EXPECT_FALSE(frm->chkBackups->isChecked());
}

TEST_F(VentanaTest, CloseAndMinimiseHideIntoTheTrayOrQuitWithoutOne) {
  for (bool bandeja : {true, false}) {
    SCOPED_TRACE(bandeja ? "bandeja" : "sin bandeja");
    bandeja_ = bandeja;
    respuesta_ = true;
    preguntas_.clear();
    fs::remove(RutaIniPrueba());
    auto frm = Crear("--ventana");
    frm->edBD->setText(QString::fromStdString(CrearBase()));
    frm->sePuerto->setValue(PuertoEfimero());
    frm->Nucleo().btnIniciarClick();
    ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
    frm->show();

    frm->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm->isVisible() != bandeja; }, 2000));
    QTest::qWait(50);  // nothing else follows the minimising
    EXPECT_EQ(frm->isVisible(), !bandeja);
    frm->MostrarVentana();
    EXPECT_TRUE(frm->isVisible());
    EXPECT_FALSE(frm->isMinimized());

    frm->edPass->setText("al cerrar");
    EXPECT_EQ(frm->close(), !bandeja);
    EXPECT_FALSE(frm->isVisible());
    EXPECT_NE(TextoIni().find("Pass=al cerrar"), std::string::npos);  // saved either way
    // With a tray the server keeps running; without one closing is "Salir",
    // asked first since clients are being served.
    EXPECT_EQ(frm->Nucleo().Servidor() != nullptr, bandeja);
    EXPECT_EQ(preguntas_.size(), bandeja ? 0u : 1u);
    frm->miAbrir->trigger();
    EXPECT_TRUE(frm->isVisible());
    frm->miSalir->trigger();
    EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);
    EXPECT_FALSE(frm->isVisible());
    EXPECT_FALSE(frm->tiBandeja->isVisible());
  }
}

// Without a tray, the title-bar close of a serving window asks first, in
// the window's language; "no" keeps the window and the server.
TEST_F(VentanaTest, ClosingWithoutATrayAsksBeforeStoppingTheServer) {
  bandeja_ = false;
  auto frm = Crear("--ventana");
  frm->show();
  // Not serving: closing quits at once.
  EXPECT_TRUE(frm->close());
  EXPECT_TRUE(preguntas_.empty());

  frm = Crear("--ventana");
  frm->edBD->setText(QString::fromStdString(CrearBase()));
  frm->sePuerto->setValue(PuertoEfimero());
  frm->btnIniciar->click();
  ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
  frm->show();
  const struct {
    int idioma;
    const char* pregunta;
  } idiomas[] = {
      {0, "El servidor está en marcha y atiende a los clientes. ¿Detenerlo y salir?"},
      {1, "The server is running and serving the clients. Stop it and exit?"},
      {2, "O servidor está em execução e atende os clientes. Pará-lo e sair?"},
  };
  respuesta_ = false;
  for (const auto& c : idiomas) {
    frm->cbIdioma->setCurrentIndex(c.idioma);
    emit frm->cbIdioma->activated(c.idioma);
    preguntas_.clear();
    EXPECT_FALSE(frm->close());
    ASSERT_EQ(preguntas_.size(), 1u);
    EXPECT_EQ(preguntas_[0], c.pregunta);
    EXPECT_TRUE(frm->isVisible());
    ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
    EXPECT_TRUE(frm->Nucleo().Servidor()->Activo());
  }
  respuesta_ = true;
  EXPECT_TRUE(frm->close());
  EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);
  EXPECT_FALSE(frm->isVisible());
}

// The question itself is a QMessageBox with Qt's own buttons in the
// window's language; "No" is the default.
TEST_F(VentanaTest, TheQuestionIsAMessageBoxInTheLanguageShown) {
  TCosturasVentana costuras;
  costuras.bandejaDisponible = [] { return false; };
  const struct {
    int idioma;
    const char* si;
    const char* no;
  } idiomas[] = {{0, "Sí", "No"}, {1, "Yes", "No"}, {2, "Sim", "Não"}};
  for (const auto& c : idiomas) {
    SCOPED_TRACE(c.idioma);
    FijarIdioma(c.idioma);
    fs::create_directories(datos_ + "/OrvanServer");
    std::ofstream(RutaIniPrueba(), std::ios::trunc)
        << "[ui]\nIdioma=" << CodigoIdioma(c.idioma) << "\n";
    TfrmPrincipal frm("--ventana", Escritorio(), costuras);
    QString texto, si, no;
    bool noPorDefecto = false;
    QTimer::singleShot(0, &frm, [&] {
      auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(caja, nullptr);
      texto = caja->text();
      si = caja->button(QMessageBox::Yes)->text().remove(QLatin1Char('&'));
      no = caja->button(QMessageBox::No)->text().remove(QLatin1Char('&'));
      noPorDefecto = caja->defaultButton() == caja->button(QMessageBox::No);
      caja->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(frm.Confirmar(
        Traducir("El servidor está en marcha y atiende a los clientes. ¿Detenerlo y salir?")));
    EXPECT_EQ(texto.toStdString(),
              Traducir("El servidor está en marcha y atiende a los clientes. ¿Detenerlo y salir?"));
    EXPECT_EQ(si, QString::fromUtf8(c.si));
    EXPECT_EQ(no, QString::fromUtf8(c.no));
    EXPECT_TRUE(noPorDefecto);
  }
}

TEST_F(VentanaTest, DataFolderButtonOpensAndLogsIt) {
  auto frm = Crear();
  const std::string carpeta = datos_ + "/OrvanServer";
  for (bool funciona : {true, false}) {
    abrirFunciona_ = funciona;
    frm->btnCarpetaDatos->click();
    EXPECT_EQ(carpetasAbiertas_.back(), carpeta);
  }
  EXPECT_EQ(VecesEnLog("No se pudo abrir la carpeta: " + carpeta), 1);
  EXPECT_EQ(VecesEnLog("Carpeta de datos: " + carpeta), 2);
  EXPECT_EQ(VecesEnLog("Respaldos en: " + carpeta + "/backs"), 2);
}

// The file dialog's own buttons and labels follow the window's language.
TEST_F(VentanaTest, QtsOwnTextsFollowTheLanguage) {
  auto frm = Crear();
  frm->dlgBD->setOption(QFileDialog::DontUseNativeDialog);
  auto textoCancelar = [&] {
    auto* botones = frm->dlgBD->findChild<QDialogButtonBox*>();
    return botones ? botones->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'))
                   : QString();
  };
  auto textoTipo = [&] {
    auto* etiqueta = frm->dlgBD->findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
    return etiqueta ? etiqueta->text() : QString();
  };
  const struct {
    int idioma;
    const char* cancelar;
    const char* tipo;
  } idiomas[] = {
      {1, "Cancel", "Files of type:"},
      {0, "Cancelar", "Ficheros de tipo:"},
      {2, "Cancelar", "Arquivos do tipo:"},
      {1, "Cancel", "Files of type:"},
  };
  for (const auto& c : idiomas) {
    SCOPED_TRACE(c.idioma);
    frm->cbIdioma->setCurrentIndex(c.idioma);
    emit frm->cbIdioma->activated(c.idioma);
    // Qt delivers the change of language through its event queue.
    EXPECT_TRUE(QTest::qWaitFor([&] { return textoTipo() == QString::fromUtf8(c.tipo); }, 2000))
        << textoTipo().toStdString();
    EXPECT_EQ(textoCancelar(), QString::fromUtf8(c.cancelar));
  }
}

// Captions that grow with their text (the longer English and Portuguese
// ones) never run into their neighbours, and none is cut.
TEST_F(VentanaTest, GrownCaptionsKeepClearOfTheirNeighbours) {
  auto frm = Crear();
  const QList<QWidget*> creciendo = {frm->lblBD,      frm->lblPuerto,   frm->lblPass,
                                     frm->chkMcp,     frm->lblTokenMcp, frm->chkInicio,
                                     frm->chkBackups, frm->lblIdioma};
  for (int idioma : {0, 1, 2}) {
    frm->cbIdioma->setCurrentIndex(idioma);
    emit frm->cbIdioma->activated(idioma);
    for (QWidget* w : creciendo) {
      SCOPED_TRACE(std::to_string(idioma) + " " + w->objectName().toStdString());
      EXPECT_GE(w->width(), w->sizeHint().width());
      for (QObject* otro : w->parentWidget()->children()) {
        auto* vecino = qobject_cast<QWidget*>(otro);
        if (!vecino || vecino == w || vecino->isWindow()) continue;
        EXPECT_FALSE(w->geometry().intersects(vecino->geometry()))
            << vecino->objectName().toStdString();
      }
    }
    EXPECT_LT(frm->lblIdioma->geometry().right(), frm->cbIdioma->x());
  }
  // "Language:" is wider than the place "Idioma:" had: it grows leftwards.
  frm->cbIdioma->setCurrentIndex(1);
  emit frm->cbIdioma->activated(1);
  EXPECT_EQ(frm->lblIdioma->text(), "Language:");
  EXPECT_LE(frm->lblIdioma->geometry().right(), 476);
}

// The password and the MCP token show only in their edit boxes (the
// password as stars): never in the log, the log view, a caption, the tray
// or the title.
TEST_F(VentanaTest, SecretsStayInTheirBoxes) {
  const std::string pass = "clave-secreta-7781";
  const std::string token = "token-secreto-5524";
  auto frm = Crear("--ventana");
  frm->edBD->setText(QString::fromStdString(CrearBase()));
  frm->sePuerto->setValue(PuertoEfimero());
  frm->edPass->setText(QString::fromStdString(pass));
  frm->edTokenMcp->setText(QString::fromStdString(token));
  frm->chkMcp->click();
  frm->btnIniciar->click();
  ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
  frm->chkBackups->click();
  frm->cbIdioma->setCurrentIndex(1);
  emit frm->cbIdioma->activated(1);
  frm->btnIniciar->click();
  frm->Nucleo().tmLogTimer();
  ASSERT_NE(TextoIni().find("Pass=" + pass), std::string::npos);  // saved, as it must be

  EXPECT_EQ(frm->edPass->displayText(), QString(static_cast<qsizetype>(pass.size()), '*'));
  std::vector<std::string> visibles = {TextoLog(), frm->memoLog->toPlainText().toStdString(),
                                       frm->windowTitle().toStdString(),
                                       frm->tiBandeja->toolTip().toStdString()};
  for (QLabel* etiqueta : frm->findChildren<QLabel*>()) {
    visibles.push_back(etiqueta->text().toStdString());
  }
  for (QAbstractButton* boton : frm->findChildren<QAbstractButton*>()) {
    visibles.push_back(boton->text().toStdString());
  }
  for (QAction* accion : frm->pmBandeja->actions())
    visibles.push_back(accion->text().toStdString());
  for (const std::string& texto : visibles) {
    EXPECT_EQ(texto.find(pass), std::string::npos) << texto;
    EXPECT_EQ(texto.find(token), std::string::npos) << texto;
  }
}

}  // namespace

}  // namespace orvan
