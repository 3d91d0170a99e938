// A folder of its own under /tmp for a benchmark's database files, removed
// with everything in it when the program ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace hvbench {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/hvbench.XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

  // The folder, or empty when none could be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The program's folder, made at first use.
inline const std::string& BenchDir() {
  static TempDir dir;
  return dir.path();
}

}  // namespace hvbench
