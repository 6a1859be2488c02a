#pragma once
// The older-line protocol generations of this system as adapter slot tables: each slot holds
// the generation's operation of that purpose, called under its own parameters.
#include <memory>

#include "tarvic_core/hardware/zq_hardware_yb_zelk_driver.hpp"

namespace tarvic_core {

std::shared_ptr<YbZelkDriver> yb_zelk_v1_driver();
std::shared_ptr<YbZelkDriver> yb_zelk_v2_driver();

}  // namespace tarvic_core
