#pragma once
// The configuration a hardware driver falls back on when it runs without the system's
// configuration reader. Each object owns its own copy of the fixed mapping.
#include "tarvic_core/config/zq_config.hpp"

namespace tarvic_core {

class HardwareConfig {
 public:
  HardwareConfig();
  Json parameters;
};

}  // namespace tarvic_core
