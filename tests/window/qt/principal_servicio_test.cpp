// The window and the system service, through the Linux half of the desktop
// (fake systemctl and pkexec on PATH): service mode at start-up, installing
// and removing through pkexec, the two-press removal, and what is logged
// when a tool is missing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bridge/server.h"
#include "foundation/log.h"
#include "support/cliente_http.h"
#include "ventana_prueba.h"
#include "window/qt/principal.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

class ServicioTest : public VentanaTest {
 protected:
  // An ini that lets the window serve by itself on a free port.
  void EscribirIni() {
    puerto_ = PuertoEfimero();
    fs::create_directories(datos_ + "/OrvanServer");
    std::ofstream(RutaIniPrueba(), std::ios::trunc)
        << "[servidor]\nBaseDatos=" << CrearBase() << "\nPuerto=" << puerto_ << "\n";
  }
  // Waits (bounded) for the end of the wait after installing or removing.
  bool EsperarFin(TfrmPrincipal& frm, int esperaMs) {
    return QTest::qWaitFor([&] { return !frm.Nucleo().Esperando(); }, esperaMs);
  }
  std::string Puerto() const { return std::to_string(puerto_); }

  uint16_t puerto_ = 0;
};

TEST_F(ServicioTest, StartUpFollowsTheServiceState) {
  const std::string programaReal = programa_;
  const struct {
    const char* actividad;
    bool portable;  // the ini lies in the program's folder (letter case aside)
    bool aplica;
    const char* linea;
    bool sirveLaVentana;
  } casos[] = {
      {"active", false, true, "El puerto lo atiende el servicio del sistema (OrvanServer).", false},
      {"inactive", false, true,
       "Servicio instalado pero detenido: pulse Instalar servicio para arrancarlo.", true},
      {"active", true, false, nullptr, true},
      {"", false, false, nullptr, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.actividad) + (c.portable ? " portable" : ""));
    TomarLogPendiente();
    fs::remove(datos_ + "/OrvanServer/orvanserver.log");
    EscribirIni();
    FijarServicio(c.actividad);
    Escritorio()->FijarInicio(true);
    programa_ = c.portable ? datos_ + "/ORVANSERVER" : programaReal;

    auto frm = Crear();
    EXPECT_EQ(frm->Nucleo().ServicioAplica(), c.aplica);
    if (c.linea) EXPECT_EQ(VecesEnLog(c.linea), 1);
    EXPECT_EQ(VecesEnLog("servicio del sistema (OrvanServer)") +
                  VecesEnLog("Servicio instalado pero detenido"),
              c.linea ? 1 : 0);
    // With the service installed, starting at login is the service's job.
    EXPECT_EQ(Escritorio()->EstaEnInicio(), !c.aplica);
    EXPECT_EQ(frm->chkInicio->isChecked(), !c.aplica);
    EXPECT_EQ(VecesEnLog("El arranque automático lo hace el servicio del sistema."),
              c.aplica ? 1 : 0);
    EXPECT_EQ(frm->Nucleo().Servidor() != nullptr, c.sirveLaVentana);
    if (c.sirveLaVentana) {
      EXPECT_EQ(frm->lblEstado->text().toStdString(), "Activo - " + Puerto());
      EXPECT_TRUE(frm->btnIniciar->isEnabled());
    } else {
      EXPECT_EQ(frm->lblEstado->text().toStdString(), "Servicio activo - " + Puerto());
      EXPECT_EQ(frm->lblEstado->palette().color(QPalette::WindowText), QColor(0, 128, 0));
      EXPECT_FALSE(frm->btnIniciar->isEnabled());
      EXPECT_EQ(frm->miServidor->text(), "Detener servicio");
      EXPECT_EQ(frm->lblUrl->text().toStdString(), frm->Nucleo().TextoUrlClientes());
      frm->Nucleo().miServidorClick();  // only refreshes the display
      EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);
      // Stopped between the two queries of one refresh.
      FijarServicio("una-vez");
      frm->Nucleo().ActualizarEstado();
      EXPECT_EQ(frm->lblEstado->text(), "Servicio detenido");
      EXPECT_EQ(frm->lblUrl->text(), "Servidor detenido");
      EXPECT_EQ(frm->miServidor->text(), "Iniciar servicio");
      EXPECT_FALSE(frm->btnIniciar->isEnabled());
    }
  }
}

