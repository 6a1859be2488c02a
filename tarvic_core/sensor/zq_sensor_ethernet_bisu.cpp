/*
 * Builds a BISU board on the shared motion-board refresh by handing it the four BISU platform
 * operations, and adds a refresh of the four key states to each upload.
 */
#include "tarvic_core/sensor/zq_sensor_ethernet_bisu.hpp"

#include "tarvic_core/sensor/zq_sensor_ethernet_refresh.hpp"

namespace tarvic_core {

// Each designated member must name the reader of the same quantity, because all four vectors hold
// three values and a swapped operation would still pass the length check.
SensorEthernetBISU::SensorEthernetBISU(std::string ip)
    : SensorEthernetMotionBoard(std::move(ip),
                                {.angle_degree = &EthernetSensorOperations::ethernet_bisu_get_angle_degree,
                                 .acceleration = &EthernetSensorOperations::ethernet_bisu_get_acceleration,
                                 .angular_velocity = &EthernetSensorOperations::ethernet_bisu_get_angular_velocity,
                                 .magnetometer = &EthernetSensorOperations::ethernet_bisu_get_magnetometer}) {}

// The key states come after the four vectors.
FunctionResult SensorEthernetBISU::_upload_request() {
  // The braced list is evaluated left to right, so the key states are refreshed even when a vector
  // refresh failed; the result is FAIL if either part failed.
  return sensor_all_succeeded({SensorEthernetMotionBoard::_upload_request(), _upload_measured_key_state()});
}

FunctionResult SensorEthernetBISU::_upload_measured_key_state() {
  return sensor_ethernet_refresh(measured_key_state, &EthernetSensorOperations::ethernet_bisu_get_key_state, ip);
}

}  // namespace tarvic_core
