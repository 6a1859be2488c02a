/*
 * Declares the two task function kinds, LEGACY and ZENOH, numbered from 1, with the table that
 * names each.
 */
#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

enum class TaskFunctionType : int {
  LEGACY = 1,
  ZENOH = 2,
};

template <>
struct EnumTable<TaskFunctionType> {
  static constexpr std::array<EnumEntry<TaskFunctionType>, 2> entries{{
      {TaskFunctionType::LEGACY, "LEGACY"},
      {TaskFunctionType::ZENOH, "ZENOH"},
  }};
};

}  // namespace tarvic_core
