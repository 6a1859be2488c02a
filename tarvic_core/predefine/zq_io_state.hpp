#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// The state of a digital input or output.
enum class IOState : int {
  CLEAR = 0,
  SET = 1,
};

template <>
struct EnumTable<IOState> {
  static constexpr std::array<EnumEntry<IOState>, 2> entries{{
      {IOState::CLEAR, "CLEAR"},
      {IOState::SET, "SET"},
  }};
};

}  // namespace tarvic_core
