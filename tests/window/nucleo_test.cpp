// The window core without any GUI: a fake view records what it is shown, the
// shared fake desktop (escritorio_falso.h) stands in for the service
// manager, the start-up entry and the shell. The data folder is a temporary
// ProgramData; servers run on ephemeral loopback ports.
#include "window/nucleo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "bridge/server.h"
#include "escritorio_falso.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "support/cliente_http.h"

namespace orvan {

namespace {

class TVistaFalsa : public TVista {
 public:
  TValoresForm LeerForm() const override { return form; }
  void EscribirForm(const TValoresForm& valores) override { form = valores; }
  void MostrarEstado(const TEstadoVista& e) override { estado = e; }
  void MostrarTextos(const TTextosVista& t) override { textos = t; }
  void MostrarUrl(const std::string& texto) override { estado.url = texto; }
  void MarcarInicio(bool marcado) override { inicioMarcado = marcado; }
  void HabilitarToken(bool habilitado) override { tokenHabilitado = habilitado; }
  void MostrarLog(const std::deque<std::string>& l) override { lineas = l; }
  void MostrarBandeja(bool visible) override { bandejaVisible = visible; }
  bool BandejaDisponible() const override { return hayBandeja; }
  void MostrarVentana() override { visible = true; }
  void OcultarVentana() override { visible = false; }
  bool Confirmar(const std::string& pregunta) override {
    preguntas.push_back(pregunta);
    return respuesta;
  }
  void Programar(int ms) override { programado = ms; }
  void Terminar() override { terminado = true; }

  TValoresForm form;
  TEstadoVista estado;
  TTextosVista textos;
  std::deque<std::string> lineas;
  bool inicioMarcado = false, tokenHabilitado = false, bandejaVisible = false;
  bool hayBandeja = true, visible = false, respuesta = false, terminado = false;
  std::vector<std::string> preguntas;
  std::optional<int> programado;  // the pending one-shot timer
};

class NucleoTest : public EntornoVentanaTest {
 protected:
  NucleoTest() : EntornoVentanaTest("orvan-nucleo") {}
  ~NucleoTest() override { nucleo_.reset(); }

  TNucleoVentana& Crear(const std::string& argumento = "") {
    nucleo_ = std::make_unique<TNucleoVentana>(vista_, escritorio_);
    nucleo_->FormCreate(argumento);
    return *nucleo_;
  }
  // Everything logged since the last call, as the log view got it.
  std::string Log() {
    nucleo_->tmLogTimer();
    std::string texto;
    for (const auto& linea : vista_.lineas) texto += linea + "\n";
    return texto;
  }
  void CrearServicioFalso() { std::ofstream(plataforma::Ruta(escritorio_.RutaServicio())) << "x"; }
  // Runs the pending one-shot timers until none is left (bounded).
  void AgotarEsperas() {
    for (int i = 0; i < 100 && vista_.programado; ++i) {
      vista_.programado.reset();
      nucleo_->Espera();
    }
  }

