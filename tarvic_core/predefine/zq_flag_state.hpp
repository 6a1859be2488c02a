#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// The value of the flags that components exchange (request, acknowledgement, condition).
enum class FlagState : int {
  CLEAR = 0,
  SET = 1,
};

template <>
struct EnumTable<FlagState> {
  static constexpr std::array<EnumEntry<FlagState>, 2> entries{{
      {FlagState::CLEAR, "CLEAR"},
      {FlagState::SET, "SET"},
  }};
};

}  // namespace tarvic_core
