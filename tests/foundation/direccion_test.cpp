#include "foundation/direccion.h"

#include <gtest/gtest.h>

#include <regex>

namespace orvan {

namespace {

using plataforma::TAdaptador;

TEST(RangoDireccion, ByLeadingText) {
  const struct {
    const char* ip;
    int32_t rango;
  } casos[] = {
      {"192.168.1.20", 1}, {"10.0.0.5", 2},    {"172.16.0.1", 3}, {"172.217.3.4", 3},
      {"8.8.8.8", 4},      {"192.169.0.1", 4}, {"100.1.1.1", 4},  {"", 4},
  };
  for (const auto& caso : casos) EXPECT_EQ(RangoDireccion(caso.ip), caso.rango) << caso.ip;
}

TEST(ElegirDireccion, AdapterLists) {
  const TAdaptador lo{true, {"127.0.0.1"}};
  const struct {
    const char* nombre;
    std::vector<TAdaptador> adaptadores;
    std::string esperado;
  } casos[] = {
      {"no adapters", {}, "127.0.0.1"},
      {"loopback only", {lo}, "127.0.0.1"},
      {"no IPv4 address", {lo, {false, {}}}, "127.0.0.1"},
      {"10 then 192.168", {lo, {false, {"10.0.0.5"}}, {false, {"192.168.1.20"}}}, "192.168.1.20"},
      {"192.168 then 10", {{false, {"192.168.1.20"}}, {false, {"10.0.0.5"}}}, "192.168.1.20"},
      {"tie: first listed wins",
       {{false, {"192.168.0.10"}}, {false, {"192.168.56.1"}}},
       "192.168.0.10"},
      {"tie inside one adapter", {{false, {"10.1.1.1", "10.2.2.2"}}}, "10.1.1.1"},
      {"any 172 beats public", {{false, {"8.8.8.8"}}, {false, {"172.217.3.4"}}}, "172.217.3.4"},
      {"public address alone", {{false, {"8.8.8.8"}}}, "8.8.8.8"},
      {"no lease ignored", {{false, {"0.0.0.0"}}, {false, {"8.8.4.4"}}}, "8.8.4.4"},
      {"127 on a normal adapter ignored", {{false, {"127.0.1.1", " "}}}, "127.0.0.1"},
      {"loopback adapter skipped whatever its address",
       {{true, {"192.168.1.1"}}, {false, {"10.0.0.1"}}},
       "10.0.0.1"},
      {"blanks trimmed", {{false, {" 10.0.0.7\t"}}}, "10.0.0.7"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(ElegirDireccion(caso.adaptadores), caso.esperado) << caso.nombre;
  }
}

TEST(DireccionLocal, GivesAUsableIPv4Address) {
  const std::string ip = DireccionLocal();
  EXPECT_TRUE(std::regex_match(ip, std::regex(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})"))) << ip;
  EXPECT_NE(ip, "0.0.0.0");
  if (ip != "127.0.0.1") {
    EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
  }
}

}  // namespace

}  // namespace orvan
