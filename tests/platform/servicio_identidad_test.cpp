// How systemctl's answer about the service's unit is read (the query itself
// runs in the window's Linux desktop tests, against a fake systemctl).
#include "platform/servicio_identidad.h"

#include <gtest/gtest.h>

namespace orvan {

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
    const plataforma::TEstadoServicio e = plataforma::LeerEstadoServicio(c.salida);
    EXPECT_EQ(e.instalado, c.instalado) << c.salida;
    EXPECT_EQ(e.enMarcha, c.enMarcha) << c.salida;
  }
}

}  // namespace

}  // namespace orvan
