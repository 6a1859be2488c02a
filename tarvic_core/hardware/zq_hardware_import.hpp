#pragma once
// The driver selection: which driver serves each device family of the connected platforms.
//
// It runs once, when the platform is chosen, whatever `device_connected` says. Only the
// drivers built into this system are taken: `hardware_layer` must be "tarvic-core". Any
// other value, the separate hardware package "tarvic-core-hardware" included, logs
// "config file hardware_layer is not supported, program stopped." and ends the process
// with FAIL: nothing is ever loaded from a name or path that the configuration gives.
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq_hardware_drivers.hpp"

namespace tarvic_core {

HardwareDrivers hardware_select_drivers(const Json& parameters);

}  // namespace tarvic_core
