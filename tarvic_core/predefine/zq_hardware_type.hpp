#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// The platform kinds. A string enumeration: each member's value is its name, so
// enum_name() gives the string and enum_from_name() converts one (exact match).
enum class HardwareType : int {
  Base = 0,
  Disconnect = 1,
  RK3399 = 2,
  X64 = 3,
};

template <>
struct EnumTable<HardwareType> {
  static constexpr std::array<EnumEntry<HardwareType>, 4> entries{{
      {HardwareType::Base, "Base"},
      {HardwareType::Disconnect, "Disconnect"},
      {HardwareType::RK3399, "RK3399"},
      {HardwareType::X64, "X64"},
  }};
};

// Exact comparison with the member's string ("x64" and "X64 " equal no member).
constexpr bool operator==(HardwareType type, std::string_view text) {
  return enum_name(type) == text;
}

}  // namespace tarvic_core
