// Reading the members of tool arguments: wrong types count as missing,
// numbers round to integers.
#include "mcp/argumentos.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvan {

namespace {

TEST(ArgumentosTest, WrongTypesCountAsMissing) {
  const json args = json::parse(
      R"({"t":"  hola \n","n":"5","e":7,"f":2.5,"g":3.5,"h":-2.5,"b":true,"x":1e30,"arr":[1]})");
  EXPECT_EQ(LeerTexto(args, "t"), "  hola \n");
  EXPECT_EQ(LeerTextoRecortado(args, "t"), "hola");
  EXPECT_EQ(LeerTexto(args, "e"), "");
  EXPECT_EQ(LeerTexto(args, "falta"), "");
  EXPECT_EQ(LeerEntero(args, "n", 9), 9);
  EXPECT_EQ(LeerEntero(args, "b", 9), 9);
  EXPECT_EQ(LeerEntero(args, "arr", 9), 9);
  EXPECT_EQ(LeerEntero(args, "e", 9), 7);
  EXPECT_EQ(LeerEntero(args, "f", 9), 2);
  EXPECT_EQ(LeerEntero(args, "g", 9), 4);
  EXPECT_EQ(LeerEntero(args, "h", 9), -2);
  EXPECT_EQ(LeerEntero(args, "x", 9), INT64_MAX);
  EXPECT_FALSE(LeerNumero(args, "n").has_value());
  EXPECT_DOUBLE_EQ(LeerNumero(args, "f").value(), 2.5);
  EXPECT_TRUE(LeerBooleano(args, "b", false));
  EXPECT_FALSE(LeerBooleano(args, "e", false));
  EXPECT_EQ(LeerTexto(json::array(), "t"), "");
}

}  // namespace

}  // namespace orvan
