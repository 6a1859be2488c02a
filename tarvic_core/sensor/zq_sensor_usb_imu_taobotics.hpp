#pragma once
// SensorUSBIMUTaobotics: a Taobotics IMU on a USB serial link. Angles (degrees) and
// acceleration come from the platform's Taobotics reader unchanged; the angular velocity,
// delivered in radians per second, is reported in degrees per second. No platform has a
// Taobotics quaternion, so measured_quat reads zeros.
#include <array>
#include <string>

#include "tarvic_core/sensor/zq_sensor_usb_imu_vendor.hpp"

namespace tarvic_core {

class SensorUSBIMUTaobotics : public SensorUSBIMUVendor {
 public:
  explicit SensorUSBIMUTaobotics(std::string usb = "/dev/ttyUSB0");

 protected:
  // (x / pi) * 180.0 per component, dividing first: robots compare these values with
  // recordings made that way, and a precomputed 180/pi differs in the last bit.
  std::array<double, 3> convert_angular_velocity(const std::array<double, 3>& reading) const override;
};

}  // namespace tarvic_core
