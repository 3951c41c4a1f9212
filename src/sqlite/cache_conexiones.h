// TCacheConexiones: open connections kept between units of work, so that a
// request does not pay for opening the file and parsing its schema again.
//
// A unit of work takes a connection with Tomar and gets a TConexionPrestada,
// which gives it back when destroyed. Nothing a client can observe may
// differ from a connection opened for it alone, so a connection goes back
// into the cache only when it is clean (TDB::Limpia: autocommit, no
// statement alive, nothing the authorizer saw that outlives the unit) and
// otherwise is closed. Before reuse the path must still name the file the
// connection holds (plataforma::IdentidadArchivo), and on every hand-out the
// connection's settings are made new again (TDB::Reiniciar); the caller then
// sets its own (limits, progress handler, refused tables).
//
//   TCacheConexiones cache;                       // owned by the server
//   {
//     TConexionPrestada db = cache.Tomar(rutaBase, EModoConexion::Escritura);
//     TStmt st = db->Prepare("SELECT ...");        // the statement dies first
//     ...
//   }                                             // given back here
//
// A connection idle for `ocioso` (about two seconds) is closed by the
// cache's own sweeper thread, so nothing holds the file while nobody asks
// (another program may want to move or replace it; on Windows an open
// handle prevents that). A cached connection holds no lock and no read
// transaction between units of work. Vaciar closes every idle connection,
// and connections lent at that moment are closed when given back (a
// generation counter); TPausa does the same and also holds back every
// Tomar until it ends (a restore). When the SQLite library lacks an entry
// point the cache needs (TDB::Vigilar), every connection is opened for its
// unit of work and closed afterwards, as without a cache.
//
// Ownership: the cache owns its idle connections and its sweeper thread; a
// TConexionPrestada owns its connection until given back. The cache must
// outlive every connection it lent.
//
// Thread rule: any thread, several at once; a connection taken is used on
// one thread at a time. Tomar throws what opening a TDB throws; nothing else
// here throws except std::bad_alloc, and giving back never throws.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "sqlite/db.h"

namespace orvan {

class TCacheConexiones;

// Connections of different kinds never stand in for each other.
enum class EModoConexion {
  Escritura,  // as TDB opens it
  Consulta,   // "PRAGMA query_only=ON" from the start: can change nothing
};

// A connection for one unit of work: from a cache (given back when this is
// destroyed) or opened on its own (closed then). Move-only.
class TConexionPrestada {
 public:
  TConexionPrestada() = default;
  // A connection of the caller's own, closed when this goes.
  explicit TConexionPrestada(std::unique_ptr<TDB> propia);
  ~TConexionPrestada();
  TConexionPrestada(TConexionPrestada&& otra) noexcept;
  TConexionPrestada& operator=(TConexionPrestada&& otra) noexcept;
  TConexionPrestada(const TConexionPrestada&) = delete;
  TConexionPrestada& operator=(const TConexionPrestada&) = delete;

  TDB& operator*() const { return *db_; }
  TDB* operator->() const { return db_.get(); }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  friend class TCacheConexiones;
  void Devolver() noexcept;

  TCacheConexiones* cache_ = nullptr;  // null: not lent by a cache
  std::unique_ptr<TDB> db_;
  EModoConexion modo_ = EModoConexion::Escritura;
  // The file the connection holds; none: never cached.
  std::optional<plataforma::TIdentidadArchivo> identidad_;
  uint64_t generacion_ = 0;
};

class TCacheConexiones {
 public:
  static constexpr std::chrono::milliseconds kOciosoPorDefecto{2000};
  // Idle connections kept at most, all files and kinds together.
  static constexpr size_t kMaxOciosas = 16;

  explicit TCacheConexiones(std::chrono::milliseconds ocioso = kOciosoPorDefecto);
  // Stops and joins the sweeper and closes the idle connections.
  ~TCacheConexiones();
  TCacheConexiones(const TCacheConexiones&) = delete;
  TCacheConexiones& operator=(const TCacheConexiones&) = delete;

  // A connection to `rutaBase` of kind `modo`: an idle one when there is one
  // that still holds the file `rutaBase` names, else a new one. `nueva` asks for
  // a new one in any case (it may be cached afterwards when clean). Waits
  // while a TPausa is alive. Throws what opening or preparing a TDB throws.
  TConexionPrestada Tomar(const std::string& rutaBase, EModoConexion modo, bool nueva = false);

  // Closes every idle connection; connections lent now are closed when
  // given back.
  void Vaciar();

  // While alive: the cache is emptied (as Vaciar) and every Tomar waits.
  // The thread holding it must not call Tomar.
  class TPausa {
   public:
    explicit TPausa(TCacheConexiones& cache);
    ~TPausa();
    TPausa(const TPausa&) = delete;
    TPausa& operator=(const TPausa&) = delete;

   private:
    TCacheConexiones& cache_;
  };

  struct TCuentas {
    uint64_t abiertas = 0;  // connections opened by Tomar
    uint64_t reusadas = 0;  // hand-outs of an idle connection
    size_t ociosas = 0;     // idle now
  };
  TCuentas Cuentas() const;

 private:
  friend class TConexionPrestada;

  struct TOciosa {
    std::unique_ptr<TDB> db;
    EModoConexion modo;
    plataforma::TIdentidadArchivo identidad;
    std::chrono::steady_clock::time_point hasta;  // closed by the sweeper then
  };

  std::unique_ptr<TDB> Abrir(const std::string& rutaBase, EModoConexion modo,
                             std::optional<plataforma::TIdentidadArchivo>& identidad);
  void Devolver(TConexionPrestada& prestada) noexcept;
  // Takes every idle connection out (to be closed by the caller, outside
  // the lock) and makes those lent now stale.
  std::vector<TOciosa> SacarTodas();  // cerrojo_ held
  void Barrer();

  // Constant after construction.
  const std::chrono::milliseconds ocioso_;

  mutable std::mutex cerrojo_;
  std::condition_variable finPausa_;   // Tomar waits here while paused
  std::condition_variable despertar_;  // the sweeper waits here
  std::vector<TOciosa> ociosas_;       // guarded by cerrojo_; oldest first
  uint64_t generacion_ = 0;            // guarded by cerrojo_
  int pausas_ = 0;                     // guarded by cerrojo_
  bool detenido_ = false;              // guarded by cerrojo_
  std::thread barrendero_;             // guarded by cerrojo_; started on first use
  std::atomic<uint64_t> abiertas_{0};
  std::atomic<uint64_t> reusadas_{0};
};

// True when `sql` may name one of the SQL functions whose answer depends on
// what the connection ran before (last_insert_rowid(), changes(),
// total_changes()): a unit of work with such a text takes a new connection.
// A plain text search, ASCII case ignored; a false alarm only costs an open.
bool NombraHistoriaDeConexion(std::string_view sql);

}  // namespace orvan
