#pragma once
// HardwareX64: the connected platform of an x64 computer. Its USB IMU family is the
// HiPNUC and Taobotics readers that the driver selection hands it (`drivers.usb_imu`).
#include "tarvic_core/hardware/zq_hardware_connect.hpp"

namespace tarvic_core {

class HardwareX64 : public HardwareConnect {
 public:
  explicit HardwareX64(HardwareDrivers drivers = {});
  std::string_view platform_name() const override { return "HardwareX64"; }
};

// The USB IMU operations of the x64 platform before a reader is bound: both checks
// succeed at once and the Taobotics quaternion is always zeros (as with a reader); the
// other vendor operations are not offered.
class UsbImuX64 : public UsbImuBase {
 public:
  using UsbImuBase::UsbImuBase;
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, usb_imu_hipnuc_check, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, usb_imu_taobotics_check, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuQuatAnswer, usb_imu_taobotics_get_quat, HardwareUsbArgs)
};

}  // namespace tarvic_core
