#pragma once
// A fresh empty directory that is the working directory for the fixture's lifetime;
// the previous working directory comes back and the directory is removed afterwards.
#include <filesystem>
#include <string>
#include <vector>

namespace tarvic_core::testing_support {

class TempWorkingDirectory {
 public:
  TempWorkingDirectory();
  ~TempWorkingDirectory();
  TempWorkingDirectory(const TempWorkingDirectory&) = delete;
  TempWorkingDirectory& operator=(const TempWorkingDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `name` inside the directory.
  void write_file(const std::string& name, const std::string& content) const;
  // The names of the regular files directly inside the directory, sorted.
  std::vector<std::string> file_names() const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);

}  // namespace tarvic_core::testing_support
