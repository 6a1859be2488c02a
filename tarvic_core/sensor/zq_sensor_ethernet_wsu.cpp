#include "tarvic_core/sensor/zq_sensor_ethernet_wsu.hpp"

#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/sensor/zq_sensor_ethernet_refresh.hpp"

namespace tarvic_core {

SensorEthernetWSU::SensorEthernetWSU(std::string ip) : SensorBase(ip), ip(std::move(ip)) {}

FunctionResult SensorEthernetWSU::init() { return FunctionResult::SUCCESS; }

FunctionResult SensorEthernetWSU::upload() { return _upload_request(); }

FunctionResult SensorEthernetWSU::_upload_request() { return _upload_measured_key_state(); }

FunctionResult SensorEthernetWSU::_upload_measured_key_state() {
  return sensor_ethernet_refresh(measured_key_state, hardware().ethernet_sensor().ethernet_wsu_get_key_state({.ip = ip}));
}

}  // namespace tarvic_core
