// The status page every browser GET (or HEAD) outside /mcp receives: the
// client's address, the URL clients must use, whether the database opens,
// the request count and the uptime. Always Spanish.
//
// Thread rule: any thread; each page probes the database on a connection of
// its own. Never throws for a database failure: the page shows it.
#pragma once

#include <ctime>
#include <string>

class TKardexServer;
struct TPeticion;

std::string HtmlEscape(const std::string& texto);

// "menos de un minuto", "%d min" or "%d h %d min" for the whole minutes
// between two instants.
std::string TextoTiempoEncendido(std::time_t desde, std::time_t hasta);

// "dd/mm/yyyy hh:nn" in local time, with the date and time separators of the
// regional settings the environment names ("/" and ":" by default).
std::string TextoInicio(std::time_t instante);

std::string BuildStatusPage(const TKardexServer& servidor, const TPeticion& req);
