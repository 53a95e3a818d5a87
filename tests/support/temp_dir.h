// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
#pragma once

#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string Join(const std::string& name) const;
  // Writes `bytes` to the file `name` below the directory (creating parents).
  void WriteFile(const std::string& name, const std::string& bytes) const;
  // The whole content of `name`, or the empty string when it is missing.
  std::string ReadFile(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testing_support
