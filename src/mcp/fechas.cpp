#include "mcp/fechas.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "foundation/cadenas.h"
#include "mcp/resultados.h"
#include "platform/platform.h"

namespace orvan {

namespace {

void CivilDesdeDias(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = yoe + era * 400 + (m <= 2);
}

// The offset from UTC in force now, in seconds east of Greenwich.
int64_t DesfaseActual() { return plataforma::DesfaseUtc(std::time(nullptr)); }

}  // namespace

bool LeerFecha(std::string_view texto, int64_t& segundos) {
  using namespace std::chrono;
  const std::string_view t = RecortarVista(texto);
  if (t.size() < 10) return false;
  const std::optional<year_month_day> dia = LeerDiaAAAAMMDD(t);
  if (!dia || dia->year() < year{1900} || dia->year() > year{2200}) return false;
  const int64_t dias = sys_days{*dia}.time_since_epoch().count();
  segundos = dias * 86400 - DesfaseActual();
  return true;
}

std::string FechaATexto(int64_t segundos) {
  if (segundos <= 0) return std::string();
  const int64_t local = segundos + DesfaseActual();
  int64_t dias = local / 86400;
  if (local % 86400 < 0) dias--;
  int64_t y, m, d;
  CivilDesdeDias(dias, y, m, d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return buf;
}

std::optional<json> FiltrarFechas(const std::string& desde, const std::string& hasta,
                                  std::string_view columna, EstiloErrorFecha estilo,
                                  std::string& sql, json& parametros) {
  const auto error = [estilo](const char* nombre, const std::string& valor) {
    std::string texto = std::string("Fecha \"") + nombre + "\" invalida";
    if (estilo == EstiloErrorFecha::ConValor) texto += ": \"" + valor + "\"";
    return ResultadoTexto(texto + ". Use AAAA-MM-DD.", true);
  };
  int64_t segundos = 0;
  if (!desde.empty()) {
    if (!LeerFecha(desde, segundos)) return error("desde", desde);
    sql += " AND ";
    sql += columna;
    sql += " >= @desde";
    parametros["desde"] = segundos;
  }
  if (!hasta.empty()) {
    if (!LeerFecha(hasta, segundos)) return error("hasta", hasta);
    sql += " AND ";
    sql += columna;
    sql += " <= @hasta";
    parametros["hasta"] = segundos + 86399;  // the whole "hasta" day
  }
  return std::nullopt;
}

}  // namespace orvan
