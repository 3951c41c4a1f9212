#include "backups/respaldos.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "backups/zip_escritor.h"
#include "foundation/cadenas.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "sqlite/db.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

// Serialises backups: two first logins of a day must not both copy into the
// same temporary file.
std::mutex& CerrojoRespaldo() {
  static std::mutex cerrojo;
  return cerrojo;
}

using plataforma::Ruta;

std::string Texto(const fs::path& ruta) { return plataforma::TextoRuta(ruta); }

// Ends with `sufijo`, ASCII letter case ignored (".ZIP" too).
bool TerminaCon(std::string_view texto, std::string_view sufijo) {
  return texto.size() >= sufijo.size() &&
         EmpiezaSinMayusculas(texto.substr(texto.size() - sufijo.size()), sufijo);
}

// Deletes the files of `carpeta` that `coincide` accepts and that were last
// written before `limite`. Failures are ignored.
template <typename Coincide>
void BorrarAntiguos(const fs::path& carpeta, Coincide coincide, fs::file_time_type limite,
                    const fs::path& protegida) {
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec), fin;
  for (; !ec && it != fin; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::error_code ec2;
    if (e.is_directory(ec2)) continue;
    if (!coincide(Texto(e.path().filename()))) continue;
    fs::file_time_type escrito = e.last_write_time(ec2);
    if (ec2 || escrito >= limite) continue;
    if (!protegida.empty() && fs::equivalent(e.path(), protegida, ec2)) continue;
    fs::remove(e.path(), ec2);
  }
}

// Packs `origen` into a new archive at `archivo` as its only entry.
void EscribirZip(const fs::path& archivo, const fs::path& origen, const std::string& entrada) {
  ComprimirEnZip(Texto(archivo), Texto(origen), entrada);
}

// The copy itself (VACUUM INTO, then the archive). Throws on failure;
// false when SQLite made no copy (logged here).
bool Copiar(const std::string& rutaBase, const fs::path& temporal, const fs::path& archivo,
            const std::string& nombre) {
  std::error_code ec;
  fs::remove(temporal, ec);
  // VACUUM INTO fills an empty file it is given: created here, owner-only,
  // the copy is never readable by other users, not even for a moment.
  std::FILE* vacio = plataforma::CrearArchivoPrivado(Texto(temporal));
  if (vacio == nullptr) {
    throw std::runtime_error("No se pudo crear el archivo " + Texto(temporal) + ": " +
                             std::error_code(errno, std::generic_category()).message());
  }
  std::fclose(vacio);
  {
    TDB db(rutaBase);
    db.Exec(SentenciaVacuumInto(Texto(temporal)));
  }
  if (!fs::exists(temporal, ec)) {
    EscribirLog("No se pudo crear el respaldo: SQLite no genero la copia.");
    return false;
  }
  fs::remove(archivo, ec);
  EscribirZip(archivo, temporal, nombre + ".db");
  if (fs::exists(archivo, ec)) {
    uintmax_t kbZip = fs::file_size(archivo) / 1024;
    uintmax_t kbBase = fs::file_size(Ruta(rutaBase)) / 1024;
    EscribirLog("Respaldo creado: " + Texto(archivo.filename()) + " (" + std::to_string(kbZip) +
                " KB, base " + std::to_string(kbBase) + " KB)");
  } else {
    EscribirLog("No se pudo comprimir el respaldo.");
  }
  return true;
}

