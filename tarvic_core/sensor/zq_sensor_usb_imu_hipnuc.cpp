/*
 * Binds a HiPNUC IMU to the platform's HiPNUC operations through the vendor base, and screens the
 * requested frequency before communication starts.
 */
#include "tarvic_core/sensor/zq_sensor_usb_imu_hipnuc.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

namespace {

// Positional aggregate: the pointers must follow the field order of SensorUSBIMUVendorOperations,
// and the list names no magnetometer reader.
constexpr SensorUSBIMUVendorOperations kHipnucOperations{
    &UsbImuOperations::usb_imu_hipnuc_init,
    &UsbImuOperations::usb_imu_hipnuc_comm,
    &UsbImuOperations::usb_imu_hipnuc_upload,
    &UsbImuOperations::usb_imu_hipnuc_get_quat,
    &UsbImuOperations::usb_imu_hipnuc_get_angle,
    &UsbImuOperations::usb_imu_hipnuc_get_angular_velocity,
    &UsbImuOperations::usb_imu_hipnuc_get_acceleration,
};

}  // namespace

SensorUSBIMUHipnuc::SensorUSBIMUHipnuc(std::string usb) : SensorUSBIMUVendor(std::move(usb), kHipnucOperations) {}

FunctionResult SensorUSBIMUHipnuc::comm(const SensorUSBIMUCommArgs& args) {
  // Example: frequency 100, the default, is in the list and goes on to the vendor comm; 150 is
  // not, so it is logged with the device key and refused.
  if (std::ranges::find(ACCEPTED_FREQUENCIES, args.frequency) == ACCEPTED_FREQUENCIES.end()) {
    Logger::instance().print_error(fmt::format("USB IMU Hipnuc {} frequency error: {}", usb, args.frequency));
    return FunctionResult::FAIL;
  }
  return SensorUSBIMUVendor::comm(args);
}

}  // namespace tarvic_core
