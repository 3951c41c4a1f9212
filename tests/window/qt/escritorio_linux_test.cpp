// How the window reads systemd's answer about OrvanServer.service.
#include "window/servicio_sistema.h"

#include "ventana_prueba.h"

namespace {

TEST(LeerEstadoServicio, ReadsLoadAndActiveState) {
  const struct {
    const char* salida;
    bool instalado, enMarcha;
  } casos[] = {
      {"LoadState=loaded\nActiveState=active\n", true, true},
      {"ActiveState=reloading\nLoadState=loaded\n", true, true},
      {"LoadState=loaded\nActiveState=inactive\n", true, false},
      {"LoadState=loaded\nActiveState=failed\n", true, false},
      {"LoadState=not-found\nActiveState=inactive\n", false, false},
      {"LoadState=masked\nActiveState=inactive\n", true, false},
      {"LoadState=loaded\r\nActiveState=active\r\n", true, true},
      {"", false, false},
      {"System has not been booted with systemd\n", false, false},
      {"XLoadState=loaded\nActiveState=active\n", false, false},
  };
  for (const auto& c : casos) {
    const TEstadoServicio e = LeerEstadoServicio(c.salida);
    EXPECT_EQ(e.instalado, c.instalado) << c.salida;
    EXPECT_EQ(e.enMarcha, c.enMarcha) << c.salida;
  }
}

TEST_F(VentanaTest, QueriesSystemctlOnPath) {
  FijarServicio("active");
  EXPECT_TRUE(ServicioInstalado());
  EXPECT_TRUE(ServicioEnMarcha());
  FijarServicio("inactive");
  EXPECT_TRUE(ServicioInstalado());
  EXPECT_FALSE(ServicioEnMarcha());

  // systemd unreachable (an error exit, or no systemctl at all): not installed.
  EscribirGuion(bin_ + "/systemctl", "echo 'LoadState=loaded'; exit 1\n");
  EXPECT_FALSE(ServicioInstalado());
  FijarVariable("PATH", dir_.path() + "/vacia");
  EXPECT_FALSE(ServicioInstalado());
  EXPECT_FALSE(ServicioEnMarcha());
}

}  // namespace
