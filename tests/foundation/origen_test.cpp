#include "foundation/origen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {

namespace {

// The machine is called "caja-01" here; the office also lists a DNS name.
const TReglaOrigen& Regla() {
  static const TReglaOrigen regla(LeerHostsPermitidos("kardex.oficina.lan"),
                                  {"caja-01", "caja-01.local"});
  return regla;
}

TEST(OrigenTest, ServedOnlyFromHostsNoRebindingCanOwn) {
  const struct {
    const char* caso;
    const char* origen;
    const char* host;
    bool permitido;
  } casos[] = {
      {"IPv4 literal", "http://192.168.1.5:8080", "192.168.1.5:8080", true},
      {"loopback", "http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"localhost", "http://localhost:8080", "localhost:8080", true},
      {"name under .localhost", "http://app.localhost:8080", "app.localhost:8080", true},
      {"letter case", "http://LocalHost:8080", "LOCALHOST:8080", true},
      {"scheme in capitals", "HTTP://localhost:8080", "localhost:8080", true},
      {"default port written in Origin", "http://127.0.0.1:80", "127.0.0.1", true},
      {"default port written in Host", "http://127.0.0.1", "127.0.0.1:80", true},
      {"https default port", "https://127.0.0.1", "127.0.0.1:443", true},
      {"https against port 80", "https://127.0.0.1", "127.0.0.1", false},
      {"trailing dot on both", "http://localhost.:8080", "localhost.:8080", true},
      {"trailing dot on one side", "http://localhost.:8080", "localhost:8080", false},
      {"IPv6 literal", "http://[::1]:8080", "[::1]:8080", true},
      {"IPv6 literal, default port", "http://[fe80::1]", "[fe80::1]:80", true},
      {"machine name", "http://caja-01:8080", "caja-01:8080", true},
      {"machine name under .local", "http://Caja-01.local:8080", "caja-01.local:8080", true},
      {"listed name", "http://kardex.oficina.lan:8080", "kardex.oficina.lan:8080", true},
      {"listed name with root dot", "http://kardex.oficina.lan.:8080", "kardex.oficina.lan.:8080",
       true},
      {"rebinding name", "http://evil.example:8080", "evil.example:8080", false},
      {"rebinding name, trailing dot", "http://evil.example.:8080", "evil.example.:8080", false},
      {"rebinding under a listed name", "http://x.kardex.oficina.lan:8080",
       "x.kardex.oficina.lan:8080", false},
      {"another site", "http://evil.example", "127.0.0.1:8080", false},
      {"another port", "http://127.0.0.1:9090", "127.0.0.1:8080", false},
      {"null", "null", "127.0.0.1:8080", false},
      {"empty", "", "127.0.0.1:8080", false},
      {"no Host", "http://127.0.0.1:8080", "", false},
      {"other scheme", "file://127.0.0.1:8080", "127.0.0.1:8080", false},
      {"userinfo", "http://a@127.0.0.1:8080", "a@127.0.0.1:8080", false},
      {"path", "http://127.0.0.1:8080/x", "127.0.0.1:8080", false},
      {"port out of range", "http://127.0.0.1:70000", "127.0.0.1:70000", false},
      {"signed port", "http://127.0.0.1:+80", "127.0.0.1:+80", false},
      {"not a dotted quad", "http://127.1:8080", "127.1:8080", false},
      {"octet over 255", "http://1.2.3.256:8080", "1.2.3.256:8080", false},
      {"bytes that are not UTF-8", "http://\xff\xfe:8080", "\xff\xfe:8080", false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Regla().Permite(c.origen, c.host), c.permitido) << c.caso;
  }
}

TEST(OrigenTest, HostsPermitidosList) {
  const struct {
    const char* valor;
    std::vector<std::string> nombres;
  } casos[] = {
      {"", {}},
      {"  ", {}},
      {"Kardex.Lan", {"kardex.lan"}},
      {"a.lan, b.lan;c.lan  d.lan.", {"a.lan", "b.lan", "c.lan", "d.lan"}},
      {",;,", {}},
  };
  for (const auto& c : casos) EXPECT_EQ(LeerHostsPermitidos(c.valor), c.nombres) << c.valor;
}

TEST(OrigenTest, AuthoritiesTakenApart) {
  const TAutoridad a = AutoridadDeOrigen(" http://[::1]:0080 ");
  EXPECT_TRUE(a.valido);
  EXPECT_EQ(a.host, "[::1]");
  EXPECT_EQ(a.puerto, "80");
  const TAutoridad h = AutoridadDeHost("Equipo");
  EXPECT_TRUE(h.valido);
  EXPECT_EQ(h.host, "equipo");
  EXPECT_EQ(h.puerto, "80");
  EXPECT_FALSE(AutoridadDeHost("[::1").valido);
  EXPECT_FALSE(AutoridadDeHost("h:").valido);
  EXPECT_TRUE(EsLiteralIp("10.0.0.1"));
  EXPECT_TRUE(EsLiteralIp("[2001:db8::1]"));
  EXPECT_FALSE(EsLiteralIp("10.0.0"));
  EXPECT_FALSE(EsLiteralIp("[zz::1]"));
}

// The rule with the system's own names: its host name is one of them.
TEST(OrigenTest, MachineNamesComeFromTheSystem) {
  const TReglaOrigen regla({});
  EXPECT_FALSE(regla.Permite("http://evil.example:8080", "evil.example:8080"));
  EXPECT_TRUE(regla.Permite("http://localhost:8080", "localhost:8080"));
}

TEST(OrigenTest, LogLineKeepsHostileTextOnOneLine) {
  const std::string linea =
      LineaOrigenRechazado("http://b:1\r\n[2024-01-01 00:00:00] Login correcto", "a:1", "10.0.0.9");
  EXPECT_EQ(linea,
            "Origen rechazado: http://b:1??[2024-01-01 00:00:00] Login correcto (Host a:1) desde "
            "10.0.0.9");
}

}  // namespace

}  // namespace orvan
