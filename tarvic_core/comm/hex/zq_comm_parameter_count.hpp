/*
 * Compile-time names for parameter counts, held as 32-bit unsigned values so that code building or
 * checking frames can state a count by name instead of a bare number.
 */
#pragma once
#include <cstdint>

namespace tarvic_core {

// Named parameter counts of the protocol's vocabulary (there are no members for 17 to 23).
struct CommParameterCount {
  static constexpr std::uint32_t NONE = 0;
  // NONE and ZERO are both 0, so a switch over counts can use only one of them as a case label.
  static constexpr std::uint32_t ZERO = 0;
  static constexpr std::uint32_t ONE = 1;
  static constexpr std::uint32_t TWO = 2;
  static constexpr std::uint32_t THREE = 3;
  static constexpr std::uint32_t FOUR = 4;
  static constexpr std::uint32_t FIVE = 5;
  static constexpr std::uint32_t SIX = 6;
  static constexpr std::uint32_t SEVEN = 7;
  static constexpr std::uint32_t EIGHT = 8;
  static constexpr std::uint32_t NINE = 9;
  static constexpr std::uint32_t TEN = 10;
  static constexpr std::uint32_t ELEVEN = 11;
  static constexpr std::uint32_t TWELVE = 12;
  static constexpr std::uint32_t THIRTEEN = 13;
  static constexpr std::uint32_t FOURTEEN = 14;
  static constexpr std::uint32_t FIFTEEN = 15;
  static constexpr std::uint32_t SIXTEEN = 16;
  static constexpr std::uint32_t TWENTY_FOUR = 24;
};

}  // namespace tarvic_core
