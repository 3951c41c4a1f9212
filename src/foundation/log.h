// The process-wide log and the language index.
//
// One line per event, "[yyyy-mm-dd hh:nn:ss] text" + CR LF, appended to the
// log file and to a bounded pending text that the window drains. At 5 MiB
// the file is rotated: orvanserver.log becomes orvanserver.1.log, which
// becomes orvanserver.2.log, and so on; five older generations are kept.
// Known Spanish phrases are translated when the window has chosen another
// language.
//
// Lines of refused requests go through EscribirLogRechazo, which folds a
// flood of them (see TPlegadoLog): refusals cost no login, and must not push
// the lines that matter out of the files.
//
// Outside text (URLs, headers, a client's action, parser and SQLite messages
// that quote input) reaches a line only through TextoLog, which makes it one
// short line; EscribirLog also turns any control character left in a line
// into '?', so one call is always exactly one line of the file.
//
// Thread rule: everything here may be called from any thread at any time,
// also before a log file is set; nothing here throws. The pending text has a
// lock of its own (always the innermost lock of the program); appends to the
// file are serialised under another lock so lines never interleave; the
// folding of refused lines has a third, never held while writing. Only the
// window's UI thread changes the language index.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvan {

struct TTrad {
  const char* es;
  const char* en;
  const char* pt;
};

extern const TTrad FrasesLog[31];

void EstablecerArchivoLog(const std::string& ruta) noexcept;
void EscribirLog(const std::string& mensaje) noexcept;
std::string TomarLogPendiente();
void RotarLog() noexcept;
// Older generations kept beside the log file (orvanserver.1.log ...).
inline constexpr int kGeneracionesLog = 5;

// The line of a refused request (`clase` says what was refused, e.g.
// "Origen rechazado"; `direccion` is the client's address), folded by the
// process's TPlegadoLog on the steady clock.
void EscribirLogRechazo(const std::string& clase, const std::string& direccion,
                        const std::string& linea) noexcept;
// The kind under which an answer `status` refused before any token was
// checked is folded: "Respuesta sin token, código <status>".
std::string ClaseSinToken(int status);
// Writes the counts of every fold still open now (a stopping server, a
// change of log file), so none is lost.
void SoltarAvisosPlegados() noexcept;

// Folding of refused lines. Per kind and address, the first line of a
// window of kVentana is written as it is, and the others in that window are
// only counted. When the window is over its count, if any, comes out as one
// line before the next line of the log:
//   "Avisos repetidos desde 10.0.0.5 (Origen rechazado): 1234 más en el
//    minuto siguiente al primero"
// Past kDireccionesPorClase addresses of one kind at once, further ones
// fold together under "varias direcciones", so a spray of addresses cannot
// flood the log either; and at most kMaxVentanas windows are open (the
// oldest closes early).
//
// Thread rule: no lock of its own; the log's global one guards it.
class TPlegadoLog {
 public:
  using Reloj = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kVentana{60};
  static constexpr size_t kDireccionesPorClase = 64;
  static constexpr size_t kMaxVentanas = 4096;

  // The lines one refused event gives, in order: the counts of windows
  // over by `ahora`, then `linea` when it opens a window.
  std::vector<std::string> Anotar(const std::string& clase, const std::string& direccion,
                                  const std::string& linea, Reloj::time_point ahora);
  // The count lines of the windows over by `ahora` (of all, with `todas`);
  // those windows close.
  std::vector<std::string> Vencidas(Reloj::time_point ahora, bool todas = false);
  bool Vacio() const { return orden_.empty(); }

 private:
  struct TVentana {
    Reloj::time_point desde;
    uint64_t omitidas = 0;
    std::string clase;
    std::string direccion;  // empty: several addresses
  };
  void Cerrar(std::vector<std::string>& lineas);  // the oldest window

  std::unordered_map<std::string, TVentana> ventanas_;  // by kind and address
  std::deque<std::string> orden_;                       // keys, oldest first
  std::unordered_map<std::string, size_t> porClase_;    // open windows of a kind
};

void FijarIdioma(int32_t indice) noexcept;
int32_t IdiomaActual() noexcept;
std::string TraducirLog(const std::string& texto);

// Outside text made fit for a log line: control characters become '?',
// bytes that are not UTF-8 become U+FFFD, and anything past `tope` bytes is
// cut (at a character boundary) and marked with "...". Long or hostile
// input can then neither forge lines nor push earlier lines out of the file.
inline constexpr size_t kLargoTextoLog = 200;
std::string TextoLog(std::string_view texto, size_t tope = kLargoTextoLog);

}  // namespace orvan