  TVistaFalsa vista_;
  std::unique_ptr<TNucleoVentana> nucleo_;
};

TEST_F(NucleoTest, FirstStartShowsWindowPresetsDatabaseAndStartsWhenItExists) {
  auto& nucleo = Crear();
  EXPECT_FALSE(nucleo.IniciarOculto());
  EXPECT_EQ(vista_.form.baseDatos, plataforma::ConSeparador(escritorio_.programa) + "kardex.db");
  EXPECT_EQ(nucleo.Servidor(), nullptr);  // no such file there
  EXPECT_TRUE(vista_.bandejaVisible);
  EXPECT_NE(Log().find("OrvanServer iniciado"), std::string::npos);
  EXPECT_EQ(vista_.estado.estado, "Detenido");
  EXPECT_EQ(vista_.estado.colorEstado, (TColor{128, 128, 128}));
  EXPECT_EQ(vista_.estado.textoIniciar, "Iniciar");
  EXPECT_TRUE(vista_.estado.iniciarHabilitado);
}

TEST_F(NucleoTest, WhetherTheWindowStartsHidden) {
  struct Caso {
    bool iniExiste;
    const char* argumento;
    bool bandeja;
    bool oculto;
  };
  const Caso casos[] = {
      {false, "", true, false},         {true, "", true, true},
      {true, "--ventana", true, false}, {false, "--TRAY", true, true},
      {true, "--Ventana", true, false}, {true, "", false, false},
      {false, "--tray", false, false},
  };
  for (const Caso& caso : casos) {
    std::error_code ec;
    std::filesystem::remove(plataforma::Ruta(dir_.file("OrvanServer/orvanserver.ini")), ec);
    if (caso.iniExiste) EscribirIni("[servidor]\nAutoIniciar=0\n");
    vista_.hayBandeja = caso.bandeja;
    EXPECT_EQ(Crear(caso.argumento).IniciarOculto(), caso.oculto)
        << caso.iniExiste << " '" << caso.argumento << "' " << caso.bandeja;
  }
}

TEST_F(NucleoTest, StartServesProxyAndStopFreesThePort) {
  const uint16_t puerto = PuertoEfimero();
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  vista_.form.baseDatos = CrearBase();
  vista_.form.puerto = puerto;
  nucleo.btnIniciarClick();
  ASSERT_NE(nucleo.Servidor(), nullptr);
  EXPECT_EQ(vista_.estado.estado, "Activo - " + std::to_string(puerto));
  EXPECT_EQ(vista_.estado.colorEstado, (TColor{0, 128, 0}));
  EXPECT_EQ(vista_.estado.textoIniciar, "Detener");
  EXPECT_EQ(vista_.estado.itemServidor, "Detener servidor");
  EXPECT_NE(vista_.estado.url.find(":" + std::to_string(puerto) + "/proxy"), std::string::npos);
  EXPECT_EQ(Post(puerto, "/proxy", R"({"action":"ping"})").status, 200);

  nucleo.miServidorClick();  // the tray item does what the button does
  EXPECT_EQ(nucleo.Servidor(), nullptr);
  EXPECT_EQ(vista_.estado.estado, "Detenido");
  EXPECT_TRUE(plataforma::ProbarPuerto(puerto));
}

TEST_F(NucleoTest, StartWithoutDatabaseLogsWhyAndStaysStopped) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  vista_.form.baseDatos = "   ";
  nucleo.btnIniciarClick();
  EXPECT_NE(Log().find("Seleccione el archivo de base de datos antes de iniciar."),
            std::string::npos);
  vista_.form.baseDatos = dir_.file("no-hay.db");
  nucleo.btnIniciarClick();
  EXPECT_NE(Log().find("No se encontró la base de datos: " + dir_.file("no-hay.db")),
            std::string::npos);
  EXPECT_EQ(nucleo.Servidor(), nullptr);
}

TEST_F(NucleoTest, SavingKeepsThePasswordAsTypedAndNeverLogsIt) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  vista_.form.pass = "  clave secreta  ";
  vista_.form.tokenMcp = "  token-mcp-secreto  ";
  vista_.form.mcp = true;
  nucleo.chkMcpChange(true);
  EXPECT_TRUE(vista_.tokenHabilitado);
  TConfiguracion leida(RutaIni());
  leida.Cargar();
  EXPECT_EQ(leida.Pass, "  clave secreta  ");
  EXPECT_EQ(leida.McpToken, "token-mcp-secreto");
  const std::string log = Log();
  EXPECT_NE(log.find("MCP activado en /mcp (solo lectura)"), std::string::npos);
  EXPECT_EQ(log.find("clave secreta"), std::string::npos);
  EXPECT_EQ(log.find("token-mcp-secreto"), std::string::npos);
  nucleo.chkMcpChange(false);
  EXPECT_FALSE(vista_.tokenHabilitado);
}

TEST_F(NucleoTest, LanguageChangesTextsStatusAndTheSavedCode) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  EXPECT_EQ(vista_.textos.gbServidor, " Servidor ");
  EXPECT_EQ(vista_.textos.chkInicio, "Arrancar con Windows (minimizado)");
  nucleo.cbIdiomaChange(1);
  EXPECT_EQ(vista_.textos.idioma, 1);
  EXPECT_EQ(vista_.textos.titulo, "OrvanServer - SQLite bridge for KardexOrvan");
  EXPECT_EQ(vista_.textos.lblPass, "Remote password:");
  EXPECT_EQ(vista_.textos.chkInicio, "Start with Windows (minimized)");
  EXPECT_EQ(vista_.estado.estado, "Stopped");
  EXPECT_NE(Log().find("Idioma: Inglés"), std::string::npos);
  TConfiguracion leida(RutaIni());
  leida.Cargar();
  EXPECT_EQ(leida.Idioma, "en");
  nucleo.cbIdiomaChange(2);
  EXPECT_EQ(vista_.textos.gbSeguridad, " Segurança ");
  nucleo.cbIdiomaChange(-1);  // nothing selected: nothing happens
  EXPECT_EQ(vista_.textos.idioma, 2);
}

