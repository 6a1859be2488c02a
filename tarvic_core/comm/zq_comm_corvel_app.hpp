#pragma once
// The app section: identity, versions and status of the controller and of the robot that
// the hex and JSON channels answer, the robot's control period, and four requests to the
// robot. Every field is a read field (parent to child); there is no write field.
#include "tarvic_core/comm/zq_comm_corvel_section.hpp"

#define TARVIC_CORVEL_APP_FIELDS(F)                        \
  F(flag_robot_mechanism_type_update, CLEAR, DR)           \
  F(flag_robot_serial_number_update, CLEAR, DR)            \
  F(flag_robot_sensor_can_asu_calibrate, CLEAR, DR)        \
  F(flag_robot_last_byte_ip_and_port, CLEAR, DR)           \
  F(inited_flag, CLEAR, DR)                                \
  F(error_code, ZERO, DR)                                  \
  F(debug_mode_flag, CLEAR, DR)                            \
  F(hardware_version, ZERO, DR)                            \
  F(software_version, ZERO, DR)                            \
  F(release_version, ZERO, DR)                             \
  F(chip_serial_number_1, ZERO, DR)                        \
  F(chip_serial_number_2, ZERO, DR)                        \
  F(chip_serial_number_3, ZERO, DR)                        \
  F(control_period, ZERO, DR)                              \
  F(uart_type, ZERO, DR)                                   \
  F(ethernet_type, ZERO, DR)                               \
  F(ethernet_tcp_framework_type, ZERO, DR)                 \
  F(ethernet_udp_framework_type, ZERO, DR)                 \
  F(communication_protocol_version, ZERO, DR)              \
  F(robot_type, ZERO, DR)                                  \
  F(robot_mechanism_type, ZERO, DR)                        \
  F(robot_serial_number_1, ZERO, DR)                       \
  F(robot_serial_number_2, ZERO, DR)                       \
  F(robot_sensor_can_asu_calibrate_flag, CLEAR, DR)        \
  F(robot_sensor_can_asu_calibrate_value, ZERO, DR)        \
  F(robot_sensor_can_asu_calibrate_default_value, ZERO, DR) \
  F(robot_last_byte_ip_and_port, ZERO, DR)

namespace tarvic_core {

TARVIC_CORVEL_TABLE(CorvelAPPTable, TARVIC_CORVEL_APP_FIELDS);

class CorvelAPP : public CorvelSection<CorvelAPPTable> {
 public:
  // The process-wide app section, the one held by CorvelInterface::instance().
  static CorvelAPP& instance();
};

}  // namespace tarvic_core
