#include "bridge/batches.h"

#include <optional>

#include "sqlite/cache_conexiones.h"

namespace orvan {

namespace {

// As MCP tool calls do: the clock every thousand virtual machine steps, the
// socket a few times a second.
constexpr int kPasosProgreso = 1000;
constexpr auto kCadaConsultaCliente = std::chrono::milliseconds(100);

// "Parameters" when it is an object, else none.
const json* Parametros(const json& item) {
  auto it = item.find("Parameters");
  return it != item.end() && it->is_object() ? &*it : nullptr;
}

// A statement of "query" or "scalar" runs only when it has result columns;
// one that then may write takes the turn first. `escritor` is declared
// before the statement, so the turn outlives it.
void TurnoSiEscribe(TStmt& st, TTurnoEscritura& turno, std::optional<TEscritorEnTurno>& escritor) {
  if (st.ColumnCount() > 0 && !st.SoloLectura()) escritor.emplace(turno, st.Db());
}

}  // namespace

TPrimeraConsulta FirstQuery(const json& objeto) {
  TPrimeraConsulta q;
  auto it = objeto.find("queries");
  if (it == objeto.end() || !it->is_array() || it->empty() || !(*it)[0].is_object()) return q;
  const json& item = (*it)[0];
  q.encontrada = true;
  q.sql = TextoJson(item, "Query");
  q.params = Parametros(item);
  return q;
}

bool PideConexionNueva(const json& objeto) {
  auto it = objeto.find("queries");
  if (it == objeto.end() || !it->is_array()) return false;
  for (const json& item : *it) {
    if (!item.is_object()) continue;
    auto sql = item.find("Query");
    // Numbers and booleans, the only other texts, name no function.
    if (sql != item.end() && sql->is_string() &&
        NombraHistoriaDeConexion(sql->get_ref<const std::string&>())) {
      return true;
    }
  }
  return false;
}

void RunNonQuery(TDB& db, const json& objeto, TRespuesta& resp, TTurnoEscritura& turno) {
  auto q = FirstQuery(objeto);
  if (!q.encontrada) return ResponderJson(resp, 200, "0");
  int32_t cambios;
  {
    std::optional<TEscritorEnTurno> escritor;
    TStmt st = db.Prepare(q.sql, q.params);
    if (!st.SoloLectura()) escritor.emplace(turno, db);
    st.Step();
    cambios = db.Changes();
  }
  ResponderJson(resp, 200, std::to_string(cambios));
}

void RunQuery(TDB& db, const json& objeto, TRespuesta& resp, TTurnoEscritura& turno) {
  auto q = FirstQuery(objeto);
  if (!q.encontrada) return ResponderJson(resp, 200, "[]");
  TJsonBuf buf;
  {
    std::optional<TEscritorEnTurno> escritor;
    TStmt st = db.Prepare(q.sql, q.params);
    TurnoSiEscribe(st, turno, escritor);
    WriteRows(st, buf);
  }
  // Moved, not copied: a large result exists once in memory.
  ResponderJson(resp, 200, buf.TakeText());
}

void RunScalar(TDB& db, const json& objeto, TRespuesta& resp, TTurnoEscritura& turno) {
  auto q = FirstQuery(objeto);
  if (!q.encontrada) return ResponderJson(resp, 200, "null");
  TJsonBuf buf;
  {
    std::optional<TEscritorEnTurno> escritor;
    TStmt st = db.Prepare(q.sql, q.params);
    TurnoSiEscribe(st, turno, escritor);
    if (st.ColumnCount() > 0 && st.Step() == SQLITE_ROW_) {
      WriteValue(st, 0, buf);
    } else {
      buf.AddNull();
    }
  }
  ResponderJson(resp, 200, buf.TakeText());
}

void RunTransaction(TDB& db, const json& objeto, TRespuesta& resp, TTurnoEscritura& turno) {
  int64_t total = 0;
  {
    TEscritorEnTurno escritor(turno, db);
    db.Exec("BEGIN");
    try {
      auto it = objeto.find("queries");
      if (it != objeto.end() && it->is_array()) {
        for (const json& item : *it) {
          if (!item.is_object()) continue;
          TStmt st = db.Prepare(TextoJson(item, "Query"), Parametros(item));
          st.Step();
          total += db.Changes();
        }
      }
      db.Exec("COMMIT");
    } catch (...) {
      try {
        db.Exec("ROLLBACK");
      } catch (...) {
        // The first error is the one that matters.
      }
      throw;
    }
  }
  ResponderJson(resp, 200, std::to_string(total));
}

TVigiaCliente::TVigiaCliente(TDB& db, std::function<bool()> clienteSeFue)
    : db_(db),
      clienteSeFue_(std::move(clienteSeFue)),
      proximaConsulta_(std::chrono::steady_clock::now() + kCadaConsultaCliente) {
  if (clienteSeFue_) db_.VigilarProgreso(kPasosProgreso, &TVigiaCliente::Progreso, this);
}

TVigiaCliente::~TVigiaCliente() {
  if (clienteSeFue_) db_.VigilarProgreso(0, nullptr, nullptr);
}

int TVigiaCliente::Progreso(void* dato) noexcept {
  auto* vigia = static_cast<TVigiaCliente*>(dato);
  if (vigia->seFue_) return 1;
  const auto ahora = std::chrono::steady_clock::now();
  if (ahora < vigia->proximaConsulta_) return 0;
  vigia->proximaConsulta_ = ahora + kCadaConsultaCliente;
  try {
    vigia->seFue_ = vigia->clienteSeFue_();
  } catch (...) {
    // Unknown: let the statement run.
  }
  return vigia->seFue_ ? 1 : 0;
}

}  // namespace orvan
