#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// Default periods in seconds (rate = 1 / period): control 400 Hz, task 100 Hz,
// communication and synchronisation 50 Hz each.
struct ControlSystemPeriod {
  static constexpr double DEFAULT_CTRL_PERIOD = 0.0025;
  static constexpr double DEFAULT_TASK_PERIOD = 0.01;
  static constexpr double DEFAULT_COMM_PERIOD = 0.02;
  static constexpr double DEFAULT_SYNC_PERIOD = 0.02;

  // Every constant with its name, in declaration order.
  static constexpr std::array<ConstantEntry<double>, 4> entries{{
      {"DEFAULT_CTRL_PERIOD", DEFAULT_CTRL_PERIOD},
      {"DEFAULT_TASK_PERIOD", DEFAULT_TASK_PERIOD},
      {"DEFAULT_COMM_PERIOD", DEFAULT_COMM_PERIOD},
      {"DEFAULT_SYNC_PERIOD", DEFAULT_SYNC_PERIOD},
  }};
};

}  // namespace tarvic_core
