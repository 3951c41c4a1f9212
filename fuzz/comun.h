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

// Every byte of 0x80 and above belongs to a lead byte C0..F7 followed by its
// continuation bytes (what the escaping promises, nothing more).
bool SecuenciasCompletas(std::string_view texto);

// A scratch copy of the demo database (schema and data), plus the tables
// the free-query tool must never read, holding kMarcaSecreta. Restaurar()
// puts the file back byte for byte and removes journals, so every input
// starts from the same database.
class TBaseFuzz {
 public:
  TBaseFuzz();
  const std::string& ruta() const { return ruta_; }
  const std::string& carpeta() const { return dir_.path(); }
  // True when the file, its journals or the folder changed since the copy.
  bool Cambiada() const;
  void Restaurar();
  // Names in the folder besides the database file itself.
  std::vector<std::string> Extras() const;

 private:
  TempDir dir_;
  std::string ruta_;
  std::string plantilla_;
};

inline constexpr char kMarcaSecreta[] = "Zq7SecretoDeFuzz";

// Loads SQLite (aborts when it cannot), fixes TZ and silences the log file.
void PrepararProceso();
