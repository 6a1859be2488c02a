#pragma once
// SensorUSBIMUHipnuc: a HiPNUC IMU on a USB serial link. Its readings (quaternion x, y, z,
// w; roll, pitch, yaw in degrees; angular velocity and acceleration as the device reports
// them) come from the platform's HiPNUC reader unchanged.
#include <array>
#include <string>

#include "tarvic_core/sensor/zq_sensor_usb_imu_vendor.hpp"

namespace tarvic_core {

class SensorUSBIMUHipnuc : public SensorUSBIMUVendor {
 public:
  // The reading rates that the HiPNUC reader can set on the device.
  static constexpr std::array<int, 8> ACCEPTED_FREQUENCIES{1, 2, 10, 50, 100, 200, 500, 1000};

  explicit SensorUSBIMUHipnuc(std::string usb = "/dev/ttyUSB0");

  using SensorUSBIMUVendor::comm;
  // A frequency that the reader does not accept is refused here with FAIL (the platform
  // is not asked), so a misconfigured rate cannot pass as a started device.
  FunctionResult comm(const SensorUSBIMUCommArgs& args) override;
};

}  // namespace tarvic_core
