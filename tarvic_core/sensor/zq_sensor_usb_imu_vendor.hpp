#pragma once
// The common form of the vendor USB IMU sensors (HiPNUC, Taobotics): the same lifecycle
// over the vendor's platform operations, which a sensor names in one table. Both pass the
// readings on as the platform delivers them (angular velocity in degrees per second).
#include <array>
#include <string>

#include "tarvic_core/sensor/zq_sensor_usb_imu.hpp"

namespace tarvic_core {

struct SensorUSBIMUVendorOperations {
  FunctionResult (UsbImuOperations::*init)(const HardwareUsbArgs&);
  FunctionResult (UsbImuOperations::*comm)(const UsbImuCommArgs&);
  FunctionResult (UsbImuOperations::*upload)(const HardwareUsbArgs&);
  UsbImuQuatAnswer (UsbImuOperations::*get_quat)(const HardwareUsbArgs&);
  UsbImuVectorAnswer (UsbImuOperations::*get_angle)(const HardwareUsbArgs&);
  UsbImuVectorAnswer (UsbImuOperations::*get_angular_velocity)(const HardwareUsbArgs&);
  UsbImuVectorAnswer (UsbImuOperations::*get_acceleration)(const HardwareUsbArgs&);
};

class SensorUSBIMUVendor : public SensorUSBIMU {
 public:
  using SensorUSBIMU::comm;

  FunctionResult init() override;
  // Starts (enable true) or stops (false) the device's reader at `frequency` readings/s.
  FunctionResult comm(const SensorUSBIMUCommArgs& args) override;
  FunctionResult check() override;
  FunctionResult subscribe() override;
  FunctionResult upload() override;

 protected:
  SensorUSBIMUVendor(std::string usb, const SensorUSBIMUVendorOperations& operations)
      : SensorUSBIMU(std::move(usb)), operations_(operations) {}

  // Reads quaternion, angles, angular velocity and acceleration, then assigns all four;
  // when any read brought no values none of them changes and the result is FAIL.
  // The magnetometer is not read.
  FunctionResult _upload_request() override;

 private:
  const SensorUSBIMUVendorOperations& operations_;
};

}  // namespace tarvic_core
