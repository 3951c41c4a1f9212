#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

TempDir::TempDir(const std::string& prefijo) {
  const char* base = std::getenv("TMPDIR");
  std::string plantilla = (base != nullptr && *base != '\0') ? base : "/tmp";
  plantilla += "/" + prefijo + "-XXXXXX";
  std::vector<char> buffer(plantilla.begin(), plantilla.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + plantilla + ": " + std::strerror(errno));
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;  // best effort: a destructor must not throw
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }
