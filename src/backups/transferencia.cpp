#include "backups/transferencia.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "foundation/json_arbol.h"
#include "foundation/json_miembros.h"
#include "foundation/json_text.h"
#include "foundation/log.h"
#include "foundation/sha256_base64.h"
#include "http/http.h"  // ErrorJson and TextoJson only
#include "platform/platform.h"
#include "sqlite/cache_conexiones.h"
#include "sqlite/db.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

using plataforma::Ruta;

std::string Texto(const fs::path& ruta) { return plataforma::TextoRuta(ruta); }

std::string MensajeSistema(int codigo) {
  return std::error_code(codigo, std::generic_category()).message();
}

// A restore that did not happen: 200 with the reason.
TResultadoTransferencia Fallo(const std::string& mensaje) {
  return {200, "{\"success\":false,\"error\":\"" + JsonEscape(mensaje) + "\"}", {}, {}};
}

// Journal, log and shared-memory files SQLite may leave beside a database.
void BorrarLaterales(const std::string& ruta) {
  std::error_code ec;
  for (const char* lado : {"-journal", "-wal", "-shm"}) fs::remove(Ruta(ruta + lado), ec);
}

// 64 random bits in hexadecimal, for names no other request can be using.
std::string Azar() {
  thread_local std::mt19937_64 azar{std::random_device{}()};
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(azar()));
  return hex;
}

// A name no other request can be using: the moment, a process-wide counter
// and 64 random bits.
std::string NombreTemporal(std::time_t ahora) {
  static std::atomic<uint64_t> contador{0};
  return ".tmp_kardex_backup_" + HoraLocal(ahora, "%Y-%m-%d_%H%M%S") + "_" +
         std::to_string(contador.fetch_add(1) + 1) + "_" + Azar() + ".db";
}

// Creates `ruta` new (owner-only, never through a link or over an existing
// file) holding `datos`. Throws with the OS message.
void CrearArchivo(const std::string& ruta, const std::string& datos) {
  std::FILE* f = plataforma::CrearArchivoPrivado(ruta);
  if (f == nullptr) {
    throw std::runtime_error("No se pudo crear el archivo " + ruta + ": " + MensajeSistema(errno));
  }
  const bool escrito =
      datos.empty() || std::fwrite(datos.data(), 1, datos.size(), f) == datos.size();
  const int error = errno;
  const bool cerrado = std::fclose(f) == 0;
  if (!escrito || !cerrado) {
    throw std::runtime_error("No se pudo escribir el archivo " + ruta + ": " +
                             MensajeSistema(escrito ? errno : error));
  }
}

// Refuses a file SQLite does not find sound, with the check's own words.
void ComprobarIntegridad(TDB& db) {
  TStmt stmt = db.Prepare("PRAGMA quick_check");
  std::string mensaje;
  int filas = 0;
  while (stmt.Step() == SQLITE_ROW_ && filas < 10) {
    std::string fila = stmt.ColumnText(0);
    if (filas == 0 && fila == "ok") return;
    if (!mensaje.empty()) mensaje += "\n";
    mensaje += fila;
    ++filas;
  }
  throw ESqliteError(mensaje.empty() ? std::string("quick_check sin resultado") : mensaje);
}

std::time_t Ahora(const TEntornoRespaldo& entorno) {
  return entorno.Ahora != 0 ? entorno.Ahora : std::time(nullptr);
}

// Free-space check before a temporary copy of `necesario` bytes; throws when
// the volume clearly lacks room (an unknown figure lets the copy try).
void ComprobarEspacio(const TEntornoRespaldo& entorno, const std::string& carpeta,
                      uint64_t necesario) {
  std::optional<uint64_t> medido =
      entorno.EspacioLibre ? entorno.EspacioLibre(carpeta) : plataforma::EspacioLibre(carpeta);
  const uint64_t libre = medido.value_or(0);
  if (libre != 0 && libre < necesario) {
    throw std::runtime_error(
        "No hay espacio suficiente para la copia de la base de datos (libre: " +
        std::to_string(libre / 1048576) + " MB, necesario: " + std::to_string(necesario / 1048576) +
        " MB)");
  }
}

}  // namespace

std::string NombreDescarga(std::time_t momento) {
  return "kardex_backup_" + HoraLocal(momento, "%Y-%m-%d_%H%M%S") + ".db";
}

