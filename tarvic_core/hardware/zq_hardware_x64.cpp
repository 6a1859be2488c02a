#include "tarvic_core/hardware/zq_hardware_x64.hpp"

#include <utility>

namespace tarvic_core {

namespace {

// The selected HiPNUC and Taobotics readers, or the x64 answers that need no reader.
std::unique_ptr<UsbImuOperations> x64_usb_imu(std::string_view platform_name,
                                              std::unique_ptr<UsbImuOperations> driver) {
  if (driver) return driver;
  return std::make_unique<UsbImuX64>(platform_name);
}

}  // namespace

HardwareX64::HardwareX64(HardwareDrivers drivers) : HardwareConnect("HardwareX64", std::move(drivers), &x64_usb_imu) {}

}  // namespace tarvic_core
