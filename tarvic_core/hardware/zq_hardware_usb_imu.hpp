#pragma once
// The USB IMU operations of a platform: the generic ones (a USB IMU of no particular make,
// the same on every platform) and those of the HiPNUC and Taobotics readers.
//
// UsbImuBase answers the generic operations and offers no vendor operation;
// UsbImuPlaceholders adds the vendor answers without a device (success and zeros). The
// USB IMU readers implement UsbImuOperations (usually from UsbImuBase) and are handed to
// the x64 platform by the driver selection.
#include <string_view>

#include "tarvic_core/hardware/zq_hardware_operation.hpp"

// (result, operation, argument struct)
#define TARVIC_HARDWARE_USB_IMU_GENERIC_OPERATIONS(X)                     \
  X(FunctionResult, usb_imu_init, HardwareUsbArgs)                        \
  X(FunctionResult, usb_imu_comm, HardwareUsbArgs)                        \
  X(FunctionResult, usb_imu_check, HardwareUsbArgs)                       \
  X(UsbImuQuatAnswer, usb_imu_get_quat, HardwareUsbArgs)                  \
  X(UsbImuVectorAnswer, usb_imu_get_angle, HardwareUsbArgs)               \
  X(UsbImuVectorAnswer, usb_imu_get_acceleration, HardwareUsbArgs)        \
  X(UsbImuVectorAnswer, usb_imu_get_angular_velocity, HardwareUsbArgs)    \
  X(UsbImuVectorAnswer, usb_imu_get_magnetometer, HardwareUsbArgs)

// The vendor operations that every connected and the device-free platform answer.
#define TARVIC_HARDWARE_USB_IMU_VENDOR_OPERATIONS(X)                              \
  X(FunctionResult, usb_imu_taobotics_init, HardwareUsbArgs)                      \
  X(FunctionResult, usb_imu_taobotics_comm, UsbImuCommArgs)                       \
  X(FunctionResult, usb_imu_taobotics_upload, HardwareUsbArgs)                    \
  X(UsbImuQuatAnswer, usb_imu_taobotics_get_quat, HardwareUsbArgs)                \
  X(UsbImuVectorAnswer, usb_imu_taobotics_get_angle, HardwareUsbArgs)             \
  X(UsbImuVectorAnswer, usb_imu_taobotics_get_acceleration, HardwareUsbArgs)      \
  X(UsbImuVectorAnswer, usb_imu_taobotics_get_angular_velocity, HardwareUsbArgs)  \
  X(FunctionResult, usb_imu_hipnuc_init, HardwareUsbArgs)                         \
  X(FunctionResult, usb_imu_hipnuc_comm, UsbImuCommArgs)                          \
  X(FunctionResult, usb_imu_hipnuc_upload, HardwareUsbArgs)                       \
  X(UsbImuQuatAnswer, usb_imu_hipnuc_get_quat, HardwareUsbArgs)                   \
  X(UsbImuVectorAnswer, usb_imu_hipnuc_get_angle, HardwareUsbArgs)                \
  X(UsbImuVectorAnswer, usb_imu_hipnuc_get_acceleration, HardwareUsbArgs)         \
  X(UsbImuVectorAnswer, usb_imu_hipnuc_get_angular_velocity, HardwareUsbArgs)

// Offered by the x64 platform only.
#define TARVIC_HARDWARE_USB_IMU_CHECK_OPERATIONS(X)          \
  X(FunctionResult, usb_imu_hipnuc_check, HardwareUsbArgs)   \
  X(FunctionResult, usb_imu_taobotics_check, HardwareUsbArgs)

#define TARVIC_HARDWARE_USB_IMU_OPERATIONS(X)  \
  TARVIC_HARDWARE_USB_IMU_GENERIC_OPERATIONS(X) \
  TARVIC_HARDWARE_USB_IMU_VENDOR_OPERATIONS(X)  \
  TARVIC_HARDWARE_USB_IMU_CHECK_OPERATIONS(X)

namespace tarvic_core {

class UsbImuOperations {
 public:
  virtual ~UsbImuOperations() = default;
  TARVIC_HARDWARE_USB_IMU_OPERATIONS(TARVIC_HARDWARE_DECLARE_OPERATION)
};

// Logs "USB_IMU init: <path>..." at info level, as every USB IMU init does.
void usb_imu_log_init(std::string_view usb);

// The generic USB IMU operations: success and readings of zeros, without a device.
// `usb_imu_init` logs its init line. No vendor operation is offered.
class UsbImuBase : public UsbImuOperations {
 public:
  explicit UsbImuBase(std::string_view platform_name) : platform_name_(platform_name) {}

  FunctionResult usb_imu_init(const HardwareUsbArgs& args) override;
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, usb_imu_comm, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, usb_imu_check, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuQuatAnswer, usb_imu_get_quat, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_get_angle, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_get_acceleration, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_get_angular_velocity, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_get_magnetometer, HardwareUsbArgs)

  TARVIC_HARDWARE_USB_IMU_VENDOR_OPERATIONS(TARVIC_HARDWARE_NOT_OFFERED_OPERATION)
  TARVIC_HARDWARE_USB_IMU_CHECK_OPERATIONS(TARVIC_HARDWARE_NOT_OFFERED_OPERATION)

 protected:
  std::string_view platform_name_;
};

// The vendor operations answered without a device: both inits log their init line, the
// rest answer success and zeros. The connected platforms (where the x64 platform has no
// reader) and the device-free platform answer this way.
class UsbImuPlaceholders : public UsbImuBase {
 public:
  using UsbImuBase::UsbImuBase;

  FunctionResult usb_imu_taobotics_init(const HardwareUsbArgs& args) override;
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, usb_imu_taobotics_comm, UsbImuCommArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, usb_imu_taobotics_upload, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuQuatAnswer, usb_imu_taobotics_get_quat, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_taobotics_get_angle, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_taobotics_get_acceleration, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_taobotics_get_angular_velocity, HardwareUsbArgs)
  FunctionResult usb_imu_hipnuc_init(const HardwareUsbArgs& args) override;
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, usb_imu_hipnuc_comm, UsbImuCommArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(FunctionResult, usb_imu_hipnuc_upload, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuQuatAnswer, usb_imu_hipnuc_get_quat, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_hipnuc_get_angle, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_hipnuc_get_acceleration, HardwareUsbArgs)
  TARVIC_HARDWARE_BARE_SUCCESS_OPERATION(UsbImuVectorAnswer, usb_imu_hipnuc_get_angular_velocity, HardwareUsbArgs)
};

}  // namespace tarvic_core
