#include "foundation/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "foundation/log.h"
#include "platform/platform.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

// `texto` with the line end this system's text files use (the ini writer
// follows it: CR LF on Windows).
std::string ConSaltos(const std::string& texto) {
  std::string r;
  for (char c : texto) r += c == '\n' ? entorno::SaltoDeLinea() : std::string(1, c);
  return r;
}

const char kIniNuevo[] =
    "[servidor]\n"
    "BaseDatos=\n"
    "Puerto=8080\n"
    "Backups=\n"
    "AutoIniciar=1\n"
    "BackupsActivo=1\n"
    "\n\n[mcp]\n"
    "Activo=0\n"
    "Token=\n"
    "\n\n[ui]\n"
    "Idioma=es\n"
    "\n\n[seguridad]\n"
    "Pass=mi_clave_de_prueba\n";

class ConfigTest : public ::testing::Test {
 protected:
  TempDir dir_{"config"};
  std::string ini_ = dir_.file("orvanserver.ini");
};

TEST_F(ConfigTest, DefaultsWithoutFile) {
  TConfiguracion c(ini_);
  c.BaseDatos = "/datos/kardex.db";  // a missing file keeps current values
  c.Cargar();
  EXPECT_EQ(c.ArchivoIni, ini_);
  EXPECT_EQ(c.BaseDatos, "/datos/kardex.db");
  EXPECT_EQ(c.Puerto, 8080);
  EXPECT_EQ(c.Pass, "mi_clave_de_prueba");
  EXPECT_EQ(c.Backups, "");
  EXPECT_TRUE(c.AutoIniciar);
  EXPECT_TRUE(c.BackupsActivo);
  EXPECT_FALSE(c.McpActivo);
  EXPECT_EQ(c.McpToken, "");
  EXPECT_EQ(c.Idioma, "es");
  EXPECT_FALSE(fs::exists(ini_));
}

TEST_F(ConfigTest, FreshFileHoldsDefaultsInOrderOwnerOnly) {
  TConfiguracion(ini_).Guardar();
  EXPECT_EQ(LeerArchivo(ini_), ConSaltos(kIniNuevo));
  if (entorno::PermisosVisibles()) EXPECT_TRUE(entorno::SoloPropietarioPuede(ini_));
  // Only the ini itself is left in the folder: the temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(ConfigTest, RoundTrip) {
  TConfiguracion c(ini_);
  c.BaseDatos = "/home/ana/Kardex Orvan/kardex.db";
  c.Puerto = 9090;
  c.Pass = "clave con ñ";
  c.Backups = "/srv/copias";
  c.AutoIniciar = false;
  c.BackupsActivo = false;
  c.McpActivo = true;
  c.McpToken = "tok-123";
  c.Idioma = "pt";
  c.Guardar();

  TConfiguracion leida(ini_);
  leida.Cargar();
  EXPECT_EQ(leida.BaseDatos, c.BaseDatos);
  EXPECT_EQ(leida.Puerto, 9090);
  EXPECT_EQ(leida.Pass, "clave con ñ");
  EXPECT_EQ(leida.Backups, "/srv/copias");
  EXPECT_FALSE(leida.AutoIniciar);
  EXPECT_FALSE(leida.BackupsActivo);
  EXPECT_TRUE(leida.McpActivo);
  EXPECT_EQ(leida.McpToken, "tok-123");
  EXPECT_EQ(leida.Idioma, "pt");
}

TEST_F(ConfigTest, KeepsOtherKeysAndSectionsInPlace) {
  EscribirArchivo(ini_,
                  "; ajustes\n"
                  "[otra]\n"
                  "x=1\n"
                  "[seguridad]\n"
                  "Pass=vieja\n"
                  "[servidor]\n"
                  "Extra=zz\n"
                  "Puerto=81\n");
  TConfiguracion c(ini_);
  c.Cargar();
  EXPECT_EQ(c.Pass, "vieja");
  EXPECT_EQ(c.Puerto, 81);
  c.Pass = "nueva";
  c.Guardar();
  const std::string guardado = LeerArchivo(ini_);
  EXPECT_EQ(guardado, ConSaltos("; ajustes\n"
                                "\n\n[otra]\n"
                                "x=1\n"
                                "\n\n[seguridad]\n"
                                "Pass=nueva\n"
                                "\n\n[servidor]\n"
                                "Extra=zz\n"
                                "Puerto=81\n"
                                "BaseDatos=\n"
                                "Backups=\n"
                                "AutoIniciar=1\n"
                                "BackupsActivo=1\n"
                                "\n\n[mcp]\n"
                                "Activo=0\n"
                                "Token=\n"
                                "\n\n[ui]\n"
                                "Idioma=es\n"));
  // Saving again changes nothing: the file does not creep.
  c.Guardar();
  EXPECT_EQ(LeerArchivo(ini_), guardado);
}

