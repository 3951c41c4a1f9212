#include "foundation/origen.h"

#include <charconv>

#include "foundation/cadenas.h"
#include "foundation/log.h"
#include "platform/platform.h"

namespace orvan {

namespace {

// "host[:port]" (IPv6 literals in brackets) into `a`; `porDefecto` when no
// port is written.
TAutoridad Partir(std::string_view texto, const char* porDefecto) {
  TAutoridad a;
  if (texto.empty()) return a;
  std::string_view host = texto;
  std::string_view puerto;
  if (texto.front() == '[') {
    const size_t cierre = texto.find(']');
    if (cierre == std::string_view::npos) return a;
    host = texto.substr(0, cierre + 1);
    std::string_view resto = texto.substr(cierre + 1);
    if (!resto.empty()) {
      if (resto.front() != ':') return a;
      puerto = resto.substr(1);
      if (puerto.empty()) return a;
    }
  } else {
    const size_t dos = texto.find(':');
    if (dos != std::string_view::npos) {
      host = texto.substr(0, dos);
      puerto = texto.substr(dos + 1);
      if (puerto.empty()) return a;
    }
  }
  if (host.empty()) return a;
  for (char c : host) {
    // Userinfo, paths, queries and blanks have no place in a host.
    if (static_cast<unsigned char>(c) <= 32 || c == '@' || c == '/' || c == '?' || c == '#' ||
        c == '\\') {
      return a;
    }
  }
  int numero = 0;
  if (puerto.empty()) {
    a.puerto = porDefecto;
  } else {
    auto [fin, ec] = std::from_chars(puerto.data(), puerto.data() + puerto.size(), numero);
    if (ec != std::errc() || fin != puerto.data() + puerto.size() || numero < 1 || numero > 65535 ||
        puerto.front() == '+' || puerto.front() == '-') {
      return a;
    }
    a.puerto = std::to_string(numero);
  }
  a.host = MinusculasAscii(host);
  a.valido = true;
  return a;
}

bool EsIpv4(std::string_view h) {
  int partes = 0;
  size_t i = 0;
  while (true) {
    size_t j = i;
    int valor = 0;
    while (j < h.size() && h[j] >= '0' && h[j] <= '9' && j - i < 3) {
      valor = valor * 10 + (h[j] - '0');
      ++j;
    }
    if (j == i || valor > 255) return false;
    ++partes;
    if (j == h.size()) return partes == 4;
    if (h[j] != '.' || partes == 4) return false;
    i = j + 1;
  }
}

bool EsIpv6(std::string_view h) {
  if (h.size() < 4 || h.front() != '[' || h.back() != ']') return false;
  bool dosPuntos = false;
  for (char c : h.substr(1, h.size() - 2)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (c == ':') dosPuntos = true;
    if (!hex && c != ':' && c != '.') return false;
  }
  return dosPuntos;
}

// A DNS name written with its root dot ("localhost.") is the same name.
std::string SinPuntoFinal(std::string nombre) {
  if (nombre.size() > 1 && nombre.back() == '.') nombre.pop_back();
  return nombre;
}

bool TerminaCon(const std::string& texto, std::string_view fin) {
  return texto.size() >= fin.size() &&
         texto.compare(texto.size() - fin.size(), fin.size(), fin) == 0;
}

// The system's names for this machine, in the forms a browser may be given:
// as reported, the first label alone, and that label under .local (mDNS).
std::vector<std::string> NombresDelEquipo() {
  std::vector<std::string> nombres;
  for (const std::string& n : plataforma::NombresEquipo()) {
    const std::string nombre = SinPuntoFinal(MinusculasAscii(RecortarVista(n)));
    if (nombre.empty()) continue;
    nombres.push_back(nombre);
    const std::string corto = nombre.substr(0, nombre.find('.'));
    nombres.push_back(corto);
    nombres.push_back(corto + ".local");
  }
  return nombres;
}

}  // namespace

std::vector<std::string> LeerHostsPermitidos(std::string_view valor) {
  std::vector<std::string> nombres;
  std::string actual;
  auto cerrar = [&] {
    const std::string nombre = SinPuntoFinal(MinusculasAscii(actual));
    if (!nombre.empty() && nombre != ".") nombres.push_back(nombre);
    actual.clear();
  };
  for (char c : valor) {
    if (c == ',' || c == ';' || static_cast<unsigned char>(c) <= 32) {
      cerrar();
    } else {
      actual.push_back(c);
    }
  }
  cerrar();
  return nombres;
}

TAutoridad AutoridadDeOrigen(std::string_view origen) {
  origen = RecortarVista(origen);
  const size_t separador = origen.find("://");
  if (separador == std::string_view::npos) return {};  // "null" and the like
  const std::string esquema = MinusculasAscii(origen.substr(0, separador));
  const char* porDefecto = nullptr;
  if (esquema == "http") porDefecto = "80";
  if (esquema == "https") porDefecto = "443";
  if (porDefecto == nullptr) return {};
  std::string_view autoridad = origen.substr(separador + 3);
  // An origin is scheme, host and port only; a trailing "/" is tolerated.
  if (!autoridad.empty() && autoridad.back() == '/') autoridad.remove_suffix(1);
  return Partir(autoridad, porDefecto);
}

TAutoridad AutoridadDeHost(std::string_view host) { return Partir(RecortarVista(host), "80"); }

bool EsLiteralIp(std::string_view host) { return EsIpv4(host) || EsIpv6(host); }

std::string LineaOrigenRechazado(std::string_view origen, std::string_view host,
                                 const std::string& remoto) {
  return "Origen rechazado: " + TextoLog(origen) + " (Host " + TextoLog(host) + ") desde " + remoto;
}

TReglaOrigen::TReglaOrigen(std::vector<std::string> permitidos)
    : TReglaOrigen(std::move(permitidos), NombresDelEquipo()) {}

TReglaOrigen::TReglaOrigen(std::vector<std::string> permitidos, std::vector<std::string> propios)
    : permitidos_(std::move(permitidos)), propios_(std::move(propios)) {}

bool TReglaOrigen::HostDeConfianza(const std::string& host) const {
  if (EsLiteralIp(host)) return true;
  const std::string nombre = SinPuntoFinal(host);
  if (nombre == "localhost" || TerminaCon(nombre, ".localhost")) return true;
  for (const std::string& n : propios_) {
    if (nombre == n) return true;
  }
  for (const std::string& n : permitidos_) {
    if (nombre == n) return true;
  }
  return false;
}

bool TReglaOrigen::Permite(std::string_view origen, std::string_view host) const {
  const TAutoridad o = AutoridadDeOrigen(origen);
  const TAutoridad h = AutoridadDeHost(host);
  if (!o.valido || !h.valido) return false;
  if (o.host != h.host || o.puerto != h.puerto) return false;
  return HostDeConfianza(o.host);
}

}  // namespace orvan