TEST_F(NucleoTest, PortPreviewOnlyWhileNoServerRuns) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  nucleo.sePuertoChange(9123);
  EXPECT_NE(vista_.estado.url.find(":9123/proxy"), std::string::npos);
  nucleo.sePuertoChange(0);
  EXPECT_NE(vista_.estado.url.find(":9123/proxy"), std::string::npos);
}

TEST_F(NucleoTest, LogViewKeepsTheLastHundredNonEmptyLines) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  nucleo.tmLogTimer();
  for (int i = 0; i < 130; ++i) EscribirLog("linea " + std::to_string(i));
  nucleo.tmLogTimer();
  ASSERT_EQ(vista_.lineas.size(), 100u);
  EXPECT_NE(vista_.lineas.front().find("linea 30"), std::string::npos);
  EXPECT_NE(vista_.lineas.back().find("linea 129"), std::string::npos);
  for (const auto& linea : vista_.lineas) EXPECT_FALSE(linea.empty());
}

TEST_F(NucleoTest, StartAtLoginCheckBox) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  nucleo.chkInicioChange(true);
  EXPECT_TRUE(escritorio_.enInicio);
  EXPECT_NE(Log().find("Arranque con Windows activado"), std::string::npos);
  escritorio_.errorInicio = "Acceso denegado.";
  nucleo.chkInicioChange(false);
  EXPECT_NE(Log().find("No se pudo cambiar el arranque con Windows: Acceso denegado."),
            std::string::npos);
}

TEST_F(NucleoTest, RunningServiceOwnsThePortAndTakesOverStartAtLogin) {
  escritorio_.instalado = escritorio_.enMarcha = escritorio_.enInicio = true;
  CrearBase();
  auto& nucleo = Crear();
  EXPECT_TRUE(nucleo.ServicioAplica());
  EXPECT_EQ(nucleo.Servidor(), nullptr);
  EXPECT_FALSE(escritorio_.enInicio);
  EXPECT_FALSE(vista_.inicioMarcado);
  const std::string log = Log();
  EXPECT_NE(log.find("El arranque automático lo hace el servicio de Windows."), std::string::npos);
  EXPECT_NE(log.find("El puerto lo atiende el servicio de Windows (OrvanServer)."),
            std::string::npos);
  EXPECT_EQ(vista_.estado.estado, "Servicio activo - 8080");
  EXPECT_FALSE(vista_.estado.iniciarHabilitado);
  EXPECT_EQ(vista_.estado.itemServidor, "Detener servicio");
  nucleo.miServidorClick();  // only refreshes
  EXPECT_EQ(nucleo.Servidor(), nullptr);
}

TEST_F(NucleoTest, PortableSettingsIgnoreTheService) {
  escritorio_.instalado = escritorio_.enMarcha = true;
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  // The ini in use lies beside the window program: a portable window.
  escritorio_.programa = dir_.file("OrvanServer");
  auto& nucleo = Crear();
  EXPECT_FALSE(nucleo.ServicioAplica());
  EXPECT_TRUE(vista_.estado.iniciarHabilitado);
  EXPECT_EQ(Log().find("El puerto lo atiende"), std::string::npos);

  escritorio_.programa = dir_.file("programa");
  EXPECT_TRUE(Crear().ServicioAplica());
}

TEST_F(NucleoTest, InstallWaitsWithoutBlockingAndIgnoresPressesMeanwhile) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  CrearServicioFalso();
  const uint16_t puerto = PuertoEfimero();
  auto& nucleo = Crear();
  vista_.form.baseDatos = CrearBase();
  vista_.form.puerto = puerto;
  nucleo.btnIniciarClick();
  ASSERT_NE(nucleo.Servidor(), nullptr);

  escritorio_.alLanzar = [this](const std::string&) { escritorio_.instalado = true; };
  escritorio_.arrancaTrasConsultas = escritorio_.consultasEnMarcha + 3;
  nucleo.btnInstalarClick();
  EXPECT_EQ(escritorio_.lanzamientos, std::vector<std::string>{"--install"});
  EXPECT_EQ(nucleo.Servidor(), nullptr);  // the service needs the port
  EXPECT_TRUE(nucleo.Esperando());
  EXPECT_TRUE(vista_.estado.esperando);
  EXPECT_EQ(vista_.programado, 500);

  nucleo.btnInstalarClick();  // ignored during the wait
  nucleo.btnIniciarClick();
  nucleo.miSalirClick();
  EXPECT_EQ(escritorio_.lanzamientos.size(), 1u);
  EXPECT_EQ(nucleo.Servidor(), nullptr);
  EXPECT_FALSE(vista_.terminado);

  AgotarEsperas();
  EXPECT_FALSE(nucleo.Esperando());
  EXPECT_FALSE(vista_.estado.esperando);
  EXPECT_TRUE(nucleo.ServicioAplica());
  EXPECT_NE(
      Log().find("Servicio instalado y en ejecucion (puerto " + std::to_string(puerto) + ")."),
      std::string::npos);
  EXPECT_EQ(vista_.estado.estado, "Servicio activo - " + std::to_string(puerto));
  EXPECT_FALSE(vista_.estado.iniciarHabilitado);
}