// MaxConexiones is read (a positive whole number, else 0 for "no
// setting") and never written: saving keeps the line as the file has it.
TEST_F(ConfigTest, MaxConexionesIsReadAndKeptAsWritten) {
  struct Caso {
    const char* valor;
    int32_t leido;
  } casos[] = {{"50", 50}, {" 7 ", 7}, {"0", 0}, {"-3", 0}, {"muchas", 0}, {"99999999999", 0}};
  for (const auto& c : casos) {
    const std::string linea = std::string("MaxConexiones=") + c.valor + "\n";
    EscribirArchivo(ini_, "[servidor]\nPuerto=81\n" + linea);
    TConfiguracion config(ini_);
    config.MaxConexiones = 123;
    config.Cargar();
    EXPECT_EQ(config.MaxConexiones, c.leido) << c.valor;
    config.MaxConexiones = 5;  // not the window's to write
    config.Guardar();
    const std::string guardado = LeerArchivo(ini_);
    const std::string esperada = ConSaltos("MaxConexiones=" + Recortar(c.valor) + "\n");
    EXPECT_NE(guardado.find(esperada), std::string::npos) << c.valor << ": " << guardado;
  }
  EscribirArchivo(ini_, "[servidor]\nPuerto=81\n");
  TConfiguracion sinClave(ini_);
  sinClave.MaxConexiones = 9;
  sinClave.Cargar();
  EXPECT_EQ(sinClave.MaxConexiones, 0);
  sinClave.Guardar();
  EXPECT_EQ(LeerArchivo(ini_).find("MaxConexiones"), std::string::npos);
}

