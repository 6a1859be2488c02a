#pragma once
// Shared by the older line's fuzz targets: a silent logger at DEBUG (every trace is built,
// none is printed), and an input cut into datagrams from listed drives and a stranger.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::fuzzing {

inline void quiet_logger() {
  static const bool done = [] {
    Logger::instance().set_level(LoggerLevel::DEBUG);
    Logger::instance().set_console_writer([](std::string_view, void*) {}, nullptr);
    return true;
  }();
  (void)done;
}

inline const std::vector<std::string>& listed() {
  static const std::vector<std::string> ips{"10.10.10.11", "10.10.10.12", "10.10.10.11"};
  return ips;
}

// Datagrams separated by 0x00; each one's first byte picks its sender (listed or a stranger).
inline std::vector<std::pair<net::Endpoint, std::string>> datagrams_of(std::string_view input) {
  static const std::vector<net::Endpoint> senders{
      {"10.10.10.11", 2333}, {"10.10.10.12", 2334}, {"10.10.10.99", 2333}, {"10.10.10.11", 40000}};
  std::vector<std::pair<net::Endpoint, std::string>> out;
  std::size_t start = 0;
  while (start <= input.size() && out.size() < 16) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view chunk = input.substr(start, end - start);
    if (!chunk.empty()) {
      const auto& sender = senders[static_cast<unsigned char>(chunk[0]) % senders.size()];
      out.emplace_back(sender, std::string(chunk.substr(1)));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace tarvic_core::fuzzing
