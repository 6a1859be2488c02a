/*
 * Refreshes a WSU board's four key states from the platform's ethernet_wsu_get_key_state, asked
 * with the board's address.
 */
#include "tarvic_core/sensor/zq_sensor_ethernet_wsu.hpp"

#include "tarvic_core/sensor/zq_sensor_ethernet_refresh.hpp"

namespace tarvic_core {

SensorEthernetWSU::SensorEthernetWSU(std::string ip) : SensorEthernetBoard(std::move(ip)) {}

FunctionResult SensorEthernetWSU::_upload_request() { return _upload_measured_key_state(); }

FunctionResult SensorEthernetWSU::_upload_measured_key_state() {
  // Values are copied only when the answer carries exactly four.
  return sensor_ethernet_refresh(measured_key_state, &EthernetSensorOperations::ethernet_wsu_get_key_state, ip);
}

}  // namespace tarvic_core