TEST_F(ConfigTest, GuardarTightensAnExistingFile) {
  if (!entorno::PermisosVisibles()) GTEST_SKIP() << "this system keeps no file access rights";
  EscribirArchivo(ini_, "[seguridad]\nPass=x\n");
  fs::permissions(ini_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  ASSERT_FALSE(entorno::SoloPropietarioPuede(ini_));
  TConfiguracion(ini_).Guardar();
  EXPECT_TRUE(entorno::SoloPropietarioPuede(ini_));
}

// An ini written by hand under the usual umask (0644) showed the password
// and the MCP token to every local user for as long as the server ran.
TEST_F(ConfigTest, CargarMakesAFileOpenToOthersOwnerOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files carry access lists, set when the file is written";
#else
  using fs::perms;
  const struct {
    perms modo;
    bool abierto;
  } casos[] = {
      {perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, true},
      {perms::owner_read | perms::owner_write | perms::group_read | perms::group_write, true},
      {perms::owner_read | perms::others_read, true},
      {perms::owner_read | perms::owner_write, false},
  };
  const std::string linea =
      "Permisos corregidos: el archivo de configuración era accesible para otros usuarios y "
      "ahora solo lo es para su propietario (" +
      ini_ + ")";
  for (const auto& c : casos) {
    EscribirArchivo(ini_, "[seguridad]\nPass=secreta\n");
    fs::permissions(ini_, c.modo);
    TomarLogPendiente();
    TConfiguracion config(ini_);
    config.Cargar();
    EXPECT_EQ(config.Pass, "secreta");
    EXPECT_EQ(fs::status(ini_).permissions() & perms::all,
              c.abierto ? perms::owner_read | perms::owner_write : c.modo)
        << static_cast<int>(c.modo);
    EXPECT_EQ(TomarLogPendiente().find(linea) != std::string::npos, c.abierto)
        << static_cast<int>(c.modo);
  }
#endif
}

TEST_F(ConfigTest, PuertoValues) {
  const struct {
    const char* valor;
    int32_t esperado;
  } casos[] = {
      {"0", 8080},     {"70000", 8080},       {"abc", 8080},  {"65535", 65535}, {"1", 1},
      {"-5", 8080},    {"12abc", 8080},       {"", 8080},     {" 8081 ", 8081}, {"+90", 90},
      {"65536", 8080}, {"99999999999", 8080}, {"0x50", 8080},
  };
  for (const auto& caso : casos) {
    EscribirArchivo(ini_, std::string("[servidor]\nPuerto=") + caso.valor + "\n");
    TConfiguracion c(ini_);
    c.Puerto = 1234;  // the default applies, not the current value
    c.Cargar();
    EXPECT_EQ(c.Puerto, caso.esperado) << "Puerto=" << caso.valor;
  }
}

// Hand-set keys the window does not edit: read with defaults, and kept as
// written when the window saves.
TEST_F(ConfigTest, HardeningKeysReadAndKept) {
  const struct {
    const char* limite;  // nullptr: key absent
    int32_t esperado;
  } casos[] = {{nullptr, 30}, {"5", 5}, {"0", 30}, {"-3", 30}, {"86400", 86400},
               {"86401", 30}, {"abc", 30}, {"", 30}};
  for (const auto& c : casos) {
    std::string texto = "[seguridad]\nPass=x\nHostsPermitidos=kardex.lan, caja.lan\n[mcp]\n";
    if (c.limite) texto += std::string("LimiteSegundos=") + c.limite + "\n";
    EscribirArchivo(ini_, texto);
    TConfiguracion leida(ini_);
    leida.Cargar();
    EXPECT_EQ(leida.McpLimiteSegundos, c.esperado) << (c.limite ? c.limite : "(absent)");
    EXPECT_EQ(leida.HostsPermitidos, "kardex.lan, caja.lan");
  }
  TConfiguracion sin(dir_.file("no_existe.ini"));
  sin.Cargar();
  EXPECT_EQ(sin.McpLimiteSegundos, 30);
  EXPECT_EQ(sin.HostsPermitidos, "");

  EscribirArchivo(ini_, "[seguridad]\nHostsPermitidos=kardex.lan\n[mcp]\nLimiteSegundos=12\n");
  TConfiguracion c(ini_);
  c.Cargar();
  c.Pass = "otra";
  c.Guardar();
  const std::string guardado = LeerArchivo(ini_);
  EXPECT_NE(guardado.find("HostsPermitidos=kardex.lan"), std::string::npos) << guardado;
  EXPECT_NE(guardado.find("LimiteSegundos=12"), std::string::npos) << guardado;
}

TEST(ClaveDebilTest, EmptyOrBuiltIn) {
  EXPECT_TRUE(ClaveDebil(""));
  EXPECT_TRUE(ClaveDebil("mi_clave_de_prueba"));
  EXPECT_FALSE(ClaveDebil("Mi_clave_de_prueba"));
  EXPECT_FALSE(ClaveDebil(" "));
  EXPECT_FALSE(ClaveDebil("una-clave-larga"));
}

TEST_F(ConfigTest, BooleanValues) {
  const struct {
    const char* valor;  // nullptr: key absent
    bool autoIniciar;   // default true
    bool mcpActivo;     // default false
  } casos[] = {
      {"true", false, false}, {"1", true, true},  {"", true, false},  {nullptr, true, false},
      {"0", false, false},    {"10", true, true}, {"1x", true, true}, {"yes", false, false},
  };
  for (const auto& caso : casos) {
    std::string texto = "[servidor]\n[mcp]\n";
    if (caso.valor) {
      texto = std::string("[servidor]\nAutoIniciar=") + caso.valor +
              "\n[mcp]\nActivo=" + caso.valor + "\n";
    }
    EscribirArchivo(ini_, texto);
    TConfiguracion c(ini_);
    c.AutoIniciar = !caso.autoIniciar;
    c.McpActivo = !caso.mcpActivo;
    c.Cargar();
    const char* mostrado = caso.valor ? caso.valor : "(absent)";
    EXPECT_EQ(c.AutoIniciar, caso.autoIniciar) << mostrado;
    EXPECT_EQ(c.McpActivo, caso.mcpActivo) << mostrado;
  }
}

TEST_F(ConfigTest, TextValuesAsTheyStand) {
  // Byte-order mark and CR LF, as a Windows editor leaves them.
  EscribirArchivo(ini_,
                  "\xEF\xBB\xBF[servidor]\r\nBaseDatos=C:/Datos/kardex.db\r\nBackups=/copias\r\n"
                  "[mcp]\r\nToken=abc=def\r\n[ui]\r\nIdioma=EN\r\n");
  TConfiguracion c(ini_);
  c.Pass = "otra";
  c.Cargar();
  EXPECT_EQ(c.BaseDatos, "C:/Datos/kardex.db");
  EXPECT_EQ(c.Backups, "/copias");
  EXPECT_EQ(c.McpToken, "abc=def");
  EXPECT_EQ(c.Idioma, "EN");
  EXPECT_EQ(c.Pass, "mi_clave_de_prueba");  // absent key: the default, not the current value
}

// Text values with blanks or double quotes at their ends survive a save and
// a load byte for byte, in every text setting.
TEST_F(ConfigTest, TextValuesKeepTheirEnds) {
  const std::string casos[] = {
      "  clave con blancos  ",
      "\tclave\t",
      " ",
      "\"entre comillas\"",
      "\"\"",
      "\"",
      "\"abierta",
      "cerrada\"",
      "\" con blanco \"",
      "mitad \" mitad",
  };
  for (const std::string& valor : casos) {
    TConfiguracion c(ini_);
    c.Pass = valor;
    c.McpToken = valor;
    c.BaseDatos = valor;
    c.Backups = valor;
    c.Idioma = valor;
    c.Guardar();
    TConfiguracion leida(ini_);
    leida.Cargar();
    const std::string mostrado = "[" + valor + "] -> " + LeerArchivo(ini_);
    EXPECT_EQ(leida.Pass, valor) << mostrado;
    EXPECT_EQ(leida.McpToken, valor) << mostrado;
    EXPECT_EQ(leida.BaseDatos, valor) << mostrado;
    EXPECT_EQ(leida.Backups, valor) << mostrado;
    EXPECT_EQ(leida.Idioma, valor) << mostrado;
  }
}

// What the file holds: quotes only where the reader would lose something, so
// ordinary values stay as plain as before and other ini readers agree.
TEST_F(ConfigTest, QuotesOnlyWhereNeeded) {
  const struct {
    std::string valor, linea;
  } casos[] = {
      {"  clave  ", "Pass=\"  clave  \""},
      {"\"x\"", "Pass=\"\"x\"\""},
      {"clave normal", "Pass=clave normal"},
      {"\"abierta", "Pass=\"abierta"},
      {"", "Pass="},
  };
  for (const auto& caso : casos) {
    TConfiguracion c(ini_);
    c.Pass = caso.valor;
    c.Guardar();
    const std::string texto = LeerArchivo(ini_);
    EXPECT_NE(texto.find(ConSaltos(caso.linea + "\n")), std::string::npos) << texto;
  }
}

// Files written by hand or by other programs: blanks around '=' are not part
// of the value, a quoted value loses its one pair of quotes.
TEST_F(ConfigTest, HandWrittenQuotedValues) {
  EscribirArchivo(ini_,
                  "[seguridad]\r\nPass = \"  con blancos \"  \r\n"
                  "[mcp]\r\nToken=  sin comillas  \r\n"
                  "[servidor]\r\nBackups=\"\r\n");
  TConfiguracion c(ini_);
  c.Cargar();
  EXPECT_EQ(c.Pass, "  con blancos ");
  EXPECT_EQ(c.McpToken, "sin comillas");
  EXPECT_EQ(c.Backups, "\"");
}

TEST_F(ConfigTest, ErrorsRaise) {
  fs::create_directory(ini_);  // exists but cannot be read as a file
  TConfiguracion c(ini_);
  EXPECT_THROW(c.Cargar(), std::runtime_error);
  TConfiguracion sinCarpeta(dir_.file("falta/orvanserver.ini"));
  EXPECT_THROW(sinCarpeta.Guardar(), std::runtime_error);
}

class CarpetaDatosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A portable ini beside the test program would hide the shared folder.
    ASSERT_FALSE(
        fs::exists(plataforma::ConSeparador(plataforma::CarpetaPrograma()) + "orvanserver.ini"));
  }
  TempDir dir_{"datos"};
};

