#pragma once
// The driver selection: which driver module serves each device family of the connected
// platforms.
//
// It runs once, when the platform is chosen, whatever `device_connected` says. Only the
// drivers built into this system are taken: `hardware_layer` must be "tarvic-core". Any
// other value, the separate hardware package "tarvic-core-hardware" included, logs
// "config file hardware_layer is not supported, program stopped." and ends the process
// with FAIL: nothing is ever loaded from a name or path that the configuration gives.
//
// Each family's section (`zq_mvj`, `zq_mvk`, `zq_ioboard_typea`, `zq_sensor_ethernet`,
// `hipnuc_imu_usb`, `taobotics_imu_usb`, `yb_zelk`, in this order) names its generation
// under `version`; a section that is absent or not a mapping, and a version that is absent
// or not accepted, log the family's debug line and take the default module (`yb_zelk`:
// none).
#include <optional>
#include <string>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq_hardware_driver_catalog.hpp"
#include "tarvic_core/hardware/zq_hardware_drivers.hpp"

namespace tarvic_core {

// The module bound to each family, by its full name
// ("tarvic_core.hardware.zq.zq_mvk_v1"); `yb_zelk` is empty when no generation is named.
struct HardwareDriverBindings {
  std::string zq_mvj;
  std::string zq_mvk;
  std::string zq_ioboard_typea;
  std::string zq_sensor_ethernet;
  std::string hipnuc_imu_usb;
  std::string taobotics_imu_usb;
  std::optional<std::string> yb_zelk;
  bool operator==(const HardwareDriverBindings&) const = default;
};

// Checks `hardware_layer` (ending the process when it is not supported) and chooses the
// modules, logging the families' debug lines.
HardwareDriverBindings hardware_select_bindings(const Json& parameters);

// The platform's family implementations over the catalog's drivers of the chosen modules:
// the adapters of each family whose module the catalog has, empty slots for the others.
HardwareDrivers hardware_bind_drivers(const HardwareDriverBindings& bindings, const HardwareDriverCatalog& catalog);

// Both steps, over this system's catalog (or the one given).
HardwareDrivers hardware_select_drivers(const Json& parameters);
HardwareDrivers hardware_select_drivers(const Json& parameters, const HardwareDriverCatalog& catalog);

}  // namespace tarvic_core
