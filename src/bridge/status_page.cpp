#include "bridge/status_page.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/direccion.h"
#include "platform/platform.h"
#include "sqlite/db.h"

namespace orvan {

namespace {

std::string EstadoBase(const std::string& rutaBase, std::string& estilo) {
  estilo.clear();
  try {
    TDB db(rutaBase);
    db.Exec("SELECT 1");
    return "conectada";
  } catch (const std::exception& e) {
    estilo = " style=\"color:#a3232a\"";
    return std::string("no disponible: ") + e.what();
  }
}

constexpr const char kCabeza[] =
    "<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\"><title>Orvan Server - Conectado</title><style>"
    "body{margin:0;font-family:Segoe UI,system-ui,Arial,sans-serif;background:#f4f6f8;color:"
    "#1f2d3d;display:flex;min-height:100vh;align-items:center;justify-content:center;padding:24px}"
    ".t{background:#fff;border:1px solid #dde3ea;border-radius:14px;max-width:560px;width:100%;"
    "box-shadow:0 8px 30px rgba(16,42,67,.08);padding:26px 30px}.m{font-size:12px;letter-spacing:"
    ".14em;text-transform:uppercase;color:#7b8794}h1{font-size:28px;margin:6px 0 16px}.ok{display:"
    "inline-flex;align-items:center;gap:10px;background:#e8f7ee;color:#0f7b3f;border:1px solid "
    "#b7e4c9;border-radius:999px;padding:8px 16px;font-weight:700}.p{width:10px;height:10px;"
    "border-radius:50%;background:#12a150;box-shadow:0 0 0 4px #cdeedd}table{width:100%;"
    "border-collapse:collapse;font-size:14px;margin-top:18px}td{padding:7px 0;border-top:1px solid "
    "#eef1f4;vertical-align:top}td:first-child{color:#6b7785;width:46%}code{font-family:Consolas,"
    "monospace;font-size:13px;overflow-wrap:anywhere}.f{margin-top:16px;font-size:12px;color:"
    "#8b96a3;line-height:1.5}"
    "</style></head><body><div class=\"t\"><div class=\"m\">OrvanServer - puente SQLite para "
    "KardexOrvan</div><h1>Orvan Server</h1><div class=\"ok\"><span class=\"p\"></span>Conectado "
    "OK</div><table><tr><td>Est&aacute; entrando desde</td><td><code>";

constexpr const char kPie[] =
    "<tr><td>Versi&oacute;n</td><td>OrvanServer 1.0</td></tr></table>"
    "<div class=\"f\">Esta p&aacute;gina solo confirma que el servidor responde desde este "
    "equipo. La aplicaci&oacute;n KardexOrvan usa <code>/proxy</code> por POST; el "
    "resto de rutas, como esta, devuelven este estado.</div></div></body></html>";

}  // namespace

std::string HtmlEscape(const std::string& texto) {
  std::string s;
  s.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      default:
        s += c;
    }
  }
  return s;
}

std::string TextoTiempoEncendido(std::time_t desde, std::time_t hasta) {
  long long diferencia = static_cast<long long>(hasta) - static_cast<long long>(desde);
  if (diferencia < 0) diferencia = -diferencia;
  const long long m = diferencia / 60;
  if (m < 1) return "menos de un minuto";
  if (m < 60) return std::to_string(m) + " min";
  return std::to_string(m / 60) + " h " + std::to_string(m % 60) + " min";
}

std::string TextoInicio(std::time_t instante) {
  std::tm t{};
  plataforma::HoraLocal(instante, t);
  const plataforma::TFormatoRegional formato = plataforma::FormatoRegional();
  const char fecha = formato.fecha, hora = formato.hora;
  char texto[64];
  std::snprintf(texto, sizeof texto, "%02d%c%02d%c%04d %02d%c%02d", t.tm_mday, fecha, t.tm_mon + 1,
                fecha, t.tm_year + 1900, t.tm_hour, hora, t.tm_min);
  return texto;
}

std::string BuildStatusPage(const TDatosEstado& datos) {
  std::string estilo;
  const std::string estado = EstadoBase(datos.rutaBase, estilo);

  std::string h;
  h.reserve(4096);
  h += kCabeza;
  h += HtmlEscape(datos.remoto);
  h += "</code></td></tr>";
  h += "<tr><td>URL para los clientes</td><td><code>http://";
  h += HtmlEscape(DireccionLocal());
  h += ":";
  h += std::to_string(datos.puerto);
  h += "/proxy</code></td></tr>";
  h += "<tr><td>Base de datos</td><td";
  h += estilo;
  h += ">";
  h += HtmlEscape(estado);
  h += " &middot; ";
  h += HtmlEscape(plataforma::TextoRuta(plataforma::Ruta(datos.rutaBase).filename()));
  h += "</td></tr>";
  h += "<tr><td>Peticiones atendidas</td><td>";
  h += std::to_string(datos.peticiones);
  h += "</td></tr>";
  h += "<tr><td>Servidor encendido</td><td>";
  h += TextoInicio(datos.inicio);
  h += " (hace ";
  h += TextoTiempoEncendido(datos.inicio, datos.ahora);
  h += ")</td></tr>";
  h += kPie;
  return h;
}

}  // namespace orvan