TEST_F(NucleoTest, TheWaitStartsWhenTheLaunchIsSettled) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  CrearServicioFalso();
  escritorio_.diferir = true;
  {
    auto& nucleo = Crear();
    nucleo.btnInstalarClick();
    EXPECT_TRUE(nucleo.Esperando());  // buttons off while the prompt is open
    EXPECT_TRUE(vista_.estado.esperando);
    EXPECT_FALSE(vista_.programado);
    ASSERT_TRUE(escritorio_.pendiente);
    escritorio_.pendiente(TLanzamiento{TLanzamiento::Resultado::Lanzado, 0, ""});
    EXPECT_EQ(vista_.programado, 500);
  }
  // A launch settled after the window has gone touches nothing.
  vista_.programado.reset();
  Crear().btnInstalarClick();
  auto pendiente = escritorio_.pendiente;
  nucleo_.reset();
  pendiente(TLanzamiento{TLanzamiento::Resultado::Lanzado, 0, ""});
  EXPECT_FALSE(vista_.programado);
}

TEST_F(NucleoTest, DeclinedOrFailedInstallEndsWithTheWindowServing) {
  struct Caso {
    TLanzamiento lanzamiento;
    const char* linea;
  };
  const Caso casos[] = {
      {{TLanzamiento::Resultado::Cancelado, 5, ""},
       "Instalación del servicio cancelada por el usuario"},
      {{TLanzamiento::Resultado::Fallo, 2, "falta pkexec"},
       "No se pudo ejecutar orvanservicio.exe (código 2): falta pkexec"},
      {{TLanzamiento::Resultado::Fallo, 31, ""},
       "No se pudo ejecutar orvanservicio.exe (código 31)"},
  };
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  CrearServicioFalso();
  const std::string base = CrearBase();
  for (const Caso& caso : casos) {
    auto& nucleo = Crear();
    vista_.form.baseDatos = base;
    vista_.form.puerto = PuertoEfimero();
    escritorio_.resultadoLanzar = caso.lanzamiento;
    nucleo.btnInstalarClick();
    int pausas = 0;
    while (vista_.programado && pausas < 100) {
      vista_.programado.reset();
      nucleo.Espera();
      ++pausas;
    }
    EXPECT_EQ(pausas, 20) << caso.linea;  // ten seconds of 500 ms pauses
    const std::string log = Log();
    EXPECT_NE(log.find(caso.linea), std::string::npos) << log;
    EXPECT_NE(log.find("El servicio no arranco. El servidor queda atendido por esta ventana."),
              std::string::npos);
    EXPECT_NE(nucleo.Servidor(), nullptr) << caso.linea;
  }
}

TEST_F(NucleoTest, RemovalNeedsTwoPressesAndIsReportedOnlyWhenItHappened) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  CrearServicioFalso();
  escritorio_.instalado = true;
  auto& nucleo = Crear();
  const std::string aviso =
      "Para quitar el servicio, pulse otra vez \"Quitar servicio\" dentro de 6 segundos.";

  nucleo.btnQuitarClick();
  EXPECT_NE(Log().find(aviso), std::string::npos);
  escritorio_.reloj += 6001;  // too late: arms again
  nucleo.btnQuitarClick();
  EXPECT_TRUE(escritorio_.lanzamientos.empty());
  escritorio_.reloj += 6000;
  escritorio_.alLanzar = [this](const std::string&) { escritorio_.instalado = false; };
  nucleo.btnQuitarClick();
  EXPECT_EQ(escritorio_.lanzamientos, std::vector<std::string>{"--uninstall"});
  EXPECT_EQ(vista_.programado, 3000);
  AgotarEsperas();
  EXPECT_NE(Log().find("Servicio de Windows quitado."), std::string::npos);
  EXPECT_FALSE(nucleo.ServicioAplica());

  // Nothing is installed now: two more presses report no removal.
  nucleo.btnQuitarClick();
  escritorio_.reloj += 10;
  nucleo.btnQuitarClick();
  EXPECT_EQ(escritorio_.lanzamientos.size(), 2u);
  AgotarEsperas();
  const std::string log = Log();
  const size_t primera = log.find("Servicio de Windows quitado.");
  EXPECT_EQ(log.find("Servicio de Windows quitado.", primera + 1), std::string::npos);
}

