/*
 * Implements the x64 HiPNUC operations by calling the hipnuc_imu_usb_ischedule reader functions
 * directly, one call each. Init logs its line before the reader runs. The getters always report
 * SUCCESS, paired with whatever values the reader returns.
 */
#include "tarvic_core/hardware/zq_hardware_usb_imu_hipnuc.hpp"

#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"

namespace tarvic_core {

namespace reader = hipnuc_imu_usb_ischedule;

FunctionResult UsbImuHipnucX64::usb_imu_hipnuc_init(const HardwareUsbArgs& args) {
  usb_imu_log_init(args.usb);
  return reader::init(args.usb);
}

FunctionResult UsbImuHipnucX64::usb_imu_hipnuc_comm(const UsbImuCommArgs& args) {
  // The reader's comm request takes the frequency as a double, so it is converted from the
  // platform's argument here.
  return reader::comm({.usb_imu = args.usb, .enable = args.enable, .frequency = static_cast<double>(args.frequency)});
}

FunctionResult UsbImuHipnucX64::usb_imu_hipnuc_upload(const HardwareUsbArgs& args) { return reader::upload(args.usb); }

UsbImuQuatAnswer UsbImuHipnucX64::usb_imu_hipnuc_get_quat(const HardwareUsbArgs& args) {
  return {FunctionResult::SUCCESS, reader::get_quat(args.usb)};
}

UsbImuVectorAnswer UsbImuHipnucX64::usb_imu_hipnuc_get_angle(const HardwareUsbArgs& args) {
  return {FunctionResult::SUCCESS, reader::get_angle(args.usb)};
}

UsbImuVectorAnswer UsbImuHipnucX64::usb_imu_hipnuc_get_acceleration(const HardwareUsbArgs& args) {
  return {FunctionResult::SUCCESS, reader::get_acceleration(args.usb)};
}

UsbImuVectorAnswer UsbImuHipnucX64::usb_imu_hipnuc_get_angular_velocity(const HardwareUsbArgs& args) {
  return {FunctionResult::SUCCESS, reader::get_angular_velocity(args.usb)};
}

}  // namespace tarvic_core
