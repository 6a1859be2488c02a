/*
 * Defines the only USB IMU operations that do more than answer success: the generic init and both
 * placeholder vendor inits each log the init line and then report SUCCESS.
 */
#include "tarvic_core/hardware/zq_hardware_usb_imu.hpp"

namespace tarvic_core {

void usb_imu_log_init(std::string_view usb) {
  hardware_logger().print_info(fmt::format("USB_IMU init: {}...", usb));
}

FunctionResult UsbImuBase::usb_imu_init(const HardwareUsbArgs& args) {
  usb_imu_log_init(args.usb);
  return FunctionResult::SUCCESS;
}

FunctionResult UsbImuPlaceholders::usb_imu_taobotics_init(const HardwareUsbArgs& args) {
  usb_imu_log_init(args.usb);
  return FunctionResult::SUCCESS;
}

FunctionResult UsbImuPlaceholders::usb_imu_hipnuc_init(const HardwareUsbArgs& args) {
  usb_imu_log_init(args.usb);
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
