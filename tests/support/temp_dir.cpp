#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/platform.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

std::string NombreAleatorio() {
  static const char kLetras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  std::uniform_int_distribution<size_t> letra(0, sizeof kLetras - 2);
  std::string nombre(10, 'x');
  for (char& c : nombre) c = kLetras[letra(gen)];
  return nombre;
}

}  // namespace

TempDir::TempDir(const std::string& prefijo) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no temporary folder: " + ec.message());
  // create_directory reports false for a name already taken, so a clash with
  // another test (or another process) just draws a new name.
  for (int intento = 0; intento < 100; ++intento) {
    fs::path candidata = base / plataforma::Ruta(prefijo + "-" + NombreAleatorio());
    if (fs::create_directory(candidata, ec)) {
      path_ = plataforma::TextoRuta(candidata.make_preferred());
      return;
    }
    if (ec) break;
  }
  throw std::runtime_error("cannot create a temporary folder under " +
                           plataforma::TextoRuta(base) + ": " + ec.message());
}

TempDir::~TempDir() {
  std::error_code ec;  // best effort: a destructor must not throw
  fs::remove_all(plataforma::Ruta(path_), ec);
}

std::string TempDir::file(const std::string& name) const {
  return plataforma::TextoRuta((plataforma::Ruta(path_) / plataforma::Ruta(name)).make_preferred());
}

std::string LeerArchivo(const std::string& ruta) {
  std::ifstream f(plataforma::Ruta(ruta), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void EscribirArchivo(const std::string& ruta, const std::string& texto) {
  std::ofstream f(plataforma::Ruta(ruta), std::ios::binary | std::ios::trunc);
  f << texto;
}

}  // namespace orvan