TEST_F(ServicioTest, InstallStopsOwnServerAndHandsOverToTheService) {
  EscribirIni();
  auto frm = Crear();
  ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
  frm->edPass->setText("para el servicio");
  frm->btnInstalar->click();
  EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);  // the service will need the port
  EXPECT_NE(TextoIni().find("Pass=para el servicio"), std::string::npos);
  EXPECT_TRUE(frm->Nucleo().Esperando());
  EXPECT_FALSE(frm->btnInstalar->isEnabled());
  ASSERT_TRUE(EsperarFin(*frm, 15000));
  EXPECT_EQ(LlamadasPkexec(), programa_ + "/orvanservicio --install\n");
  EXPECT_EQ(VecesEnLog("Servicio instalado y en ejecucion (puerto " + Puerto() + ")."), 1);
  EXPECT_TRUE(frm->Nucleo().ServicioAplica());
  EXPECT_EQ(frm->lblEstado->text().toStdString(), "Servicio activo - " + Puerto());
  EXPECT_FALSE(frm->btnIniciar->isEnabled());
  EXPECT_TRUE(frm->btnInstalar->isEnabled());
  EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);
}

TEST_F(ServicioTest, DeclinedInstallFallsBackToTheWindowAfterTheWait) {
  EscribirIni();
  FijarCodigoPkexec(127);
  auto frm = Crear();
  frm->Nucleo().btnInstalarClick();
  EXPECT_TRUE(EsperarEnLog("Instalación del servicio cancelada por el usuario"));
  ASSERT_TRUE(EsperarFin(*frm, 15000));
  EXPECT_EQ(VecesEnLog("El servicio no arranco. El servidor queda atendido por esta ventana."), 1);
  EXPECT_FALSE(frm->Nucleo().ServicioAplica());
  ASSERT_NE(frm->Nucleo().Servidor(), nullptr);
  EXPECT_EQ(frm->lblEstado->text().toStdString(), "Activo - " + Puerto());
}

TEST_F(ServicioTest, RemovalNeedsASecondPressWithinSixSeconds) {
  FijarServicio("active");
  auto frm = Crear();
  ASSERT_TRUE(frm->Nucleo().ServicioAplica());
  const std::string aviso =
      "Para quitar el servicio, pulse otra vez \"Quitar servicio\" dentro de 6 segundos.";

  frm->btnQuitar->click();  // arms
  reloj_ += 6001;
  frm->btnQuitar->click();  // too late: arms again
  EXPECT_EQ(VecesEnLog(aviso), 2);
  EXPECT_FALSE(frm->Nucleo().Esperando());
  reloj_ += 6000;
  frm->btnQuitar->click();  // within the time: removes
  EXPECT_TRUE(frm->Nucleo().Esperando());
  ASSERT_TRUE(EsperarFin(*frm, 10000));
  EXPECT_EQ(VecesEnLog(aviso), 2);
  EXPECT_EQ(LlamadasPkexec(), programa_ + "/orvanservicio --uninstall\n");
  EXPECT_EQ(VecesEnLog("Servicio del sistema quitado."), 1);
  EXPECT_FALSE(frm->Nucleo().ServicioAplica());
  EXPECT_EQ(frm->lblEstado->text(), "Detenido");
  EXPECT_TRUE(frm->btnIniciar->isEnabled());
  EXPECT_EQ(frm->Nucleo().Servidor(), nullptr);  // the operator starts it

  // The removal disarmed the button: the next press only arms it.
  reloj_ += 10;
  frm->btnQuitar->click();
  EXPECT_EQ(VecesEnLog(aviso), 3);
}