TEST_F(CarpetaDatosTest, ProgramDataFolderCreated) {
  entorno::VariableTemporal programData("ProgramData", dir_.path());
  const std::string esperada = dir_.file("OrvanServer");
  const std::string dentro = plataforma::ConSeparador(esperada);
  EXPECT_EQ(CarpetaDatos(), esperada);
  EXPECT_TRUE(fs::is_directory(esperada));
  EXPECT_EQ(RutaIni(), dentro + "orvanserver.ini");
  EXPECT_EQ(RutaLog(), dentro + "orvanserver.log");
  EXPECT_EQ(CarpetaBackupsPorDefecto(), dentro + "backs");
  EXPECT_FALSE(fs::exists(dentro + "backs"));

  TConfiguracion c(RutaIni());
  c.Backups = " \t ";
  EXPECT_EQ(c.CarpetaBackupsEfectiva(), dentro + "backs");
  c.Backups = " /otra ";
  EXPECT_EQ(c.CarpetaBackupsEfectiva(), " /otra ");
}

TEST_F(CarpetaDatosTest, NestedProgramDataWithTrailingSlash) {
  entorno::VariableTemporal programData("ProgramData", dir_.path() + "/a/b/");
  EXPECT_EQ(CarpetaDatos(), dir_.path() + "/a/b/OrvanServer");
  EXPECT_TRUE(fs::is_directory(dir_.path() + "/a/b/OrvanServer"));
}

