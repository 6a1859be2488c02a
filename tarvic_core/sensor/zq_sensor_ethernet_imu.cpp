/*
 * Builds an Ethernet IMU board by handing the motion-board base the four ethernet_imu platform
 * operations; ordering and failure handling come from that base.
 */
#include "tarvic_core/sensor/zq_sensor_ethernet_imu.hpp"

#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {

// A swapped operation would go unnoticed, since each vector holds three values.
SensorEthernetIMU::SensorEthernetIMU(std::string ip)
    : SensorEthernetMotionBoard(std::move(ip),
                                {.angle_degree = &EthernetSensorOperations::ethernet_imu_get_angle_degree,
                                 .acceleration = &EthernetSensorOperations::ethernet_imu_get_acceleration,
                                 .angular_velocity = &EthernetSensorOperations::ethernet_imu_get_angular_velocity,
                                 .magnetometer = &EthernetSensorOperations::ethernet_imu_get_magnetometer}) {}

}  // namespace tarvic_core
