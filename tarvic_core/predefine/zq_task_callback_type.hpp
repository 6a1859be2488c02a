/*
 * Declares the two task callback kinds, numbered from 1, and their name table; 0 is not a member.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class TaskCallbackType : int {
  BEGIN = 1,
  END = 2,
};

template <>
struct EnumTable<TaskCallbackType> {
  static constexpr std::array<EnumEntry<TaskCallbackType>, 2> entries{{
      {TaskCallbackType::BEGIN, "BEGIN"},
      {TaskCallbackType::END, "END"},
  }};
};

}  // namespace tarvic_core
