#pragma once
// Runs a program with a /dev/shm of its own, a few pages large: a user and mount namespace
// (`unshare -rm`) with a small tmpfs mounted over /dev/shm. Nothing outside the program sees
// the mount, so a test can fill "the machine's" shared memory without touching it.
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvic_core::testing_support {

// Whether this machine lets an unprivileged user make the namespaces (checked once).
inline bool tiny_shm_available() {
  static const bool available = std::system("unshare -rm true >/dev/null 2>&1") == 0;
  return available;
}

// The command line that runs `argv` with a /dev/shm of `kilobytes`.
inline std::vector<std::string> in_tiny_shm(const std::vector<std::string>& argv, int kilobytes = 64) {
  std::vector<std::string> line{"unshare", "-rm", "sh", "-c",
                                "mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                                    "k tmpfs /dev/shm && exec \"$0\" \"$@\""};
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

}  // namespace tarvic_core::testing_support
