// A temporary folder for one test, removed with everything in it when the
// object goes away; and whole-file reads and writes for the files tests put
// in it.
//
// Thread rule: one per test, never shared. The constructor throws
// std::runtime_error when the folder cannot be created; the destructor never
// throws.
#pragma once

#include <string>

namespace orvan {

class TempDir {
 public:
  // Creates a fresh folder in the system's temporary folder ($TMPDIR or /tmp
  // on Linux; %TMP% on Windows), named after `prefijo` plus random letters.
  explicit TempDir(const std::string& prefijo = "orvan");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder as UTF-8, with the system's separators, without a trailing one.
  const std::string& path() const { return path_; }
  // Full path of `name` inside the folder (the file is not created); its
  // separators become the system's too.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// The bytes of a file (a UTF-8 path); "" when it cannot be read.
std::string LeerArchivo(const std::string& ruta);
// Replaces the file's content with `texto`, byte for byte.
void EscribirArchivo(const std::string& ruta, const std::string& texto);

}  // namespace orvan
