/*
 * Runs the vendor USB IMU lifecycle by calling the platform's USB IMU reader for the device path
 * usb through the member-function pointers of the sensor's operations table. init and comm pass on
 * without looking at the platform's answer and report SUCCESS. check and subscribe do nothing.
 * upload fetches one full reading and stores it.
 */
#include "tarvic_core/sensor/zq_sensor_usb_imu_vendor.hpp"

#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {

FunctionResult SensorUSBIMUVendor::init() {
  (hardware().usb_imu().*operations_.init)({.usb = usb});
  return FunctionResult::SUCCESS;
}

FunctionResult SensorUSBIMUVendor::comm(const SensorUSBIMUCommArgs& args) {
  (hardware().usb_imu().*operations_.comm)({.usb = usb, .enable = args.enable, .frequency = args.frequency});
  return FunctionResult::SUCCESS;
}

FunctionResult SensorUSBIMUVendor::check() { return FunctionResult::SUCCESS; }

FunctionResult SensorUSBIMUVendor::subscribe() { return FunctionResult::SUCCESS; }

FunctionResult SensorUSBIMUVendor::upload() { return _upload_request(); }

FunctionResult SensorUSBIMUVendor::_upload_request() {
  UsbImuOperations& imu = hardware().usb_imu();
  const HardwareUsbArgs device{.usb = usb};
  (imu.*operations_.upload)(device);
  const UsbImuQuatAnswer quat = (imu.*operations_.get_quat)(device);
  const UsbImuVectorAnswer angle = (imu.*operations_.get_angle)(device);
  const UsbImuVectorAnswer angular_velocity = (imu.*operations_.get_angular_velocity)(device);
  const UsbImuVectorAnswer acceleration = (imu.*operations_.get_acceleration)(device);
  // All four answers are checked before any assignment, so a reading is stored only whole: a
  // failed angle read leaves even a good quaternion unstored.
  if (sensor_all_succeeded({quat.result, angle.result, angular_velocity.result, acceleration.result}) !=
      FunctionResult::SUCCESS) {
    return FunctionResult::FAIL;
  }
  measured_quat = quat.values;
  measured_angle = angle.values;
  measured_angular_velocity = angular_velocity.values;
  measured_acceleration = acceleration.values;
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
