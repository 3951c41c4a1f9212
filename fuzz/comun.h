// Shared pieces of the fuzz harnesses: a scratch database that is put back
// after every input, the oracles that answers must satisfy, and a way to
// report a broken property that libFuzzer records as a crash.
//
// Thread rule: libFuzzer runs each harness on one thread; nothing here is
// meant for more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace orvan {

// Prints the broken property and the offending text, then aborts, so the
// input is saved as a crash.
[[noreturn]] void Fallo(const std::string& propiedad, std::string_view detalle = {});

// Exactly the strict UTF-8 of RFC 3629 (no overlongs, surrogates or code
// points above U+10FFFF).
bool Utf8Estricto(std::string_view texto);

// JSON syntax with the bytes of 0x80 and above taken as plain letters: the
// escaping passes some malformed sequences through unchanged by design, so
// only the grammar and control characters are judged here.
bool JsonLaxo(std::string_view texto);

// What nlohmann's json::parse says of a text, found without an exception
// (its own parser, told nothing but the outcome): valid, or refused as a
// number overflow (error 406), or as a parse_error at `byte`.
struct TVeredictoJson {
  bool valido = false;
  bool desborde = false;
  size_t byte = 0;
};
TVeredictoJson VeredictoJson(std::string_view texto);

// Every byte of 0x80 and above belongs to a lead byte C0..F7 followed by its
// continuation bytes (what the escaping promises, nothing more).
bool SecuenciasCompletas(std::string_view texto);

// A scratch copy of the demo database (schema and data), plus the tables
// the free-query tool must never read, holding kMarcaSecreta: one per
// process, put back after every input that changed it.
//
// Whether an input changed anything is asked of the kernel (inotify on the
// folder: a write to the file, a journal, an attached file or a copy made
// there all show up), so an input that only reads costs one empty read of
// the watch, not a read of the whole file. Restaurar() then writes the file
// back byte for byte from memory and removes the rest, so every input
// starts from the same database and the harness itself creates no file per
// input. The folder goes away when the process exits normally (a crash
// leaves it for replay).
class TBaseFuzz {
 public:
  TBaseFuzz();
  const std::string& ruta() const { return ruta_; }
  const std::string& carpeta() const { return dir_.path(); }
  // True when anything was written, created or removed in the folder since
  // the copy (or the last Restaurar), the database file included.
  bool Cambiada() const;
  // True when the database file itself was written since then (a journal
  // that came and went does not count).
  bool ArchivoTocado() const;
  // Puts everything back when Cambiada(); nothing to do otherwise.
  void Restaurar();
  // True when the file holds exactly the copy, byte for byte (slow: for a
  // property about the bytes, after Cambiada() said something was written).
  bool IgualAPlantilla() const;
  // Names in the folder besides the database file itself.
  std::vector<std::string> Extras() const;

 private:
  // Reads whatever the watch has queued into the two flags below.
  void Vaciar() const;

  TempDir dir_;
  std::string ruta_;
  std::string plantilla_;
  int vigia_ = -1;                 // inotify descriptor on the folder
  mutable bool cambiada_ = false;  // an event was seen since the last reset
  mutable bool tocado_ = false;    // ... and one of them wrote the file
};

inline constexpr char kMarcaSecreta[] = "Zq7SecretoDeFuzz";

// Loads SQLite (aborts when it cannot), fixes TZ and silences the log file.
// Scratch folders go to $TMPDIR (fuzz/run.sh points it at memory).
void PrepararProceso();

}  // namespace orvan