TResultadoTransferencia SendDatabaseCopy(const TEntornoRespaldo& entorno) {
  std::error_code ec;
  const fs::path base = Ruta(entorno.RutaBase);
  if (entorno.RutaBase.empty() || !fs::exists(base, ec)) {
    return {404, "{\"error\":\"Archivo de base de datos no encontrado\"}", {}, {}};
  }
  // An unreadable file answers 403, as before snapshots were taken.
  if (std::FILE* f = plataforma::AbrirArchivo(entorno.RutaBase.c_str(), "rb")) {
    std::fclose(f);
  } else {
    return {403, ErrorJson(MensajeSistema(errno)), {}, {}};
  }

  const std::time_t ahora = Ahora(entorno);
  std::string temporal;
  try {
    const std::string& carpeta = entorno.CarpetaBackups;
    CrearCarpetaRespaldos(carpeta);
    ComprobarEspacio(entorno, carpeta, static_cast<uint64_t>(fs::file_size(base)));
    // Created empty and owner-only first: SQLite then writes the snapshot
    // into our file instead of creating one readable by everyone.
    const std::string nombre = Texto(Ruta(carpeta) / Ruta(NombreTemporal(ahora)));
    CrearArchivo(nombre, "");
    temporal = nombre;
    TDB origen(entorno.RutaBase);
    TDB destino(temporal);
    destino.CopiarDesde(origen, entorno.EsperaMs);
  } catch (const std::exception& e) {
    if (!temporal.empty()) {
      fs::remove(Ruta(temporal), ec);
      BorrarLaterales(temporal);
    }
    return {500, ErrorJson(e.what()), {}, {}};
  }
  return {200, {}, temporal, NombreDescarga(ahora)};
}

TDecodificado DecodificarSubida(const TSubidaBase64& subida,
                                const std::function<void(std::string_view)>& escribir,
                                size_t bloque) {
  TDecodificado r;
  std::string pendiente;
  auto volcar = [&] {
    if (!pendiente.empty()) escribir(pendiente);
    r.bytes += pendiente.size();
    pendiente.clear();
  };
  TBase64Decodificador decodificador;
  subida([&](std::string_view trozo) {
    const size_t antes = pendiente.size();
    decodificador.Agregar(trozo, pendiente);
    // Only what this piece added: the bytes before it are in the header
    // already (a piece may decode to nothing, or to less than the header).
    if (r.cabecera.size() < 16) {
      r.cabecera.append(pendiente, antes,
                        std::min<size_t>(16 - r.cabecera.size(), pendiente.size() - antes));
    }
    if (pendiente.size() >= bloque) volcar();
  });
  volcar();
  return r;
}

namespace {

// Decodes the upload into `ruta`, created new (owner-only, never through a
// link or over an existing file), in pieces: the Base64 text, its decoded
// bytes and the file never sit in memory whole. Throws with the OS message;
// the caller removes the file on every path.
TDecodificado DecodificarEnArchivo(const std::string& ruta, const TSubidaBase64& subida) {
  std::FILE* f = plataforma::CrearArchivoPrivado(ruta);
  if (f == nullptr) {
    throw std::runtime_error("No se pudo crear el archivo " + ruta + ": " + MensajeSistema(errno));
  }
  TDecodificado r;
  bool escrito = true;
  int error = 0;
  try {
    r = DecodificarSubida(subida, [&](std::string_view bloque) {
      if (escrito && std::fwrite(bloque.data(), 1, bloque.size(), f) != bloque.size()) {
        escrito = false;
        error = errno;
      }
    });
  } catch (...) {
    std::fclose(f);
    throw;
  }
  const bool cerrado = std::fclose(f) == 0;
  if (!escrito || !cerrado) {
    throw std::runtime_error("No se pudo escribir el archivo " + ruta + ": " +
                             MensajeSistema(escrito ? errno : error));
  }
  return r;
}

}  // namespace

TResultadoTransferencia RestoreDatabase(const TEntornoRespaldo& entorno, std::mutex& cerrojoBase,
                                        const nlohmann::ordered_json& objeto,
                                        TCacheConexiones* conexiones) {
  const bool hay = objeto.is_object() && objeto.contains("database_base64") &&
                   !objeto["database_base64"].is_null();
  if (!hay) return {400, "{\"error\":\"No se recibió el archivo en base64\"}", {}, {}};
  std::string texto;
  try {
    texto = TextoJson(objeto, "database_base64");
  } catch (const std::exception& e) {
    return Fallo(e.what());
  }
  return RestoreDatabase(
      entorno, cerrojoBase, texto.size(),
      [&texto](const std::function<void(std::string_view)>& destino) { destino(texto); },
      conexiones);
}

