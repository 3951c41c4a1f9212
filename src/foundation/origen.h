// Which web pages may call the bridge: the Origin rule against DNS
// rebinding.
//
// Browsers name the page that sent a request in its Origin header; native
// clients (the desktop application, MCP clients, curl) send none and are
// never affected. A page on evil.example whose name an attacker points at
// this PC sends "Origin: http://evil.example:8080" and "Host:
// evil.example:8080": the two agree, so comparing them is not enough. The
// host must also be one a rebinding attacker cannot own: an IP literal,
// localhost, one of this machine's own names, or a name the operator lists
// in [seguridad] HostsPermitidos (offices that reach the server by a DNS
// name).
//
//   TReglaOrigen regla(LeerHostsPermitidos(ini_value));
//   if (req.TieneCabecera("Origin") &&
//       !regla.Permite(req.Cabecera("Origin"), req.Cabecera("Host"))) ... 403
//
// Thread rule: pure functions and an immutable value; any thread. Nothing
// throws except std::bad_alloc.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The names of a HostsPermitidos value: separated by commas, semicolons or
// blanks, lower-cased, one trailing dot removed; empty entries dropped.
std::vector<std::string> LeerHostsPermitidos(std::string_view valor);

// An origin or a Host value taken apart: host lower-cased (IPv6 literals keep
// their brackets), port explicit. `valido` is false for anything that is not
// a plain scheme://host[:port] origin ("null", a path, userinfo, a bad port).
struct TAutoridad {
  bool valido = false;
  std::string host;
  std::string puerto;
};
TAutoridad AutoridadDeOrigen(std::string_view origen);
// A Host header; the port defaults to 80 (the bridge speaks plain HTTP).
TAutoridad AutoridadDeHost(std::string_view host);

// True for a dotted-quad IPv4 literal or a bracketed IPv6 literal.
bool EsLiteralIp(std::string_view host);

// The log line of a refused request: "Origen rechazado: <origin> (Host
// <host>) desde <address>", the outside texts made safe by TextoLog.
std::string LineaOrigenRechazado(std::string_view origen, std::string_view host,
                                 const std::string& remoto);

class TReglaOrigen {
 public:
  // `permitidos`: names accepted besides IP literals, localhost and the
  // machine's own names (already lower-cased, e.g. from LeerHostsPermitidos).
  // `propios`: the machine's names; the default asks the system.
  explicit TReglaOrigen(std::vector<std::string> permitidos);
  TReglaOrigen(std::vector<std::string> permitidos, std::vector<std::string> propios);

  // For a request that carries an Origin: true when the Origin's host:port
  // equals the Host header's and that host is an IP literal, localhost (or a
  // name under .localhost), a machine name or a listed name. Letter case and
  // a default port written or left out do not matter; "null", a missing Host
  // or anything unparsable is refused.
  bool Permite(std::string_view origen, std::string_view host) const;

 private:
  bool HostDeConfianza(const std::string& host) const;

  std::vector<std::string> permitidos_;
  std::vector<std::string> propios_;
};

}  // namespace orvan
