#pragma once
// The smart encoder, IO board type A and Ethernet sensor-board modules of this system as the
// drivers of their families: each forwards to its module and turns the module's JSON values
// into the families' typed answers.
#include <memory>

#include "tarvic_core/hardware/zq_hardware_family_drivers.hpp"

namespace tarvic_core {

std::shared_ptr<ZqMvjDriver> zq_mvj_v1_driver();
std::shared_ptr<IoBoardTypeADriver> zq_ioboard_typea_driver();
std::shared_ptr<SensorEthernetDriver> zq_sensor_ethernet_driver();

}  // namespace tarvic_core