TEST_F(CarpetaDatosTest, FallsBackToUserFolder) {
  EscribirArchivo(dir_.file("archivo"), "x");
  // A regular file where a folder should be: the shared folder cannot be made.
  entorno::VariableTemporal programData("ProgramData", dir_.file("archivo"));
  entorno::VariableTemporal xdg("XDG_DATA_HOME", dir_.file("usuario"));
  // XDG_DATA_HOME on Linux; Windows keeps the data beside the program.
  const std::string usuario = plataforma::CarpetaDatosUsuario();
  EXPECT_TRUE(usuario == plataforma::ConSeparador(dir_.file("usuario")) + "OrvanServer" ||
              usuario == plataforma::CarpetaPrograma())
      << usuario;
  EXPECT_EQ(CarpetaDatos(), usuario);
  EXPECT_TRUE(fs::is_directory(usuario));
}

// A shared folder that exists but belongs to someone else (root made it) is
// passed over for the user's own folder. Run as an unprivileged user in a
// child, since root may write anywhere.
TEST_F(CarpetaDatosTest, SharedFolderNotWritableFallsBackToUserFolder) {
  fs::create_directories(dir_.file("compartida/OrvanServer"));
  fs::permissions(dir_.path(), fs::perms::all);  // the child must reach its folders
  fs::create_directories(dir_.file("usuario"));
  fs::permissions(dir_.file("usuario"), fs::perms::all);
  const std::optional<std::string> leido = entorno::ComoUsuarioSinPrivilegios([this] {
    entorno::FijarVariable("ProgramData", dir_.file("compartida").c_str());
    entorno::FijarVariable("XDG_DATA_HOME", dir_.file("usuario").c_str());
    return CarpetaDatos();
  });
  if (!leido) GTEST_SKIP() << "needs root and a child process running as another user";
  EXPECT_EQ(*leido, plataforma::ConSeparador(dir_.file("usuario")) + "OrvanServer");
}

TEST_F(CarpetaDatosTest, BothUnusableGivesProgramFolder) {
  EscribirArchivo(dir_.file("archivo"), "x");
  entorno::VariableTemporal programData("ProgramData", dir_.file("archivo"));
  entorno::VariableTemporal xdg("XDG_DATA_HOME", dir_.file("archivo"));
  EXPECT_EQ(CarpetaDatos(), plataforma::CarpetaPrograma());
}

// Child half of the portable-install test: run from a copy of this program
// that has an orvanserver.ini beside it, it writes the paths it sees.
TEST(CarpetaDatosHijo, WritesPaths) {
  const char* salida = std::getenv("ORVAN_HIJO_SALIDA");
  if (!salida) GTEST_SKIP() << "only run by CarpetaDatosTest.PortableBesideProgram";
  std::ofstream f(salida, std::ios::binary);
  f << CarpetaDatos() << "\n"
    << RutaIni() << "\n"
    << RutaLog() << "\n"
    << CarpetaBackupsPorDefecto() << "\n";
}

TEST_F(CarpetaDatosTest, PortableBesideProgram) {
  // A copy of this program in a folder of its own, so no other test program
  // ever sees the portable ini.
  const std::string bin = dir_.file("bin");
  fs::create_directory(bin);
  const fs::path original = plataforma::Ruta(entorno::ProgramaActual());
  const std::string copia = plataforma::TextoRuta(plataforma::Ruta(bin) / original.filename());
  fs::copy_file(original, plataforma::Ruta(copia));
  EscribirArchivo(bin + "/orvanserver.ini", "[servidor]\n");
  entorno::VariableTemporal programData("ProgramData", dir_.path());

  const std::string salida = dir_.file("salida.txt");
  entorno::TProceso hijo(copia, {"--gtest_filter=CarpetaDatosHijo.WritesPaths"},
                         {{"ORVAN_HIJO_SALIDA", salida}});
  ASSERT_TRUE(hijo.iniciado());
  ASSERT_EQ(hijo.Esperar(), 0);
  const std::string dentro = plataforma::ConSeparador(bin);
  EXPECT_EQ(LeerArchivo(salida), bin + "\n" + dentro + "orvanserver.ini\n" + dentro +
                                     "orvanserver.log\n" + dentro + "backs\n");
  EXPECT_FALSE(fs::exists(dir_.file("OrvanServer")));
}

}  // namespace

}  // namespace orvan
