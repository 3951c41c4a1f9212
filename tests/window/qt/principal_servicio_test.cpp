// The window and the system service: service mode at start-up, installing
// and removing through pkexec, and the two-press removal.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "bridge/server.h"
#include "foundation/log.h"
#include "support/cliente_http.h"
#include "ventana_prueba.h"
#include "window/escritorio.h"
#include "window/principal.h"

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
  bool EsperarFin(TfrmPrincipal& frm, int esperaMs) {
    QSignalSpy fin(&frm, &TfrmPrincipal::EsperaServicioTerminada);
    return fin.wait(esperaMs);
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
      {"active", false, true, "El puerto lo atiende el servicio de Windows (OrvanServer).", false},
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
    FijarInicio(true, programaReal + "/OrvanServer");
    programa_ = c.portable ? datos_ + "/ORVANSERVER" : programaReal;

    auto frm = Crear();
    EXPECT_EQ(frm->ServicioAplica(), c.aplica);
    if (c.linea) EXPECT_EQ(VecesEnLog(c.linea), 1);
    EXPECT_EQ(VecesEnLog("servicio de Windows (OrvanServer)") +
                  VecesEnLog("Servicio instalado pero detenido"),
              c.linea ? 1 : 0);
    // With the service installed, starting at login is the service's job.
    EXPECT_EQ(EstaEnInicio(), !c.aplica);
    EXPECT_EQ(frm->chkInicio->isChecked(), !c.aplica);
    EXPECT_EQ(VecesEnLog("El arranque automático lo hace el servicio de Windows."),
              c.aplica ? 1 : 0);
    EXPECT_EQ(frm->Servidor() != nullptr, c.sirveLaVentana);
    if (c.sirveLaVentana) {
      EXPECT_EQ(frm->lblEstado->text().toStdString(), "Activo - " + Puerto());
      EXPECT_TRUE(frm->btnIniciar->isEnabled());
    } else {
      EXPECT_EQ(frm->lblEstado->text().toStdString(), "Servicio activo - " + Puerto());
      EXPECT_EQ(frm->lblEstado->palette().color(QPalette::WindowText), QColor(0, 128, 0));
      EXPECT_FALSE(frm->btnIniciar->isEnabled());
      EXPECT_EQ(frm->miServidor->text(), "Detener servicio");
      EXPECT_EQ(frm->lblUrl->text().toStdString(), frm->TextoUrlClientes());
      frm->miServidorClick();  // only refreshes the display
      EXPECT_EQ(frm->Servidor(), nullptr);
      // Stopped between the two queries of one refresh.
      FijarServicio("una-vez");
      frm->ActualizarEstado();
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
  ASSERT_NE(frm->Servidor(), nullptr);
  frm->edPass->setText("para el servicio");
  frm->btnInstalar->click();
  EXPECT_EQ(frm->Servidor(), nullptr);  // the service will need the port
  EXPECT_NE(TextoIni().find("Pass=para el servicio"), std::string::npos);
  EXPECT_TRUE(frm->EsperandoServicio());
  EXPECT_FALSE(frm->btnInstalar->isEnabled());
  ASSERT_TRUE(EsperarFin(*frm, 15000));
  EXPECT_EQ(LlamadasPkexec(), programa_ + "/orvanservicio --install\n");
  EXPECT_EQ(VecesEnLog("Servicio instalado y en ejecucion (puerto " + Puerto() + ")."), 1);
  EXPECT_TRUE(frm->ServicioAplica());
  EXPECT_EQ(frm->lblEstado->text().toStdString(), "Servicio activo - " + Puerto());
  EXPECT_FALSE(frm->btnIniciar->isEnabled());
  EXPECT_TRUE(frm->btnInstalar->isEnabled());
  EXPECT_EQ(frm->Servidor(), nullptr);
}

TEST_F(ServicioTest, DeclinedInstallFallsBackToTheWindowAfterTheWait) {
  EscribirIni();
  FijarCodigoPkexec(127);
  auto frm = Crear();
  frm->btnInstalarClick();
  EXPECT_TRUE(EsperarEnLog("Instalación del servicio cancelada por el usuario"));
  ASSERT_TRUE(EsperarFin(*frm, 15000));
  EXPECT_EQ(VecesEnLog("El servicio no arranco. El servidor queda atendido por esta ventana."), 1);
  EXPECT_FALSE(frm->ServicioAplica());
  ASSERT_NE(frm->Servidor(), nullptr);
  EXPECT_EQ(frm->lblEstado->text().toStdString(), "Activo - " + Puerto());
}

TEST_F(ServicioTest, RemovalNeedsASecondPressWithinSixSeconds) {
  FijarServicio("active");
  auto frm = Crear();
  ASSERT_TRUE(frm->ServicioAplica());
  const std::string aviso =
      "Para quitar el servicio, pulse otra vez \"Quitar servicio\" dentro de 6 segundos.";

  frm->btnQuitar->click();  // arms
  reloj_ += 6001;
  frm->btnQuitar->click();  // too late: arms again
  EXPECT_EQ(VecesEnLog(aviso), 2);
  EXPECT_FALSE(frm->EsperandoServicio());
  reloj_ += 6000;
  frm->btnQuitar->click();  // within the time: removes
  EXPECT_TRUE(frm->EsperandoServicio());
  ASSERT_TRUE(EsperarFin(*frm, 10000));
  EXPECT_EQ(VecesEnLog(aviso), 2);
  EXPECT_EQ(LlamadasPkexec(), programa_ + "/orvanservicio --uninstall\n");
  EXPECT_EQ(VecesEnLog("Servicio de Windows quitado."), 1);
  EXPECT_FALSE(frm->ServicioAplica());
  EXPECT_EQ(frm->lblEstado->text(), "Detenido");
  EXPECT_TRUE(frm->btnIniciar->isEnabled());
  EXPECT_EQ(frm->Servidor(), nullptr);  // the operator starts it

  // The removal disarmed the button: the next press only arms it.
  reloj_ += 10;
  frm->btnQuitar->click();
  EXPECT_EQ(VecesEnLog(aviso), 3);
}

TEST_F(ServicioTest, DeclinedRemovalKeepsTheService) {
  FijarServicio("active");
  FijarCodigoPkexec(126);
  auto frm = Crear();
  frm->btnQuitarClick();
  reloj_ += 100;
  frm->btnQuitarClick();
  EXPECT_TRUE(EsperarEnLog("Instalación del servicio cancelada por el usuario"));
  ASSERT_TRUE(EsperarFin(*frm, 10000));
  EXPECT_EQ(VecesEnLog("Servicio de Windows quitado."), 0);
  EXPECT_TRUE(frm->ServicioAplica());
  EXPECT_EQ(frm->lblEstado->text(), "Servicio activo - 8080");
}

TEST_F(ServicioTest, MissingProgramsAreLogged) {
  auto frm = Crear();
  fs::rename(programa_ + "/orvanservicio", programa_ + "/otro");
  frm->btnInstalarClick();
  frm->btnQuitarClick();
  EXPECT_EQ(VecesEnLog("Falta orvanservicio en la carpeta del programa."), 2);

  // Without pkexec on PATH the launch itself fails.
  fs::rename(programa_ + "/otro", programa_ + "/orvanservicio");
  fs::remove(bin_ + "/pkexec");
  FijarVariable("PATH", bin_);
  frm->btnInstalarClick();
  EXPECT_EQ(VecesEnLog("No se pudo ejecutar orvanservicio (código 2)"), 1);
  EXPECT_EQ(LlamadasPkexec(), "");
}

}  // namespace
