/*
 * Gives every Ethernet board its address and a start-up that does nothing, and routes upload to
 * the subclass's _upload_request. The motion board fills each of its vectors by handing the
 * vector, its stored operation pointer and the address to sensor_ethernet_refresh.
 */
#include "tarvic_core/sensor/zq_sensor_ethernet_board.hpp"

#include "tarvic_core/sensor/zq_sensor_ethernet_refresh.hpp"

namespace tarvic_core {

// SensorBase takes its id by value and is built before the ip member, so it gets a copy of the
// address before the move empties the parameter.
SensorEthernetBoard::SensorEthernetBoard(std::string ip) : SensorBase(ip), ip(std::move(ip)) {}

FunctionResult SensorEthernetBoard::init() { return FunctionResult::SUCCESS; }

FunctionResult SensorEthernetBoard::upload() { return _upload_request(); }

SensorEthernetMotionBoard::SensorEthernetMotionBoard(std::string ip, const Operations& operations)
    : SensorEthernetBoard(std::move(ip)), operations_(operations) {}

FunctionResult SensorEthernetMotionBoard::_upload_request() {
  // The braced list is evaluated left to right, so all four refreshes run in order even after one
  // fails, and the combined result is FAIL if any did.
  return sensor_all_succeeded({_upload_measured_angle_degree(), _upload_measured_acceleration(),
                               _upload_measured_angular_velocity(), _upload_measured_magnetometer()});
}

FunctionResult SensorEthernetMotionBoard::_upload_measured_angle_degree() {
  return sensor_ethernet_refresh(measured_angle_degree, operations_.angle_degree, ip);
}

FunctionResult SensorEthernetMotionBoard::_upload_measured_acceleration() {
  return sensor_ethernet_refresh(measured_acceleration, operations_.acceleration, ip);
}

FunctionResult SensorEthernetMotionBoard::_upload_measured_angular_velocity() {
  return sensor_ethernet_refresh(measured_angular_velocity, operations_.angular_velocity, ip);
}

FunctionResult SensorEthernetMotionBoard::_upload_measured_magnetometer() {
  return sensor_ethernet_refresh(measured_magnetometer, operations_.magnetometer, ip);
}

}  // namespace tarvic_core
