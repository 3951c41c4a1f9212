// A temporary folder for one test, removed with everything in it when the
// object goes away.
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

}  // namespace orvan