void Respaldar(const TEntornoRespaldo& entorno, const std::string& sufijo) {
  if (!entorno.BackupsActivo) return;
  std::error_code ec;
  const fs::path base = Ruta(entorno.RutaBase);
  if (entorno.RutaBase.empty() || !fs::exists(base, ec)) return;

  std::scoped_lock cerrojo(CerrojoRespaldo());
  const std::string& carpetaTexto = entorno.CarpetaBackups;
  const fs::path carpeta = Ruta(carpetaTexto);
  CrearCarpetaRespaldos(carpetaTexto);

  const std::time_t ahora = entorno.Ahora != 0 ? entorno.Ahora : std::time(nullptr);
  const std::string nombre = NombreRespaldo(sufijo, ahora);
  const fs::path archivo = carpeta / Ruta(nombre + ".zip");
  const fs::path temporal = carpeta / Ruta(".tmp_" + nombre + ".db");

  LimpiarRespaldos(carpetaTexto, entorno.RutaBase);
  if (sufijo.empty() && fs::exists(archivo, ec)) return;

  const uint64_t necesario = static_cast<uint64_t>(fs::file_size(base)) * 2;
  std::optional<uint64_t> medido = entorno.EspacioLibre ? entorno.EspacioLibre(carpetaTexto)
                                                        : plataforma::EspacioLibre(carpetaTexto);
  const uint64_t libre = medido.value_or(0);
  if (libre != 0 && libre < necesario) {
    EscribirLog(
        "No hay espacio suficiente para el respaldo (libre: " + std::to_string(libre / 1048576) +
        " MB, necesario: " + std::to_string(necesario / 1048576) + " MB). Se omite.");
    return;
  }

  try {
    if (!Copiar(entorno.RutaBase, temporal, archivo, nombre)) return;
  } catch (const std::exception& e) {
    EscribirLog("No se pudo crear el respaldo: " + std::string(e.what()));
  }
  fs::remove(temporal, ec);
  LimpiarRespaldos(carpetaTexto, entorno.RutaBase);
}

}  // namespace

void CrearCarpetaRespaldos(const std::string& carpeta) {
  if (!plataforma::CrearCarpetaPrivada(carpeta)) {
    throw std::runtime_error("No se pudo crear la carpeta " + carpeta + ": " +
                             std::error_code(errno, std::generic_category()).message());
  }
}

std::string HoraLocal(std::time_t momento, const char* formato) {
  std::tm local{};
  plataforma::HoraLocal(momento, local);
  char texto[64];
  size_t n = std::strftime(texto, sizeof texto, formato, &local);
  return std::string(texto, n);
}

std::string NombreRespaldo(const std::string& sufijo, std::time_t momento) {
  std::string nombre = "kardex_" + HoraLocal(momento, "%Y-%m-%d");
  if (!sufijo.empty()) nombre += "_" + HoraLocal(momento, "%H%M%S") + "-" + sufijo;
  return nombre;
}

std::string SentenciaVacuumInto(const std::string& destino) {
  std::string sql = "VACUUM INTO '";
  for (char c : destino) {
    if (c == '\'') sql += '\'';
    sql += c;
  }
  sql += "'";
  return sql;
}

void LimpiarRespaldos(const std::string& carpeta, const std::string& protegida) noexcept {
  try {
    const fs::path dir = Ruta(carpeta);
    const fs::path guardada = protegida.empty() ? fs::path() : Ruta(protegida);
    const auto ahora = fs::file_time_type::clock::now();
    const auto limite = ahora - std::chrono::hours(24 * 10);
    BorrarAntiguos(
        dir, [](const std::string& n) { return TerminaCon(n, ".zip"); }, limite, guardada);
    BorrarAntiguos(
        dir, [](const std::string& n) { return TerminaCon(n, ".db"); }, limite, guardada);
    BorrarAntiguos(
        dir, [](const std::string& n) { return EmpiezaSinMayusculas(n, ".tmp_"); },
        fs::file_time_type::clock::now() - std::chrono::hours(1), guardada);
  } catch (...) {
    // Retention is best effort.
  }
}

void RespaldoDiario(const TEntornoRespaldo& entorno, const std::string& sufijo) noexcept {
  try {
    Respaldar(entorno, sufijo);
  } catch (const std::exception& e) {
    try {
      EscribirLog("No se pudo crear el respaldo: " + std::string(e.what()));
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace orvan
