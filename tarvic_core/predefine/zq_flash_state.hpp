/*
 * Declares the three flash states and the table that pairs each member with its spelled name.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class FlashState : int {
  NONE = 0,
  IN_PROCESS = 1,
  FREE = 2,
};

template <>
struct EnumTable<FlashState> {
  static constexpr std::array<EnumEntry<FlashState>, 3> entries{{
      {FlashState::NONE, "NONE"},
      {FlashState::IN_PROCESS, "IN_PROCESS"},
      {FlashState::FREE, "FREE"},
  }};
};

}  // namespace tarvic_core
