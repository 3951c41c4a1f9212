#include "foundation/textos.h"

#include <gtest/gtest.h>

#include <iterator>

#include "foundation/log.h"

namespace orvan {

namespace {

class TextosTest : public ::testing::Test {
 protected:
  void TearDown() override { FijarIdioma(0); }
};

TEST_F(TextosTest, TraducirCases) {
  const struct {
    int32_t idioma;
    std::string entrada, esperado;
  } casos[] = {
      {0, "Contraseña remota:", "Contraseña remota:"},
      {1, "Contraseña remota:", "Remote password:"},
      {2, "Contraseña remota:", "Senha remota:"},
      {1, "Contraseña remota: ", "Contraseña remota: "},  // trailing blank: not a key
      {2, "contraseña remota:", "contraseña remota:"},    // other case: not a key
      {1, "Servidor", "Server"},
      {2, "Servidor", "Servidor"},
      {1, "Detener", "Stop"},
      {2, "Servicio detenido", "Serviço parado"},
      {1, "Falta orvanservicio.exe en la misma carpeta que esta ventana.",
       "orvanservicio.exe is missing from the folder of this window."},
      {1, "", ""},
      {9, "Salir", "Sair"},  // any index but 0 and 1: Portuguese
  };
  for (const auto& caso : casos) {
    FijarIdioma(caso.idioma);
    EXPECT_EQ(Traducir(caso.entrada), caso.esperado) << caso.idioma << ": " << caso.entrada;
  }
}

TEST_F(TextosTest, EveryRowIsReachable) {
  ASSERT_EQ(std::size(TextosInterfaz), 36u);
  EXPECT_STREQ(TextosInterfaz[16].pt,
               "Serviço instalado mas parado: pressione Instalar serviço para iniciá-lo.");
  for (const TTrad& fila : TextosInterfaz) {
    FijarIdioma(0);
    EXPECT_EQ(Traducir(fila.es), fila.es);
    FijarIdioma(1);
    EXPECT_EQ(Traducir(fila.es), fila.en);
    FijarIdioma(2);
    EXPECT_EQ(Traducir(fila.es), fila.pt);
  }
}

TEST_F(TextosTest, ExtraRowsAreReachableAfterTheOriginalOnes) {
  ASSERT_EQ(std::size(TextosInterfazExtra), 3u);
  for (const TTrad& fila : TextosInterfazExtra) {
    FijarIdioma(0);
    EXPECT_EQ(Traducir(fila.es), fila.es);
    FijarIdioma(1);
    EXPECT_EQ(Traducir(fila.es), fila.en);
    FijarIdioma(2);
    EXPECT_EQ(Traducir(fila.es), fila.pt);
    // No key of the original table is shadowed or repeated.
    for (const TTrad& original : TextosInterfaz) EXPECT_STRNE(original.es, fila.es);
  }
  FijarIdioma(1);
  EXPECT_EQ(Traducir("El servidor está en marcha y atiende a los clientes. ¿Detenerlo y salir?"),
            "The server is running and serving the clients. Stop it and exit?");
  FijarIdioma(2);
  EXPECT_EQ(Traducir("Arrancar al iniciar sesión (minimizado)"),
            "Iniciar ao entrar na sessão (minimizado)");
}

// What the Linux desktop logs: each line comes out whole in the chosen
// language, with the rest of the line (codes, messages) kept.
TEST_F(TextosTest, LinuxLogLinesTranslate) {
  const struct {
    const char* es;
    const char* en;
    const char* pt;
  } casos[] = {
      {"El puerto lo atiende el servicio del sistema (OrvanServer).",
       "The port is served by the system service (OrvanServer).",
       "A porta é atendida pelo serviço do sistema (OrvanServer)."},
      {"Arranque al iniciar sesión activado", "Start at login enabled",
       "Inicialização ao entrar na sessão ativada"},
      {"Arranque al iniciar sesión desactivado", "Start at login disabled",
       "Inicialização ao entrar na sessão desativada"},
      {"No se pudo cambiar el arranque al iniciar sesión: no se pudo escribir /x",
       "Could not change Start at login: no se pudo escribir /x",
       "Não foi possível alterar a inicialização ao entrar na sessão: no se pudo escribir /x"},
      {"Falta orvanservicio en la carpeta del programa.",
       "orvanservicio is missing from the program's folder.",
       "Falta orvanservicio na pasta do programa."},
      {"No se pudo ejecutar orvanservicio (código 2): falta pkexec",
       "Could not run orvanservicio (code 2): pkexec is missing",
       "Não foi possível executar orvanservicio (código 2): falta pkexec"},
      {"No se pudo ejecutar orvanservicio (código 2): falta systemd (systemctl)",
       "Could not run orvanservicio (code 2): systemd (systemctl) is missing",
       "Não foi possível executar orvanservicio (código 2): falta systemd (systemctl)"},
      {"No se pudo ejecutar orvanservicio (código 1): no se pudo arrancar pkexec",
       "Could not run orvanservicio (code 1): pkexec could not be started",
       "Não foi possível executar orvanservicio (código 1): não foi possível iniciar o pkexec"},
      {"Servicio del sistema quitado.", "System service removed.", "Serviço do sistema removido."},
      // The historic Windows line keeps its historic translation.
      {"No se pudo ejecutar orvanservicio.exe (código 5)",
       "Could not run orvanservicio.exe (código 5)",
       "Não foi possível executar orvanservicio.exe (código 5)"},
  };
  for (const auto& c : casos) {
    FijarIdioma(0);
    EXPECT_EQ(TraducirLog(c.es), c.es);
    FijarIdioma(1);
    EXPECT_EQ(TraducirLog(c.es), c.en);
    FijarIdioma(2);
    EXPECT_EQ(TraducirLog(c.es), c.pt);
  }
}

TEST_F(TextosTest, SharedPhraseTranslatesAlikeInBothTables) {
  for (int32_t idioma : {1, 2}) {
    FijarIdioma(idioma);
    EXPECT_EQ(Traducir("Servidor detenido"), TraducirLog("Servidor detenido"));
    EXPECT_EQ(Traducir("No se pudo guardar la configuración"),
              TraducirLog("No se pudo guardar la configuración"));
  }
}

TEST(CodigosIdioma, BothDirections) {
  const struct {
    const char* codigo;
    int32_t indice;
  } desdeCodigo[] = {
      {"es", 0}, {"en", 1}, {"pt", 2},       {" EN ", 1}, {"Pt", 2},
      {"fr", 0}, {"", 0},   {"\ten\r\n", 1}, {"eng", 0},  {"e n", 0},
  };
  for (const auto& caso : desdeCodigo) {
    EXPECT_EQ(IdiomaDesdeCodigo(caso.codigo), caso.indice) << '"' << caso.codigo << '"';
  }
  const struct {
    int32_t indice;
    const char* codigo;
  } aCodigo[] = {{0, "es"}, {1, "en"}, {2, "pt"}, {7, "es"}, {-1, "es"}};
  for (const auto& caso : aCodigo) EXPECT_EQ(CodigoIdioma(caso.indice), caso.codigo);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(IdiomaDesdeCodigo(CodigoIdioma(i)), i);
}

TEST(CodigosIdioma, LanguageNames) {
  ASSERT_EQ(std::size(NombresIdioma), 3u);
  EXPECT_STREQ(NombresIdioma[0], "Español");
  EXPECT_STREQ(NombresIdioma[1], "Inglés");
  EXPECT_STREQ(NombresIdioma[2], "Português");
}

}  // namespace

}  // namespace orvan
