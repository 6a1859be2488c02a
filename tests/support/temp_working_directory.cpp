/*
 * Gives a test its own fresh directory under the system temp path as the working directory,
 * restoring the old one and deleting the directory in the destructor, with helpers to write and
 * list files there.
 */
#include "support/temp_working_directory.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvic_core::testing_support {

// previous_ is read before the working directory changes.
TempWorkingDirectory::TempWorkingDirectory() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvic_test_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer itself, so `pattern` then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TempWorkingDirectory::~TempWorkingDirectory() {
  // The error_code overloads keep the destructor from throwing; the old directory comes back
  // before removal.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempWorkingDirectory::write_file(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << content;
}

std::vector<std::string> TempWorkingDirectory::file_names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty result.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace tarvic_core::testing_support
