/*
 * Declares the robot section as a CorvelSection built from one X-macro table. Each row names a
 * field, gives its starting value (CLEAR, ZERO, EMPTY_LIST or NONE) and puts it in a list: DR for
 * read, DW for write, NO for neither. TARVIC_CORVEL_TABLE turns the rows into CorvelRobotTable's
 * enum Field and its kFields array, and CorvelSection hands kFields to CorvelBase, which holds the
 * values. The table has no kWireOrder, so read and write fields keep row order. Code reaches a
 * field through CorvelSection's typed calls with an enumerator such as CorvelRobot::flag_fault, or
 * through its name.
 */
#pragma once
// The robot section: safety and status flags, per-device measurements, per-joint and
// per-end-effector values and limits, LED and request flags and robot-wide state numbers.
// Every listed field but robot_command is a read field; robot_command is the one write
// field. The last five rows are in no list: they never travel and are never answered.
#include "tarvic_core/comm/zq_comm_corvel_section.hpp"

// Row order is the contract. Each enumerator's value is its row's index (flag_calibration is 0,
// flag_emergent_stop is 1), and kFieldCount follows the last row. Inserting a row therefore shifts
// every later enumerator and the order of the read fields. The name is stringized into the spec,
// so a row's name is also its key in every dictionary. Renaming a row, including ones spelled like
// led_commad or flag_wirte_zero_home_position, changes the key the other process must use. Request
// flags such as flag_fault_clear and flag_write_enable are DR rows like the measurements, not
// write rows.
#define TARVIC_CORVEL_ROBOT_FIELDS(F)                        \
  F(flag_calibration, CLEAR, DR)                             \
  F(flag_emergent_stop, CLEAR, DR)                           \
  F(flag_fault, CLEAR, DR)                                   \
  F(flag_servo_on, CLEAR, DR)                                \
  F(flag_pinched, CLEAR, DR)                                 \
  F(flag_over_load, CLEAR, DR)                               \
  F(flag_torque_protection, CLEAR, DR)                       \
  F(type_of_electronic_fence, ZERO, DR)                      \
  F(flag_out_of_joint_position_limit, CLEAR, DR)             \
  F(flag_out_of_joint_velocity_limit, CLEAR, DR)             \
  F(flag_out_of_joint_acceleration_limit, CLEAR, DR)         \
  F(flag_out_of_joint_kinetic_limit, CLEAR, DR)              \
  F(flag_out_of_end_effector_position_limit, CLEAR, DR)      \
  F(flag_out_of_end_effector_velocity_limit, CLEAR, DR)      \
  F(flag_out_of_end_effector_acceleration_limit, CLEAR, DR)  \
  F(flag_out_of_end_effector_kinetic_limit, CLEAR, DR)       \
  F(flag_sensor_can_asu_installed, CLEAR, DR)                \
  F(flag_sensor_can_asu_accessible, CLEAR, DR)               \
  F(flag_sensor_can_odu_installed, CLEAR, DR)                \
  F(flag_sensor_can_odu_accessible, CLEAR, DR)               \
  F(flag_sensor_can_lcu_installed, CLEAR, DR)                \
  F(flag_sensor_can_lcu_accessible, CLEAR, DR)               \
  F(flag_sensor_can_hcu_installed, CLEAR, DR)                \
  F(flag_sensor_can_hcu_accessible, CLEAR, DR)               \
  F(flag_sensor_can_wsu_installed, CLEAR, DR)                \
  F(flag_sensor_can_wsu_accessible, CLEAR, DR)               \
  F(flag_sensor_can_imu_installed, CLEAR, DR)                \
  F(flag_sensor_can_imu_accessible, CLEAR, DR)               \
  F(flag_driver_installed, CLEAR, DR)                        \
  F(flag_driver_accessible, CLEAR, DR)                       \
  F(led_status, ZERO, DR)                                    \
  F(led_flash_status, ZERO, DR)                              \
  F(led_commad, ZERO, DR)                                    \
  F(led_data1, ZERO, DR)                                     \
  F(led_data2, ZERO, DR)                                     \
  F(led_data3, ZERO, DR)                                     \
  F(flag_calibrate_emergent_stop_button, CLEAR, DR)          \
  F(flag_calibrate_force_sensor, CLEAR, DR)                  \
  F(flag_calibrate_force_sensor_with_position, CLEAR, DR)    \
  F(flag_asu_sensor_software_version_get, CLEAR, DR)         \
  F(flag_fault_clear, CLEAR, DR)                             \
  F(flag_write_enable, CLEAR, DR)                            \
  F(flag_write_disable, CLEAR, DR)                           \
  F(flag_write_abs_motion_immediately, CLEAR, DR)            \
  F(flag_write_abs_new_point, CLEAR, DR)                     \
  F(flag_wirte_zero_home_position, CLEAR, DR)                \
  F(flag_led_control, CLEAR, DR)                             \
  F(flag_led_flash_control, CLEAR, DR)                       \
  F(emergent_stop_button_value, ZERO, DR)                    \
  F(io_iou_input_value, EMPTY_LIST, DR)                      \
  F(io_iou_output_value, EMPTY_LIST, DR)                     \
  F(force_sensor_value, EMPTY_LIST, DR)                      \
  F(force_sensor_raw_value, EMPTY_LIST, DR)                  \
  F(force_sensor_software_version, EMPTY_LIST, DR)           \
  F(sensor_usb_imus_quat_value, EMPTY_LIST, DR)              \
  F(sensor_usb_imus_euler_angle_value, EMPTY_LIST, DR)       \
  F(sensor_usb_imus_angular_velocity_value, EMPTY_LIST, DR)  \
  F(actuator_position, EMPTY_LIST, DR)                       \
  F(actuator_velocity, EMPTY_LIST, DR)                       \
  F(actuator_acceleration, EMPTY_LIST, DR)                   \
  F(actuator_current, EMPTY_LIST, DR)                        \
  F(actuator_kinetic, EMPTY_LIST, DR)                        \
  F(joint_mode_of_operation, EMPTY_LIST, DR)                 \
  F(joint_control_word, EMPTY_LIST, DR)                      \
  F(joint_status_word, EMPTY_LIST, DR)                       \
  F(joint_position, EMPTY_LIST, DR)                          \
  F(joint_velocity, EMPTY_LIST, DR)                          \
  F(joint_acceleration, EMPTY_LIST, DR)                      \
  F(joint_motor_current, EMPTY_LIST, DR)                     \
  F(joint_kinetic, EMPTY_LIST, DR)                           \
  F(end_effector_pose, EMPTY_LIST, DR)                       \
  F(end_effector_position, EMPTY_LIST, DR)                   \
  F(end_effector_velocity, EMPTY_LIST, DR)                   \
  F(end_effector_acceleration, EMPTY_LIST, DR)               \
  F(end_effector_kinetic, EMPTY_LIST, DR)                    \
  F(joint_kinetic_limit_min, EMPTY_LIST, DR)                 \
  F(joint_acceleration_limit_min, EMPTY_LIST, DR)            \
  F(joint_velocity_limit_min, EMPTY_LIST, DR)                \
  F(joint_position_limit_min, EMPTY_LIST, DR)                \
  F(joint_kinetic_limit_max, EMPTY_LIST, DR)                 \
  F(joint_acceleration_limit_max, EMPTY_LIST, DR)            \
  F(joint_velocity_limit_max, EMPTY_LIST, DR)                \
  F(joint_position_limit_max, EMPTY_LIST, DR)                \
  F(end_effector_kinetic_limit_min, EMPTY_LIST, DR)          \
  F(end_effector_acceleration_limit_min, EMPTY_LIST, DR)     \
  F(end_effector_velocity_limit_min, EMPTY_LIST, DR)         \
  F(end_effector_position_limit_min, EMPTY_LIST, DR)         \
  F(end_effector_kinetic_limit_max, EMPTY_LIST, DR)          \
  F(end_effector_acceleration_limit_max, EMPTY_LIST, DR)     \
  F(end_effector_velocity_limit_max, EMPTY_LIST, DR)         \
  F(end_effector_position_limit_max, EMPTY_LIST, DR)         \
  F(robot_command, ZERO, DW)                                 \
  F(robot_state, ZERO, DR)                                   \
  F(robot_task_substate, ZERO, DR)                           \
  F(robot_work_space, ZERO, DR)                              \
  F(robot_error_state, ZERO, DR)                             \
  F(robot_error_codes, EMPTY_LIST, DR)                       \
  F(robot_error_codes_amount, ZERO, DR)                      \
  F(flag_error, CLEAR, NO)                                   \
  F(ioboard_set_value, NONE, NO)                             \
  F(ioboard_get_value, NONE, NO)                             \
  F(sensor_io_ious_value, EMPTY_LIST, NO)                    \
  F(joint_deceleration, NONE, NO)

namespace tarvic_core {

// Expands to struct CorvelRobotTable. Its enum is unscoped, so enumerators such as robot_command
// are reachable as CorvelRobot::robot_command through inheritance. Nothing follows the field list,
// so corvel_wire_order yields an empty span for this table.
TARVIC_CORVEL_TABLE(CorvelRobotTable, TARVIC_CORVEL_ROBOT_FIELDS);

// All behaviour comes from CorvelSection: get and set by Field, flag helpers, and transact for
// several fields under one lock. For a one-shot request row such as flag_led_control, take_flag
// clears the flag and answers true only when it reads SET, so each request is taken once. set
// returns FAIL and stores nothing while forwarded writes cannot reach the parent.
class CorvelRobot : public CorvelSection<CorvelRobotTable> {
 public:
  static CorvelRobot& instance();
};

}  // namespace tarvic_core
