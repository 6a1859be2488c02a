#pragma once
#include <cstdint>

namespace tarvic_core {

// Codes of the 1-byte protocol version field. A received version is not checked against
// them; replies carry the version byte of their request.
struct CommProtocolVersion {
  static constexpr std::uint8_t NONE = 0;
  static constexpr std::uint8_t VERSION_1 = 1;
  static constexpr std::uint8_t VERSION_2 = 2;
  static constexpr std::uint8_t VERSION_3 = 3;
  static constexpr std::uint8_t VERSION_4 = 4;
};

}  // namespace tarvic_core
