#include "sqlite/cache_conexiones.h"

#include <algorithm>
#include <utility>

#include "foundation/cadenas.h"

namespace orvan {

using Reloj = std::chrono::steady_clock;

// --- TConexionPrestada ---

TConexionPrestada::TConexionPrestada(std::unique_ptr<TDB> propia) : db_(std::move(propia)) {}

TConexionPrestada::~TConexionPrestada() { Devolver(); }

TConexionPrestada::TConexionPrestada(TConexionPrestada&& otra) noexcept
    : cache_(std::exchange(otra.cache_, nullptr)),
      db_(std::move(otra.db_)),
      modo_(otra.modo_),
      identidad_(otra.identidad_),
      generacion_(otra.generacion_) {}

TConexionPrestada& TConexionPrestada::operator=(TConexionPrestada&& otra) noexcept {
  if (this != &otra) {
    Devolver();
    cache_ = std::exchange(otra.cache_, nullptr);
    db_ = std::move(otra.db_);
    modo_ = otra.modo_;
    identidad_ = otra.identidad_;
    generacion_ = otra.generacion_;
  }
  return *this;
}

void TConexionPrestada::Devolver() noexcept {
  if (cache_ != nullptr && db_ != nullptr) cache_->Devolver(*this);
  db_.reset();
  cache_ = nullptr;
}

// --- TCacheConexiones ---

TCacheConexiones::TCacheConexiones(std::chrono::milliseconds ocioso) : ocioso_(ocioso) {}

TCacheConexiones::~TCacheConexiones() {
  {
    std::scoped_lock lk(cerrojo_);
    detenido_ = true;
  }
  despertar_.notify_all();
  if (barrendero_.joinable()) barrendero_.join();
  ociosas_.clear();
}

TConexionPrestada TCacheConexiones::Tomar(const std::string& rutaBase, EModoConexion modo, bool nueva) {
  TConexionPrestada prestada;
  prestada.modo_ = modo;
  std::unique_ptr<TDB> ociosa;
  plataforma::TIdentidadArchivo identidad;
  {
    std::unique_lock lk(cerrojo_);
    // A restore is replacing the content: nothing opens until it is done.
    finPausa_.wait(lk, [this] { return pausas_ == 0; });
    prestada.generacion_ = generacion_;
    for (size_t i = ociosas_.size(); !nueva && i-- > 0;) {
      TOciosa& o = ociosas_[i];
      if (o.modo != modo || o.db->RutaBase() != rutaBase) continue;
      ociosa = std::move(o.db);
      identidad = o.identidad;
      ociosas_.erase(ociosas_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  prestada.cache_ = this;
  if (ociosa != nullptr) {
    // The path must still name the file this connection holds: a file
    // moved or replaced since is opened anew.
    const std::optional<plataforma::TIdentidadArchivo> ahora = plataforma::IdentidadArchivo(rutaBase);
    if (ahora && *ahora == identidad) {
      ociosa->Reiniciar();
      prestada.db_ = std::move(ociosa);
      prestada.identidad_ = identidad;
      ++reusadas_;
      return prestada;
    }
    ociosa.reset();
  }
  prestada.db_ = Abrir(rutaBase, modo, prestada.identidad_);
  return prestada;
}

std::unique_ptr<TDB> TCacheConexiones::Abrir(
    const std::string& rutaBase, EModoConexion modo,
    std::optional<plataforma::TIdentidadArchivo>& identidad) {
  identidad.reset();
  // The file's identity before and after the open: a file replaced
  // meanwhile leaves it unknown which one the connection holds.
  const std::optional<plataforma::TIdentidadArchivo> antes = plataforma::IdentidadArchivo(rutaBase);
  auto db = std::make_unique<TDB>(rutaBase);
  ++abiertas_;
  if (modo == EModoConexion::Consulta) db->Exec("PRAGMA query_only=ON");
  // Watched only from here: the set-up above belongs to the kind, not to
  // the unit of work. A library that cannot watch leaves it uncached.
  if (!antes || !db->Vigilar()) return db;
  const std::optional<plataforma::TIdentidadArchivo> despues = plataforma::IdentidadArchivo(rutaBase);
  if (!despues || *despues != *antes) return db;
  db->Reiniciar();
  identidad = despues;
  return db;
}

void TCacheConexiones::Devolver(TConexionPrestada& prestada) noexcept {
  std::unique_ptr<TDB> db = std::move(prestada.db_);
  std::vector<TOciosa> cerrar;
  try {
    // Unknown identity: the connection was never meant to be cached.
    const bool limpia = prestada.identidad_.has_value() && db->Limpia();
    const bool alteraOtras = db->AlteraOtras();
    std::scoped_lock lk(cerrojo_);
    // Idle connections keep statistics this unit changed: none may serve.
    if (alteraOtras) cerrar = SacarTodas();
    // Lent before a Vaciar or a pause (the file may have new content), or
    // the cache is going away.
    const bool vigente = prestada.generacion_ == generacion_ && pausas_ == 0 && !detenido_;
    if (!limpia || !vigente) return;  // closed below, outside the lock
    // The sweeper starts with the first idle connection, not with the cache.
    if (!barrendero_.joinable()) barrendero_ = std::thread([this] { Barrer(); });
    // A small cache: the longest idle connection makes room.
    if (ociosas_.size() >= kMaxOciosas) {
      cerrar.push_back(std::move(ociosas_.front()));
      ociosas_.erase(ociosas_.begin());
    }
    const bool dormido = ociosas_.empty();
    ociosas_.push_back(
        TOciosa{std::move(db), prestada.modo_, *prestada.identidad_, Reloj::now() + ocioso_});
    // Deadlines grow in order: only an empty list leaves the sweeper
    // without one.
    if (dormido) despertar_.notify_one();
  } catch (...) {
    // No memory or no thread for the sweeper: the connection is closed.
  }
}

std::vector<TCacheConexiones::TOciosa> TCacheConexiones::SacarTodas() {
  ++generacion_;
  std::vector<TOciosa> todas;
  todas.swap(ociosas_);
  return todas;
}

void TCacheConexiones::Vaciar() {
  std::vector<TOciosa> cerrar;
  std::scoped_lock lk(cerrojo_);
  cerrar = SacarTodas();
  // Released before `cerrar` goes: declared after it.
}

void TCacheConexiones::Barrer() {
  try {
    std::unique_lock lk(cerrojo_);
    while (!detenido_) {
      if (ociosas_.empty()) {
        despertar_.wait(lk);
        continue;
      }
      const Reloj::time_point ahora = Reloj::now();
      // A copy: the list may grow (and move) while this thread waits.
      const Reloj::time_point primera = ociosas_.front().hasta;
      if (ahora < primera) {
        despertar_.wait_until(lk, primera);
        continue;
      }
      std::vector<TOciosa> vencidas;
      while (!ociosas_.empty() && ociosas_.front().hasta <= ahora) {
        vencidas.push_back(std::move(ociosas_.front()));
        ociosas_.erase(ociosas_.begin());
      }
      // Closing may write to the file (a WAL checkpoint): not under the lock.
      lk.unlock();
      vencidas.clear();
      lk.lock();
    }
  } catch (...) {
    // Out of memory: idle connections wait for the next Vaciar or the end.
  }
}

TCacheConexiones::TPausa::TPausa(TCacheConexiones& cache) : cache_(cache) {
  std::vector<TOciosa> cerrar;
  std::scoped_lock lk(cache_.cerrojo_);
  ++cache_.pausas_;
  cerrar = cache_.SacarTodas();
}

TCacheConexiones::TPausa::~TPausa() {
  {
    std::scoped_lock lk(cache_.cerrojo_);
    --cache_.pausas_;
  }
  cache_.finPausa_.notify_all();
}

TCacheConexiones::TCuentas TCacheConexiones::Cuentas() const {
  TCuentas c;
  c.abiertas = abiertas_.load();
  c.reusadas = reusadas_.load();
  std::scoped_lock lk(cerrojo_);
  c.ociosas = ociosas_.size();
  return c;
}

bool NombraHistoriaDeConexion(std::string_view sql) {
  // "changes" also finds total_changes.
  for (std::string_view nombre :
       {std::string_view("changes"), std::string_view("last_insert_rowid")}) {
    auto igual = [](char a, char b) { return MinusculaAscii(a) == b; };
    if (std::search(sql.begin(), sql.end(), nombre.begin(), nombre.end(), igual) != sql.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace orvan