TResultadoTransferencia RestoreDatabase(const TEntornoRespaldo& entorno, std::mutex& cerrojoBase,
                                        uint64_t largo, const TSubidaBase64& subida,
                                        TCacheConexiones* conexiones) {
  // A name of this restore only, created new: a file or link someone left
  // at a fixed name can neither receive the upload nor redirect it.
  const std::string nuevo = entorno.RutaBase + ".nuevo-" + Azar();
  struct TBorrarNuevo {
    const std::string& ruta;
    bool creado = false;
    ~TBorrarNuevo() {
      if (!creado) return;
      std::error_code ec;
      fs::remove(Ruta(ruta), ec);
      BorrarLaterales(ruta);
    }
  } borrar{nuevo};

  TDecodificado datos;
  try {
    ComprobarEspacio(entorno, Texto(Ruta(nuevo).parent_path()), largo / 4 * 3);
    borrar.creado = true;
    datos = DecodificarEnArchivo(nuevo, subida);
  } catch (const std::exception& e) {
    // Nothing of the live database was touched yet.
    EscribirLog("Restauración fallida: " + TextoLog(e.what(), 400));
    return Fallo(e.what());
  }
  if (datos.bytes == 0) return Fallo("El archivo recibido está vacío");
  if (datos.bytes < 16 || datos.cabecera.compare(0, 15, "SQLite format 3") != 0) {
    return Fallo("El archivo no es una base de datos SQLite");
  }

  // The safety copy comes first, whatever happens next.
  const std::time_t ahora = Ahora(entorno);
  TEntornoRespaldo respaldo = entorno;
  respaldo.Ahora = ahora;
  RespaldoDiario(respaldo, "-Restore_" + HoraLocal(ahora, "%Y-%m-%d_%H%M%S"));

  bool hecho = false;
  std::string mensaje;
  {
    std::scoped_lock cerrojo(cerrojoBase);
    // No cached connection may outlive the old content, nor open meanwhile.
    std::optional<TCacheConexiones::TPausa> pausa;
    if (conexiones != nullptr) pausa.emplace(*conexiones);
    try {
      TDB origen(nuevo);
      ComprobarIntegridad(origen);
      TDB destino(entorno.RutaBase);
      destino.CopiarDesde(origen, entorno.EsperaMs);
      hecho = true;
    } catch (const std::exception& e) {
      mensaje = e.what();
    }
  }

  if (hecho) {
    EscribirLog("Base de datos restaurada (" + std::to_string(datos.bytes) + " bytes)");
    return {200, "{\"success\":true,\"message\":\"Restauración exitosa\"}", {}, {}};
  }
  if (mensaje.empty()) mensaje = "Error al escribir el archivo en el servidor";
  EscribirLog("Restauración fallida: " + TextoLog(mensaje, 400));
  return Fallo(mensaje);
}

bool LeerRestauracion(std::string_view cuerpo, nlohmann::ordered_json& objeto,
                      std::string_view& base64) {
  const auto miembros = MiembrosDeObjeto(cuerpo);
  if (!miembros) return false;
  json leido = json::object();
  TMiembrosJson indice;  // a body of many members costs linear time
  std::string_view subida;
  try {
    // The keys and the action first: a large body that is not a restore
    // (a batch, say) goes to the whole parse before any value of it is read.
    std::vector<std::string> claves;
    claves.reserve(miembros->size());
    const TMiembroJson* accion = nullptr;  // the last one counts
    for (const TMiembroJson& m : *miembros) {
      claves.push_back(json::parse(m.clave).get<std::string>());
      if (claves.back() == "action") accion = &m;
    }
    if (accion == nullptr || ParsearJson(accion->valor) != "restore") return false;
    for (size_t i = 0; i < miembros->size(); ++i) {
      const TMiembroJson& m = (*miembros)[i];
      if (claves[i] == "database_base64") {
        // The last one counts, as in a whole parse; only a string is read apart.
        if (m.valor.empty() || m.valor.front() != '"') return false;
        // One it replaces must still be text the whole parse accepts.
        if (!subida.empty() && !RecorrerCadenaAscii(subida, [](std::string_view) {})) {
          return false;
        }
        subida = m.valor;
        continue;
      }
      indice.Miembro(leido, claves[i]) = ParsearJson(m.valor);
    }
  } catch (const json::exception&) {
    return false;
  }
  if (subida.empty()) return false;
  // Only plain ASCII text is decoded in pieces; a check without output.
  if (!RecorrerCadenaAscii(subida, [](std::string_view) {})) return false;
  objeto = std::move(leido);
  base64 = subida;
  return true;
}

}  // namespace orvan