TEST_F(ServicioTest, DeclinedRemovalKeepsTheService) {
  FijarServicio("active");
  FijarCodigoPkexec(126);
  auto frm = Crear();
  frm->Nucleo().btnQuitarClick();
  reloj_ += 100;
  frm->Nucleo().btnQuitarClick();
  EXPECT_TRUE(EsperarEnLog("Instalación del servicio cancelada por el usuario"));
  ASSERT_TRUE(EsperarFin(*frm, 10000));
  EXPECT_EQ(VecesEnLog("Servicio del sistema quitado."), 0);
  EXPECT_TRUE(frm->Nucleo().ServicioAplica());
  EXPECT_EQ(frm->lblEstado->text(), "Servicio activo - 8080");
}

TEST_F(ServicioTest, MissingProgramsAreLogged) {
  auto frm = Crear();
  fs::rename(programa_ + "/orvanservicio", programa_ + "/otro");
  frm->Nucleo().btnInstalarClick();
  frm->Nucleo().btnQuitarClick();
  EXPECT_EQ(VecesEnLog("Falta orvanservicio en la carpeta del programa."), 2);
  fs::rename(programa_ + "/otro", programa_ + "/orvanservicio");
}

// Without pkexec, or without systemd, the launch fails and the log says
// what is missing, in the window's language; a removal that did not happen
// is never reported. (What the core does after a failed installation is
// tested with the core.)
TEST_F(ServicioTest, MissingToolsAreNamedAndNothingIsPretended) {
  const struct {
    const char* falta;
    const char* linea;
    const char* lineaEn;
  } casos[] = {
      {"pkexec", "No se pudo ejecutar orvanservicio (código 2): falta pkexec",
       "Could not run orvanservicio (code 2): pkexec is missing"},
      {"systemctl", "No se pudo ejecutar orvanservicio (código 2): falta systemd (systemctl)",
       "Could not run orvanservicio (code 2): systemd (systemctl) is missing"},
  };
  const std::string pathPrueba = std::getenv("PATH");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.falta);
    // The service runs, as far as systemctl (where present) says.
    FijarServicio("active");
    fs::remove(datos_ + "/OrvanServer/orvanserver.log");
    const std::string bin = dir_.path() + "/bin-" + c.falta;
    fs::create_directories(bin);
    for (const char* herramienta : {"systemctl", "pkexec"}) {
      if (std::string(herramienta) != c.falta) {
        fs::copy_file(bin_ + "/" + herramienta, bin + "/" + herramienta,
                      fs::copy_options::overwrite_existing);
      }
    }
    // What the fakes run besides the shell's own commands.
    for (const char* utilidad : {"cat", "rm"}) {
      const QString ruta = QStandardPaths::findExecutable(QString::fromLatin1(utilidad));
      ASSERT_FALSE(ruta.isEmpty()) << utilidad;
      if (!fs::exists(bin + "/" + utilidad)) {
        fs::create_symlink(ruta.toStdString(), bin + "/" + utilidad);
      }
    }
    FijarVariable("PATH", bin);

    auto frm = Crear();
    for (int idioma : {0, 1}) {
      frm->cbIdioma->setCurrentIndex(idioma);
      emit frm->cbIdioma->activated(idioma);
      reloj_ += 10000;
      frm->btnQuitar->click();
      reloj_ += 10;
      frm->btnQuitar->click();
      EXPECT_TRUE(EsperarEnLog(idioma == 0 ? c.linea : c.lineaEn));
      ASSERT_TRUE(EsperarFin(*frm, 10000));
    }
    EXPECT_EQ(VecesEnLog("Servicio del sistema quitado."), 0);
    EXPECT_EQ(VecesEnLog("System service removed."), 0);
    EXPECT_EQ(LlamadasPkexec(), "");
    frm.reset();
    FijarIdioma(0);
    FijarVariable("PATH", pathPrueba);
  }
}

// A removal pressed while no service is installed reports no removal.
TEST_F(ServicioTest, RemovingAnAbsentServiceReportsNothingRemoved) {
  auto frm = Crear();
  frm->btnQuitar->click();
  reloj_ += 10;
  frm->btnQuitar->click();
  ASSERT_TRUE(EsperarFin(*frm, 10000));
  EXPECT_EQ(LlamadasPkexec(), programa_ + "/orvanservicio --uninstall\n");
  EXPECT_EQ(VecesEnLog("Servicio del sistema quitado."), 0);
}

}  // namespace

}  // namespace orvan
