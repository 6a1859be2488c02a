// Runs fuzz targets over their seed files, without libFuzzer:
//
//   fuzz_seed_replay TARGET DIRECTORY...   every regular file below the directories
//   fuzz_seed_replay --list                the names of the targets
//
// A crash or a sanitizer report ends the program (the test fails); otherwise it prints how
// many inputs ran and ends with status 0.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.hpp"

namespace tarvic_core::fuzz {

std::map<std::string, Entry>& targets() {
  static std::map<std::string, Entry> table;
  return table;
}

bool register_target(const char* name, Entry entry) {
  targets()[name] = entry;
  return true;
}

}  // namespace tarvic_core::fuzz

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using tarvic_core::fuzz::targets;
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& [name, entry] : targets()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET DIRECTORY... | --list\n", argv[0]);
    return 2;
  }
  const auto found = targets().find(argv[1]);
  if (found == targets().end()) {
    std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
    return 2;
  }
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no seed files for %s\n", argv[1]);
    return 1;
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::printf("%s\n", file.filename().c_str());
    std::fflush(stdout);
    found->second(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs of %s ran\n", files.size(), argv[1]);
  return 0;
}
