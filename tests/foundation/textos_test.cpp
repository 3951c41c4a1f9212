#include "foundation/textos.h"

#include <gtest/gtest.h>

#include <iterator>

#include "foundation/log.h"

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
      {1, "Falta orvanservicio en la misma carpeta que esta ventana.",
       "orvanservicio is missing from the folder of this window."},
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
