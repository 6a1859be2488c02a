#include "tarvic_core/sensor/zq_sensor_ethernet_bisu.hpp"

#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/sensor/zq_sensor_ethernet_refresh.hpp"

namespace tarvic_core {

SensorEthernetBISU::SensorEthernetBISU(std::string ip) : SensorBase(ip), ip(std::move(ip)) {}

FunctionResult SensorEthernetBISU::init() { return FunctionResult::SUCCESS; }

FunctionResult SensorEthernetBISU::upload() { return _upload_request(); }

FunctionResult SensorEthernetBISU::_upload_request() {
  return sensor_all_succeeded({_upload_measured_angle_degree(), _upload_measured_acceleration(),
                               _upload_measured_angular_velocity(), _upload_measured_magnetometer(),
                               _upload_measured_key_state()});
}

FunctionResult SensorEthernetBISU::_upload_measured_angle_degree() {
  return sensor_ethernet_refresh(measured_angle_degree, hardware().ethernet_sensor().ethernet_bisu_get_angle_degree({.ip = ip}));
}

FunctionResult SensorEthernetBISU::_upload_measured_acceleration() {
  return sensor_ethernet_refresh(measured_acceleration, hardware().ethernet_sensor().ethernet_bisu_get_acceleration({.ip = ip}));
}

FunctionResult SensorEthernetBISU::_upload_measured_angular_velocity() {
  return sensor_ethernet_refresh(measured_angular_velocity, hardware().ethernet_sensor().ethernet_bisu_get_angular_velocity({.ip = ip}));
}

FunctionResult SensorEthernetBISU::_upload_measured_magnetometer() {
  return sensor_ethernet_refresh(measured_magnetometer, hardware().ethernet_sensor().ethernet_bisu_get_magnetometer({.ip = ip}));
}

FunctionResult SensorEthernetBISU::_upload_measured_key_state() {
  return sensor_ethernet_refresh(measured_key_state, hardware().ethernet_sensor().ethernet_bisu_get_key_state({.ip = ip}));
}

}  // namespace tarvic_core
