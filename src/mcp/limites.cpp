#include "mcp/limites.h"

#include <utility>

#include "sqlite/db.h"

namespace orvan {

namespace {

thread_local TLimitesConsulta* g_limites = nullptr;

// Checking the clock every 1,000 virtual machine steps costs little and
// stops a statement within a millisecond or so of its deadline.
constexpr int kPasosProgreso = 1000;
constexpr auto kCadaConsultaCliente = std::chrono::milliseconds(100);

int Progreso(void* limites) noexcept {
  return static_cast<TLimitesConsulta*>(limites)->Detener() ? 1 : 0;
}

}  // namespace

int64_t LimiteEfectivo(int64_t pedido, int64_t defecto) {
  const int64_t limite = pedido < 1 ? defecto : pedido;
  return limite > kTopeLimite ? kTopeLimite : limite;
}

EResultadoGrande::EResultadoGrande()
    : std::runtime_error("El resultado es demasiado grande (más de " +
                         std::to_string(kTopeRespuesta >> 20) +
                         " MiB): pida menos filas o columnas, o columnas más cortas.") {}

TLimitesConsulta::TLimitesConsulta(int segundos, std::function<bool()> clienteSeFue,
                                   size_t topeBytes, TCacheConexiones* conexiones)
    : limite_(std::chrono::steady_clock::now() + std::chrono::seconds(segundos)),
      proximaConsulta_(std::chrono::steady_clock::now() + kCadaConsultaCliente),
      segundos_(segundos),
      clienteSeFue_(std::move(clienteSeFue)),
      topeBytes_(topeBytes),
      conexiones_(conexiones),
      anterior_(g_limites) {
  g_limites = this;
}

TLimitesConsulta::~TLimitesConsulta() { g_limites = anterior_; }

TLimitesConsulta* TLimitesConsulta::Actual() { return g_limites; }

bool TLimitesConsulta::Detener() noexcept {
  if (!motivo_.empty()) return true;
  const auto ahora = std::chrono::steady_clock::now();
  try {
    if (ahora >= limite_) {
      motivo_ = "la consulta superó el tiempo límite de " + std::to_string(segundos_) +
                " s ([mcp] LimiteSegundos)";
      return true;
    }
    if (clienteSeFue_ && ahora >= proximaConsulta_) {
      proximaConsulta_ = ahora + kCadaConsultaCliente;
      if (clienteSeFue_()) {
        motivo_ = "la consulta se canceló: el cliente cerró la conexión";
        return true;
      }
    }
  } catch (...) {
    // Out of memory for the message: stop all the same.
    return true;
  }
  return false;
}

void TLimitesConsulta::Contar(size_t bytes) {
  bytes_ += bytes;
  if (bytes_ > topeBytes_) throw EResultadoGrande();
}

void AplicarLimites(TDB& db) {
  db.LimitarLargo(static_cast<int>(kTopeRespuesta));
  db.LimitarPatron(kTopePatron);
  // One call of instr(), replace(), like() ... then also stops at the
  // deadline. A library without the entry points keeps SQLite's own.
  db.AcotarFunciones();
  TLimitesConsulta* limites = TLimitesConsulta::Actual();
  // Set or cleared every time: a cached connection may carry another
  // call's handler.
  db.VigilarProgreso(kPasosProgreso, limites != nullptr ? &Progreso : nullptr, limites);
}

}  // namespace orvan