TEST_F(NucleoTest, DeclinedRemovalLeavesTheService) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  CrearServicioFalso();
  escritorio_.instalado = true;
  escritorio_.resultadoLanzar = {TLanzamiento::Resultado::Cancelado, 5, ""};
  auto& nucleo = Crear();
  nucleo.btnQuitarClick();
  escritorio_.reloj += 100;
  nucleo.btnQuitarClick();
  AgotarEsperas();
  const std::string log = Log();
  EXPECT_NE(log.find("Instalación del servicio cancelada por el usuario"), std::string::npos);
  EXPECT_EQ(log.find("Servicio de Windows quitado."), std::string::npos);
  EXPECT_TRUE(nucleo.ServicioAplica());
}

TEST_F(NucleoTest, MissingServiceProgramIsReported) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  nucleo.btnInstalarClick();
  nucleo.btnQuitarClick();
  const std::string log = Log();
  const std::string falta = "Falta orvanservicio.exe en la carpeta del programa.";
  const size_t primera = log.find(falta);
  ASSERT_NE(primera, std::string::npos);
  EXPECT_NE(log.find(falta, primera + 1), std::string::npos);
  EXPECT_TRUE(escritorio_.lanzamientos.empty());
  EXPECT_FALSE(nucleo.Esperando());
}

TEST_F(NucleoTest, ClosingHidesWithATrayAndAsksBeforeStoppingWithout) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  vista_.form.baseDatos = CrearBase();
  vista_.form.puerto = PuertoEfimero();
  nucleo.btnIniciarClick();
  ASSERT_NE(nucleo.Servidor(), nullptr);
  EXPECT_EQ(nucleo.FormCloseQuery(false), TCierre::Ocultar);
  EXPECT_EQ(nucleo.FormCloseQuery(true), TCierre::Cerrar);

  vista_.hayBandeja = false;
  vista_.respuesta = false;
  EXPECT_EQ(nucleo.FormCloseQuery(false), TCierre::Ignorar);
  ASSERT_EQ(vista_.preguntas.size(), 1u);
  EXPECT_NE(nucleo.Servidor(), nullptr);
  EXPECT_FALSE(vista_.terminado);

  vista_.respuesta = true;
  EXPECT_EQ(nucleo.FormCloseQuery(false), TCierre::Ignorar);  // the core has ended it
  EXPECT_EQ(nucleo.Servidor(), nullptr);
  EXPECT_TRUE(vista_.terminado);
  EXPECT_FALSE(vista_.bandejaVisible);
  EXPECT_EQ(nucleo.FormCloseQuery(false), TCierre::Cerrar);  // "Salir" set
}

TEST_F(NucleoTest, ClosingWithoutTrayAndNoServerLeavesWithoutAsking) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  vista_.hayBandeja = false;
  auto& nucleo = Crear();
  EXPECT_EQ(nucleo.FormCloseQuery(false), TCierre::Ignorar);
  EXPECT_TRUE(vista_.preguntas.empty());
  EXPECT_TRUE(vista_.terminado);
}

TEST_F(NucleoTest, MinimisingHidesOnlyWithATray) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  vista_.visible = true;
  vista_.hayBandeja = false;
  nucleo.FormMinimizada();
  EXPECT_TRUE(vista_.visible);
  vista_.hayBandeja = true;
  nucleo.FormMinimizada();
  EXPECT_FALSE(vista_.visible);
  nucleo.tiBandejaDblClick();
  EXPECT_TRUE(vista_.visible);
}

TEST_F(NucleoTest, DataFolderButtonCreatesOpensAndLogs) {
  EscribirIni("[servidor]\nAutoIniciar=0\n");
  auto& nucleo = Crear();
  nucleo.btnCarpetaDatosClick();
  ASSERT_EQ(escritorio_.abiertas.size(), 1u);
  EXPECT_EQ(escritorio_.abiertas[0], CarpetaDatos());
  const std::string log = Log();
  EXPECT_NE(log.find("Carpeta de datos: " + CarpetaDatos()), std::string::npos);
  EXPECT_NE(log.find("Respaldos en: "), std::string::npos);
}

}  // namespace

}  // namespace orvan
