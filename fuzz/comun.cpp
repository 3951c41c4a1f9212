#include "comun.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "sqlite/db.h"
#include "sqlite/sqlite_api.h"
#include "support/demo_db.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

// The test support's EscribirArchivo, but a copy that could not be put back
// is a broken run.
void ReponerArchivo(const std::string& ruta, const std::string& datos) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f.write(datos.data(), static_cast<std::streamsize>(datos.size()));
  if (!f) Fallo("no se pudo reponer la base de prueba", ruta);
}

}  // namespace

void Fallo(const std::string& propiedad, std::string_view detalle) {
  std::fprintf(stderr, "\n*** PROPIEDAD ROTA: %s\n", propiedad.c_str());
  if (!detalle.empty()) {
    std::fprintf(stderr, "*** detalle (%zu bytes): %.*s\n", detalle.size(),
                 static_cast<int>(detalle.size() > 2000 ? 2000 : detalle.size()), detalle.data());
  }
  std::abort();
}

bool Utf8Estricto(std::string_view t) {
  size_t i = 0;
  while (i < t.size()) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + n > t.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(t[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n;
  }
  return true;
}

bool JsonLaxo(std::string_view texto) {
  std::string copia(texto);
  for (char& c : copia) {
    if (static_cast<unsigned char>(c) >= 0x80) c = 'a';
  }
  return nlohmann::json::accept(copia);
}

namespace {

// Events ignored; only the error is kept (with its own type, as the DOM
// parser would throw it).
struct TSaxVeredicto {
  TVeredictoJson v{true, false, 0};

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(nlohmann::json::number_integer_t) { return true; }
  bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
  bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  template <class Excepcion>
  bool parse_error(std::size_t posicion, const std::string&, const Excepcion& e) {
    v.valido = false;
    v.desborde = e.id == 406;
    v.byte = posicion;
    return false;
  }
};

}  // namespace

TVeredictoJson VeredictoJson(std::string_view texto) {
  TSaxVeredicto sax;
  nlohmann::json::sax_parse(texto.begin(), texto.end(), &sax);
  return sax.v;
}

bool SecuenciasCompletas(std::string_view t) {
  size_t i = 0;
  while (i < t.size()) {
    const auto b = static_cast<unsigned char>(t[i]);
    size_t n = 1;
    if (b >= 0x80) {
      if (b >= 0xC0 && b <= 0xDF) {
        n = 2;
      } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
      } else if (b >= 0xF0 && b <= 0xF7) {
        n = 4;
      } else {
        return false;
      }
      if (i + n > t.size()) return false;
      for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return false;
      }
    }
    i += n;
  }
  return true;
}

TBaseFuzz::TBaseFuzz() : dir_("orvan-fuzz") {
  ruta_ = dir_.file("kardex.db");
  CrearBaseDemo(ruta_, true);
  {
    TDB db(ruta_);
    const std::string m = kMarcaSecreta;
    db.Exec("UPDATE aa_usuarios SET claveHash = '" + m + "'");
    db.Exec("INSERT INTO aa_usuarios(usuario, claveHash) VALUES ('fuzz', '" + m + "')");
    db.Exec("UPDATE aa_empresa SET nit = '" + m + "'");
    for (const char* t : {"metadatos", "metadatos_def", "webConfig"}) {
      db.Exec(std::string("CREATE TABLE IF NOT EXISTS ") + t + "(clave TEXT, valor TEXT)");
      db.Exec(std::string("INSERT INTO ") + t + " VALUES ('clave', '" + m + "')");
    }
  }
  plantilla_ = LeerArchivo(ruta_);
  if (plantilla_.empty()) Fallo("la base de prueba quedó vacía", ruta_);
  vigia_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (vigia_ < 0 || inotify_add_watch(vigia_, dir_.path().c_str(),
                                      IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                          IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF) < 0) {
    Fallo("no se pudo vigilar la carpeta de la base de prueba", dir_.path());
  }
  // libFuzzer ends a run with exit(): the folder goes with it.
  static std::string* carpeta = nullptr;
  if (carpeta == nullptr) {
    carpeta = new std::string(dir_.path());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*carpeta, ec);
    });
  }
}

std::vector<std::string> TBaseFuzz::Extras() const {
  std::vector<std::string> nombres;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir_.path(), ec)) {
    const std::string n = e.path().filename().string();
    if (n != "kardex.db") nombres.push_back(n);
  }
  return nombres;
}

void TBaseFuzz::Vaciar() const {
  alignas(inotify_event) char buf[4096];
  ssize_t n;
  while ((n = read(vigia_, buf, sizeof buf)) > 0) {
    cambiada_ = true;
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
      const bool archivo = e->len > 0 && std::strcmp(e->name, "kardex.db") == 0;
      // A lost event may have been anything.
      if ((archivo && (e->mask & ~IN_ISDIR) != 0) || (e->mask & IN_Q_OVERFLOW)) tocado_ = true;
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

bool TBaseFuzz::Cambiada() const {
  Vaciar();
  return cambiada_;
}

bool TBaseFuzz::ArchivoTocado() const {
  Vaciar();
  return tocado_;
}

bool TBaseFuzz::IgualAPlantilla() const { return LeerArchivo(ruta_) == plantilla_; }

void TBaseFuzz::Restaurar() {
  if (!Cambiada()) return;
  std::error_code ec;
  for (const std::string& n : Extras()) fs::remove_all(dir_.file(n), ec);
  if (tocado_) ReponerArchivo(ruta_, plantilla_);
  Vaciar();  // our own work
  cambiada_ = false;
  tocado_ = false;
}

void PrepararProceso() {
  setenv("TZ", "Europe/Madrid", 1);
  tzset();
  EstablecerArchivoLog("");
  std::string mensaje;
  if (!LoadSqlite(mensaje)) Fallo("no se pudo cargar SQLite", mensaje);
}

}  // namespace orvan
