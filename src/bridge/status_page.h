// The status page every browser GET (or HEAD) outside /mcp receives: the
// client's address, the URL clients must use, whether the database opens,
// the request count and the uptime. Always Spanish.
//
// Thread rule: any thread; each page probes the database on a connection of
// its own. Never throws for a database failure: the page shows it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace orvan {

// What the page shows, as the router gathers it for one request.
struct TDatosEstado {
  std::string remoto;      // the client's address
  std::string rutaBase;    // the database served
  uint16_t puerto = 0;     // the port listened on
  int32_t peticiones = 0;  // requests served, this one included
  std::time_t inicio = 0;  // when the server was created
  std::time_t ahora = 0;   // the moment of the request
};

std::string HtmlEscape(const std::string& texto);

// "menos de un minuto", "%d min" or "%d h %d min" for the whole minutes
// between two instants.
std::string TextoTiempoEncendido(std::time_t desde, std::time_t hasta);

// "dd/mm/yyyy hh:nn" in local time, with the date and time separators of the
// regional settings the environment names ("/" and ":" by default).
std::string TextoInicio(std::time_t instante);

std::string BuildStatusPage(const TDatosEstado& datos);

}  // namespace orvan
