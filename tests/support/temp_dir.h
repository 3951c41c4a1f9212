// A temporary folder for one test, removed with everything in it when the
// object goes away.
//
// Thread rule: one per test, never shared. The constructor throws
// std::runtime_error when the folder cannot be created; the destructor never
// throws.
#pragma once

#include <string>

class TempDir {
 public:
  // Creates a fresh folder under $TMPDIR (or /tmp) named after `prefijo`.
  explicit TempDir(const std::string& prefijo = "orvan");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing separator.
  const std::string& path() const { return path_; }
  // Full path of `name` inside the folder (the file is not created).
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};
