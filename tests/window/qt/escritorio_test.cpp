// The start-at-login entry: the autostart file's Exec line, where the file
// goes, and the window's check box that writes and removes it.
#include <QCheckBox>
#include <filesystem>
#include <fstream>

#include "ventana_prueba.h"
#include "window/qt/escritorio_linux.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

TEST(LineaExecInicio, QuotesAndEscapesThePath) {
  const struct {
    const char* programa;
    const char* exec;
  } casos[] = {
      {"/opt/orvan/OrvanServer", R"("/opt/orvan/OrvanServer" --tray)"},
      {"/home/ana/Mis programas/OrvanServer", R"("/home/ana/Mis programas/OrvanServer" --tray)"},
      {"/o/a\"b", R"("/o/a\\"b" --tray)"},
      {"/o/$HOME`x`", R"("/o/\\$HOME\\`x\\`" --tray)"},
      {"/o/a\\b", R"("/o/a\\\\b" --tray)"},
      {"/o/100%", R"("/o/100%%" --tray)"},
  };
  for (const auto& c : casos) EXPECT_EQ(LineaExecInicio(c.programa), c.exec) << c.programa;
}

TEST_F(VentanaTest, StartupCheckBoxWritesAndRemovesTheAutostartFile) {
  const std::string archivo = config_ + "/autostart/OrvanServer.desktop";
  EXPECT_EQ(RutaInicio(), archivo);
  auto frm = Crear();
  EXPECT_FALSE(frm->chkInicio->isChecked());

  frm->chkInicio->click();
  const std::string texto = LeerArchivo(archivo);
  EXPECT_NE(texto.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(texto.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(texto.find("\nExec=\"" + programa_ + "/OrvanServer\" --tray\n"), std::string::npos)
      << texto;
  EXPECT_EQ(VecesEnLog("Arranque al iniciar sesión activado"), 1);
  EXPECT_TRUE(Escritorio()->EstaEnInicio());

  // Read back at the next start.
  frm.reset();
  frm = Crear();
  EXPECT_TRUE(frm->chkInicio->isChecked());

  frm->chkInicio->click();
  EXPECT_FALSE(fs::exists(archivo));
  EXPECT_EQ(VecesEnLog("Arranque al iniciar sesión desactivado"), 1);
  EXPECT_NO_THROW(Escritorio()->FijarInicio(false));  // absent: nothing to do

  // A file where the folder should be: the error is logged, the box keeps its state.
  fs::remove_all(config_ + "/autostart");
  std::ofstream(config_ + "/autostart") << "no soy una carpeta";
  frm->chkInicio->click();
  EXPECT_TRUE(frm->chkInicio->isChecked());
  EXPECT_EQ(VecesEnLog("No se pudo cambiar el arranque al iniciar sesión: no se pudo escribir " +
                       archivo),
            1);
}

TEST_F(VentanaTest, AutostartFolderDefaultsToHomeConfig) {
  FijarVariable("HOME", dir_.path());
  for (const char* valor : {"", "relativa/config"}) {  // unset or not absolute
    FijarVariable("XDG_CONFIG_HOME", valor);
    EXPECT_EQ(RutaInicio(), dir_.path() + "/.config/autostart/OrvanServer.desktop") << valor;
  }
}

}  // namespace

}  // namespace orvan
