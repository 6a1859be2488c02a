#pragma once
// The x64 platform's HiPNUC USB IMU operations: each forwards to the scheduled HiPNUC driver
// (hipnuc_imu_usb_ischedule); the init logs its line first, the check succeeds at once. The
// Taobotics operations stay those of the x64 platform without a reader.
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {

class UsbImuHipnucX64 : public UsbImuX64 {
 public:
  using UsbImuX64::UsbImuX64;

  FunctionResult usb_imu_hipnuc_init(const HardwareUsbArgs& args) override;
  FunctionResult usb_imu_hipnuc_comm(const UsbImuCommArgs& args) override;
  FunctionResult usb_imu_hipnuc_upload(const HardwareUsbArgs& args) override;
  UsbImuQuatAnswer usb_imu_hipnuc_get_quat(const HardwareUsbArgs& args) override;
  UsbImuVectorAnswer usb_imu_hipnuc_get_angle(const HardwareUsbArgs& args) override;
  UsbImuVectorAnswer usb_imu_hipnuc_get_acceleration(const HardwareUsbArgs& args) override;
  UsbImuVectorAnswer usb_imu_hipnuc_get_angular_velocity(const HardwareUsbArgs& args) override;
};

}  // namespace tarvic_core
