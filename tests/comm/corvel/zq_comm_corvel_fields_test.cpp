// The field names, their order and their lists are the wire interface of the blackboard:
// clients name them in requests and the two processes exchange them. These tables are
// written out in full, apart from the section headers, so a renamed or moved field shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {
namespace {

using Names = std::vector<std::string>;

// Copies the section's string_view list into owned strings so it compares directly with the Names
// tables.
Names names_of(const std::vector<std::string_view>& list) { return Names(list.begin(), list.end()); }

// Keys come out in the order items() yields them; the tables are not sorted, so the comparisons
// rely on that order being the section's own.
Names keys_of(const Json& dict) {
  Names keys;
  for (const auto& [key, value] : dict.items()) keys.push_back(key);
  return keys;
}

// Takes names by value, drops every entry found in removed and keeps the rest in order; an entry
// of removed absent from names changes nothing. Example: the 15 hardware read names minus the 3
// status names leave the 12 write names.
Names without(Names names, const Names& removed) {
  std::erase_if(names, [&](const std::string& n) {
    return std::find(removed.begin(), removed.end(), n) != removed.end();
  });
  return names;
}

// The app section's dictionary and read lists are this same table, and its write list is empty.
const Names kApp = {
    "flag_robot_mechanism_type_update", "flag_robot_serial_number_update",
    "flag_robot_sensor_can_asu_calibrate", "flag_robot_last_byte_ip_and_port", "inited_flag",
    "error_code", "debug_mode_flag", "hardware_version", "software_version", "release_version",
    "chip_serial_number_1", "chip_serial_number_2", "chip_serial_number_3", "control_period",
    "uart_type", "ethernet_type", "ethernet_tcp_framework_type", "ethernet_udp_framework_type",
    "communication_protocol_version", "robot_type", "robot_mechanism_type",
    "robot_serial_number_1", "robot_serial_number_2", "robot_sensor_can_asu_calibrate_flag",
    "robot_sensor_can_asu_calibrate_value", "robot_sensor_can_asu_calibrate_default_value",
    "robot_last_byte_ip_and_port"};

// The comm section's dictionary and read lists; error_code also appears in the app and error
// tables.
const Names kComm = {"flag_ethernet_connect_status", "flag_heart_beat", "error_code"};

// The error section is reached with section("error") but is not part of the whole-state map.
const Names kError = {
    "error_code", "dc_bus_over_voltage", "dc_bus_under_voltage", "dc_bus_short_circuit",
    "motor_over_voltage", "motor_over_current", "motor_over_temperature", "motor_over_load",
    "motor_positive_limit", "motor_negative_limit", "motor_phase_error", "motor_backup_bit",
    "dsa_over_temperature", "dsa_under_voltage", "dsa_tracking_error", "dsa_encoder_error",
    "dsa_sto_error", "dsa_data_read_error", "dsa_data_write_error", "dsa_backup_bit",
    "communication_can_error", "communication_ethernet_error", "communication_backup_bit",
    "other_error", "node_id"};

// The dictionary order, which differs from the read order below: here send_can_message comes
// before send_can_id, and receive_can_message before receive_can_id.
const Names kHardwareDict = {
    "odl_io_status", "idl_io_status", "red_led_status", "yellow_led_status", "blue_led_status",
    "emergent_stop_key_status", "send_can_message", "send_can_id", "receive_can_message",
    "receive_can_id", "send_can_open_node_id", "send_can_open_index", "send_can_open_subindex",
    "send_can_open_operation", "send_can_open_byte"};
// The read order, with each id ahead of its message, so a swap in either list fails the test.
const Names kHardwareRead = {
    "odl_io_status", "idl_io_status", "red_led_status", "yellow_led_status", "blue_led_status",
    "emergent_stop_key_status", "send_can_id", "send_can_message", "receive_can_id",
    "receive_can_message", "send_can_open_node_id", "send_can_open_index", "send_can_open_subindex",
    "send_can_open_operation", "send_can_open_byte"};
// Every read field except the two IO status fields and the emergency stop key status, giving 12
// write names in read order.
const Names kHardwareWrite = without(kHardwareRead, {"odl_io_status", "idl_io_status",
                                                     "emergent_stop_key_status"});

// robot_command is the only robot write field; the read list is this table without it.
const Names kRobotDict = {
    "flag_calibration", "flag_emergent_stop", "flag_fault", "flag_servo_on", "flag_pinched",
    "flag_over_load", "flag_torque_protection", "type_of_electronic_fence",
    "flag_out_of_joint_position_limit", "flag_out_of_joint_velocity_limit",
    "flag_out_of_joint_acceleration_limit", "flag_out_of_joint_kinetic_limit",
    "flag_out_of_end_effector_position_limit", "flag_out_of_end_effector_velocity_limit",
    "flag_out_of_end_effector_acceleration_limit", "flag_out_of_end_effector_kinetic_limit",
    "flag_sensor_can_asu_installed", "flag_sensor_can_asu_accessible",
    "flag_sensor_can_odu_installed", "flag_sensor_can_odu_accessible",
    "flag_sensor_can_lcu_installed", "flag_sensor_can_lcu_accessible",
    "flag_sensor_can_hcu_installed", "flag_sensor_can_hcu_accessible",
    "flag_sensor_can_wsu_installed", "flag_sensor_can_wsu_accessible",
    "flag_sensor_can_imu_installed", "flag_sensor_can_imu_accessible", "flag_driver_installed",
    "flag_driver_accessible", "led_status", "led_flash_status", "led_commad", "led_data1",
    "led_data2", "led_data3", "flag_calibrate_emergent_stop_button", "flag_calibrate_force_sensor",
    "flag_calibrate_force_sensor_with_position", "flag_asu_sensor_software_version_get",
    "flag_fault_clear", "flag_write_enable", "flag_write_disable",
    "flag_write_abs_motion_immediately", "flag_write_abs_new_point",
    "flag_wirte_zero_home_position", "flag_led_control", "flag_led_flash_control",
    "emergent_stop_button_value", "io_iou_input_value", "io_iou_output_value",
    "force_sensor_value", "force_sensor_raw_value", "force_sensor_software_version",
    "sensor_usb_imus_quat_value", "sensor_usb_imus_euler_angle_value",
    "sensor_usb_imus_angular_velocity_value", "actuator_position", "actuator_velocity",
    "actuator_acceleration", "actuator_current", "actuator_kinetic", "joint_mode_of_operation",
    "joint_control_word", "joint_status_word", "joint_position", "joint_velocity",
    "joint_acceleration", "joint_motor_current", "joint_kinetic", "end_effector_pose",
    "end_effector_position", "end_effector_velocity", "end_effector_acceleration",
    "end_effector_kinetic", "joint_kinetic_limit_min", "joint_acceleration_limit_min",
    "joint_velocity_limit_min", "joint_position_limit_min", "joint_kinetic_limit_max",
    "joint_acceleration_limit_max", "joint_velocity_limit_max", "joint_position_limit_max",
    "end_effector_kinetic_limit_min", "end_effector_acceleration_limit_min",
    "end_effector_velocity_limit_min", "end_effector_position_limit_min",
    "end_effector_kinetic_limit_max", "end_effector_acceleration_limit_max",
    "end_effector_velocity_limit_max", "end_effector_position_limit_max", "robot_command",
    "robot_state", "robot_task_substate", "robot_work_space", "robot_error_state",
    "robot_error_codes", "robot_error_codes_amount"};

// The task targets, which start with no value (null) instead of 0.
const Names kTaskTargets = {
    "joint_kinetic_control_kinetic", "joint_velocity_control_acceleration",
    "joint_velocity_control_velocity", "joint_position_control_acceleration",
    "joint_position_control_velocity", "joint_position_control_position",
    "joint_mix_control_control_mode", "joint_mix_control_position", "joint_mix_control_velocity",
    "joint_mix_control_acceleration", "joint_mix_control_kinetic",
    "end_effector_kinetic_control_kinetic", "end_effector_velocity_control_acceleration",
    "end_effector_velocity_control_velocity", "end_effector_position_control_acceleration",
    "end_effector_position_control_velocity", "end_effector_position_control_position",
    "end_effector_mix_control_control_mode", "end_effector_mix_control_position",
    "end_effector_mix_control_velocity", "end_effector_mix_control_acceleration",
    "end_effector_mix_control_kinetic"};

// Appends tail after head, keeping both orders; head is taken by value so the caller's table stays
// as it was.
Names concat(Names head, const Names& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// One section's key with its expected dictionary, read and write lists, each in order.
struct SectionCase {
  std::string key;
  Names dict, read, write;
};

// Parameterised fixture, run once for each SectionCase below.
class SectionLists : public testing::TestWithParam<SectionCase> {};

// Checks each list and each dictionary form against the expected table, so both order and
// membership count.
TEST_P(SectionLists, NamesOrderAndMembership) {
  CorvelInterface blackboard;
  const SectionCase& c = GetParam();
  // A missing section would make every later check dereference null, hence ASSERT rather than
  // EXPECT.
  CorvelBase* section = blackboard.section(c.key);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(names_of(section->dict_fields()), c.dict);
  EXPECT_EQ(names_of(section->read_fields()), c.read);
  EXPECT_EQ(names_of(section->write_fields()), c.write);
  // Each dictionary form follows its list.
  EXPECT_EQ(keys_of(section->to_dict()), c.dict);
  // The read form's keys come in read-list order, which for hardware differs from the dictionary
  // order.
  EXPECT_EQ(keys_of(section->read_to_dict()), c.read);
  EXPECT_EQ(keys_of(section->write_to_dict()), c.write);
}

// The test name suffix is the section key, so each key must be unique and valid as a test name.
INSTANTIATE_TEST_SUITE_P(
    Blackboard, SectionLists,
    testing::Values(
        SectionCase{"app", kApp, kApp, {}}, SectionCase{"comm", kComm, kComm, {}},
        SectionCase{"error", kError, kError, {}},
        SectionCase{"hardware", kHardwareDict, kHardwareRead, kHardwareWrite},
        SectionCase{"robot", kRobotDict, without(kRobotDict, {"robot_command"}), {"robot_command"}},
        SectionCase{"task",
                    concat({"flag_task_command_update", "flag_task_in_process",
                             "robot_task_command", "robot_task_state", "flag_work_mode_update",
                             "work_mode"},
                           kTaskTargets),
                    {"flag_task_in_process", "robot_task_state"},
                    concat({"flag_task_command_update", "robot_task_command",
                            "flag_work_mode_update", "work_mode"},
                           kTaskTargets)}),
    [](const testing::TestParamInfo<SectionCase>& info) { return info.param.key; });

// The update-client section has fields but no key, and the whole map holds five sections in the
// order comm, app, hardware, robot, task, with no error and no ota.
TEST(SectionLists, UpdateClientFlagsLiveOutsideTheMap) {
  CorvelInterface blackboard;
  EXPECT_EQ(names_of(blackboard.corvel_ota.dict_fields()),
            (Names{"flag_server_reachable", "flag_update_avaliable", "flag_do_update"}));
  EXPECT_EQ(blackboard.section("ota"), nullptr);
  EXPECT_EQ(keys_of(blackboard.to_dict()), (Names{"comm", "app", "hardware", "robot", "task"}));
}

// Initial values: flags and enumerations 0, per-device lists empty, the task targets and the
// IO status fields without a value.
TEST(SectionLists, FreshValues) {
  // A fresh instance, so every value read below is an initial value.
  CorvelInterface blackboard;
  const Json whole = blackboard.to_dict();
  // Every comm and app value starts as 0.
  for (const auto& key : {"comm", "app"}) {
    for (const auto& [name, value] : whole[key].items()) EXPECT_EQ(value, 0) << key << "." << name;
  }
  // In the task section only the targets start null; the flags, commands, states and work_mode
  // start as 0.
  for (const auto& [name, value] : whole["task"].items()) {
    const bool target =
        std::find(kTaskTargets.begin(), kTaskTargets.end(), name) != kTaskTargets.end();
    EXPECT_EQ(value, target ? Json() : Json(0)) << name;
  }
  for (const auto& [name, value] : whole["hardware"].items()) {
    // odl_io_status and idl_io_status, the two names ending in io_status, start null; every other
    // hardware field starts as 0.
    EXPECT_EQ(value, name.ends_with("io_status") ? Json() : Json(0)) << name;
  }
  const Json& robot = whole["robot"];
  EXPECT_EQ(robot["flag_driver_installed"], 0);
  EXPECT_EQ(robot["type_of_electronic_fence"], 0);
  EXPECT_EQ(robot["joint_position"], Json::array());
  EXPECT_EQ(robot["robot_error_codes"], Json::array());
  EXPECT_EQ(robot["robot_command"], 0);
  // The error section is read on its own because the whole map does not carry it.
  const Json error = blackboard.corvel_error.to_dict();
  for (const auto& [name, value] : error.items()) EXPECT_EQ(value, 0) << name;
}

// Fields in no list exist for the robot but never appear in a form or an answer.
TEST(SectionLists, UnlistedFieldsNeverTravel) {
  // These robot fields exist but are in none of the three lists.
  CorvelInterface blackboard;
  const Names unlisted_robot = {"flag_error", "ioboard_set_value", "ioboard_get_value",
                                "sensor_io_ious_value", "joint_deceleration"};
  Json request = Json::object();
  for (const auto& name : unlisted_robot) {
    EXPECT_TRUE(blackboard.corvel_robot.has_field(name)) << name;
    request[name] = 1;
  }
  // robot_command is a write field, not a read field, so it too is left out of the answer, which
  // comes back as an empty object.
  request["robot_command"] = 1;
  EXPECT_EQ(blackboard.corvel_robot.answer_request(request), Json::object());
  const Json whole = blackboard.to_dict();
  for (const auto& name : unlisted_robot) EXPECT_FALSE(whole["robot"].contains(name)) << name;
  // The task's reset flags exist but are missing from its dictionary form.
  for (const auto& name : {"flag_flag_task_command_update_reset", "flag_flag_work_mode_update_reset"}) {
    EXPECT_TRUE(blackboard.corvel_task.has_field(name));
    EXPECT_FALSE(whole["task"].contains(name));
  }
}

}  // namespace
}  // namespace tarvic_core
