#pragma once
// SensorUSBIMUTaobotics: a Taobotics IMU on a USB serial link. Its readings come from the
// platform's Taobotics reader unchanged: angles in degrees, angular velocity in degrees per
// second (what the device sends, so the unit matches the other IMU sensors), acceleration as
// the device reports it. No platform has a Taobotics quaternion, so measured_quat reads zeros.
#include <string>

#include "tarvic_core/sensor/zq_sensor_usb_imu_vendor.hpp"

namespace tarvic_core {

class SensorUSBIMUTaobotics : public SensorUSBIMUVendor {
 public:
  explicit SensorUSBIMUTaobotics(std::string usb = "/dev/ttyUSB0");
};

}  // namespace tarvic_core
