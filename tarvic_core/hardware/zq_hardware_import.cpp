#include "tarvic_core/hardware/zq_hardware_import.hpp"

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq_hardware_logger.hpp"
#include "tarvic_core/hardware/zq_hardware_predefine.hpp"
#include "tarvic_core/hardware/zq_hardware_usb_imu_hipnuc.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {

HardwareDrivers hardware_select_drivers(const Json& parameters) {
  // The drivers of this system are the only ones: the configuration names no code to load.
  const Json* layer = json_find(parameters, "hardware_layer");
  if (layer == nullptr || !layer->is_string() || layer->get_ref<const std::string&>() != "tarvic-core") {
    hardware_logger().print_error("config file hardware_layer is not supported, program stopped.");
    process_exit(enum_value(FunctionResult::FAIL));
  }
  // Families without a driver of their own yet keep the platform's answers; those that need
  // a driver are not offered. The USB IMU readers serve the x64 platform only.
  HardwareDrivers drivers;
  drivers.usb_imu = std::make_unique<UsbImuHipnucX64>("HardwareX64");
  return drivers;
}

}  // namespace tarvic_core
