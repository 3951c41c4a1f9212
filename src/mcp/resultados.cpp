#include "mcp/resultados.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "mcp/escritor.h"
#include "mcp/fechas.h"
#include "sqlite/db.h"

namespace orvan {

namespace {

// The bytes the spaced JSON text of the current row takes (close enough:
// numbers are counted at their longest).
size_t LargoFila(TStmt& stmt) {
  const int n = stmt.ColumnCount();
  size_t total = 6;  // "{ ", " }" and the ", " before the next row
  for (int i = 0; i < n; ++i) {
    total += LargoEscapado(stmt.ColumnName(i)) + 7;  // quotes, " : ", ", "
    switch (stmt.ColumnType(i)) {
      case SQLITE_INTEGER_:
        total += 20;
        break;
      case SQLITE_FLOAT_:
        total += 32;
        break;
      case SQLITE_NULL_:
        total += 4;
        break;
      default:
        total += LargoEscapado(stmt.ColumnTextView(i)) + 2;
        break;
    }
  }
  return total;
}

}  // namespace

// ---- Results ----

json ResultadoTexto(const std::string& texto, bool esError) {
  json parte = json::object();
  parte["type"] = "text";
  parte["text"] = texto;
  json resultado = json::object();
  resultado["content"] = json::array();
  resultado["content"].push_back(std::move(parte));
  resultado["isError"] = esError;
  return resultado;
}

json ResultadoFilas(const std::string& titulo, const std::string& error, const json& filas) {
  if (!error.empty()) return ResultadoTexto("Error de base de datos: " + error, true);
  if (filas.is_array() && !filas.empty()) {
    return ResultadoTexto(titulo + "\n\n" + TextoJsonMcp(filas), false);
  }
  return ResultadoTexto(titulo + "\n\nSin resultados.", false);
}

// ---- Queries ----

void HacerSoloLectura(TDB& db) {
  db.Exec("PRAGMA query_only=ON");
  AplicarLimites(db);
}

TConexionPrestada ConexionLectura(const std::string& rutaBase) {
  const TLimitesConsulta* limites = TLimitesConsulta::Actual();
  if (limites == nullptr || limites->Conexiones() == nullptr) {
    TConexionPrestada propia(std::make_unique<TDB>(rutaBase));
    HacerSoloLectura(*propia);
    return propia;
  }
  // The cache makes it read-only when it opens it; limits are per call.
  TConexionPrestada db = limites->Conexiones()->Tomar(rutaBase, EModoConexion::Consulta);
  AplicarLimites(*db);
  return db;
}

json FilaAJson(TStmt& stmt) {
  if (TLimitesConsulta* limites = TLimitesConsulta::Actual()) limites->Contar(LargoFila(stmt));
  json fila = json::object();
  const int n = stmt.ColumnCount();
  for (int i = 0; i < n; ++i) {
    std::string nombre = stmt.ColumnName(i);
    if (fila.contains(nombre)) {
      throw std::runtime_error("Duplicate object member: \"" + nombre + "\"");
    }
    json valor;
    switch (stmt.ColumnType(i)) {
      case SQLITE_INTEGER_: {
        const int64_t v = stmt.ColumnInt64(i);
        if (nombre == "fecha" || nombre == "fecha2") {
          valor = FechaATexto(v);
        } else {
          valor = v;
        }
        break;
      }
      case SQLITE_FLOAT_: {
        const double v = stmt.ColumnDouble(i);
        if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
          valor = static_cast<int64_t>(v);
        } else {
          valor = TJSONNumeroPlano(v).AsValue();
        }
        break;
      }
      case SQLITE_NULL_:
        valor = nullptr;
        break;
      default:
        valor = stmt.ColumnText(i);
        break;
    }
    fila[nombre] = std::move(valor);
  }
  return fila;
}

bool ConsultarFilas(const std::string& rutaBase, const std::string& sql, const json* parametros,
                    json& filas, std::string& error) {
  return ConsultarFilas(rutaBase, sql, parametros, filas, error, nullptr);
}

bool ConsultarFilas(const std::string& rutaBase, const std::string& sql, const json* parametros,
                    json& filas, std::string& error, const std::function<void(TDB&)>& ajustar) {
  filas = json::array();
  error.clear();
  try {
    TConexionPrestada db = ConexionLectura(rutaBase);
    if (ajustar) ajustar(*db);
    TStmt stmt = db->Prepare(sql, parametros);
    while (stmt.Step() == SQLITE_ROW_) filas.push_back(FilaAJson(stmt));
    return true;
  } catch (const EResultadoGrande&) {
    filas = json::array();  // the memory goes now, not with the caller
    throw;
  } catch (const std::exception& e) {
    // A statement the limits stopped fails with their reason, not with
    // SQLite's bare "interrupted".
    const TLimitesConsulta* limites = TLimitesConsulta::Actual();
    error = limites != nullptr && !limites->Motivo().empty() ? limites->Motivo() : e.what();
    return false;
  }
}

bool ContarFilas(const std::string& rutaBase, const std::string& sqlInterna,
                 const std::string& extras, const json* parametros, json& fila) {
  fila = nullptr;
  std::string sql = "SELECT COUNT(*) AS n";
  if (!extras.empty()) sql += ", " + extras;
  sql += " FROM (" + sqlInterna + ")";
  json filas;
  std::string error;
  if (!ConsultarFilas(rutaBase, sql, parametros, filas, error) || filas.empty()) return false;
  fila = filas[0];
  return true;
}

}  // namespace orvan
