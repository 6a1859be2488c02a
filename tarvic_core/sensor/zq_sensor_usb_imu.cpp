/*
 * Reads an IMU through the platform's generic USB IMU operations, each asked with the usb key.
 * init and comm hand that key to the platform and return SUCCESS. upload runs five independent
 * readings, each copying a successful answer into its own field through take_reading.
 */
#include "tarvic_core/sensor/zq_sensor_usb_imu.hpp"

#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {

// The base is built first, so it copies usb into its id before the member takes the string by
// move.
SensorUSBIMU::SensorUSBIMU(std::string usb) : SensorBase(usb), usb(std::move(usb)) {}

FunctionResult SensorUSBIMU::init() {
  hardware().usb_imu().usb_imu_init({.usb = usb});
  return FunctionResult::SUCCESS;
}

FunctionResult SensorUSBIMU::comm(const SensorUSBIMUCommArgs&) {
  hardware().usb_imu().usb_imu_comm({.usb = usb});
  return FunctionResult::SUCCESS;
}

FunctionResult SensorUSBIMU::check() { return FunctionResult::SUCCESS; }

FunctionResult SensorUSBIMU::subscribe() { return FunctionResult::SUCCESS; }

FunctionResult SensorUSBIMU::upload() { return _upload_request(); }

FunctionResult SensorUSBIMU::_upload_request() {
  // Left-to-right evaluation of the braced list runs all five readers in this order; a failing
  // reader leaves only its own field unchanged and turns the result into FAIL.
  return sensor_all_succeeded({_upload_measured_quat(), _upload_measured_angle(), _upload_measured_acceleration(),
                               _upload_measured_angular_velocity(), _upload_measured_magnetometer()});
}

FunctionResult SensorUSBIMU::_upload_measured_quat() {
  // take_reading assigns the answer's values to the whole field, so a SUCCESS answer replaces all
  // four quaternion values at once.
  return take_reading(measured_quat, hardware().usb_imu().usb_imu_get_quat({.usb = usb}));
}

FunctionResult SensorUSBIMU::_upload_measured_angle() {
  return take_reading(measured_angle, hardware().usb_imu().usb_imu_get_angle({.usb = usb}));
}

FunctionResult SensorUSBIMU::_upload_measured_acceleration() {
  return take_reading(measured_acceleration, hardware().usb_imu().usb_imu_get_acceleration({.usb = usb}));
}

FunctionResult SensorUSBIMU::_upload_measured_angular_velocity() {
  return take_reading(measured_angular_velocity, hardware().usb_imu().usb_imu_get_angular_velocity({.usb = usb}));
}

FunctionResult SensorUSBIMU::_upload_measured_magnetometer() {
  return take_reading(measured_magnetometer, hardware().usb_imu().usb_imu_get_magnetometer({.usb = usb}));
}

}  // namespace tarvic_core
