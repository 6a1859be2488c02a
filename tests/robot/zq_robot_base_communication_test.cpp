// The exchange with the blackboard: requests taken into the robot, state published.
#include <algorithm>
#include <thread>

#include "robot/robot_test_support.hpp"

namespace tarvic_core::robot_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Config document that switches the blackboard exchange on, used by the tests that expect requests
// to be taken.
const Json kCommOn = {{"comm", {{"enable", true}}}};

// Fixture for the communication tests; the helpers it adds write to the task blackboard the way a
// channel would.
class RobotCommunicationTest : public RobotFixture {
 protected:
  // A work-mode request as a channel writes it: the value and its flag in one store.
  static void request_work_mode(const Json& value) {
    // Writing the value and its update flag inside one transact call gives a reader both together;
    // the two-thread test below relies on this while it issues requests during cycles.
    board_task().transact([&](CorvelTask::View& view) {
      view.set(CorvelTask::work_mode, value);
      view.set_flag(CorvelTask::flag_work_mode_update, FlagState::SET);
    });
  }
};

TEST_F(RobotCommunicationTest, WhileTheExchangeIsOffOnlyTheRobotsOwnFlagsChange) {
  // Only the JSON boolean true turns the exchange on, so an explicit false, the integer 1 and the
  // string "true" must all behave as off.
  for (const Json& document : {Json{{"comm", {{"enable", false}}}}, Json{{"comm", {{"enable", 1}}}},
                               Json{{"comm", {{"enable", "true"}}}}}) {
    SCOPED_TRACE(document.dump());
    ScopedConfig config(document);
    RobotBase robot;
    // Both flags start set so the test can tell which of them the loop rewrites: over-load is
    // expected cleared, and torque protection is expected set.
    robot.flag_over_load = FlagState::SET;
    robot.flag_end_effector_kinetic_protection = FlagState::SET;
    board_robot().set_flag(CorvelRobot::flag_calibrate_emergent_stop_button, FlagState::SET);
    EXPECT_EQ(robot.control_loop_update_communication(), FunctionResult::SUCCESS);
    EXPECT_EQ(robot.flag_over_load, FlagState::CLEAR);
    EXPECT_EQ(robot.flag_torque_protection, FlagState::SET);
    // With the exchange off, the calibration request stays pending on the board, no control period
    // is published and no task command is flagged.
    EXPECT_EQ(board_robot().get_flag(CorvelRobot::flag_calibrate_emergent_stop_button), FlagState::SET);
    EXPECT_EQ(board_app().get(CorvelAPP::control_period), 0);
    EXPECT_EQ(robot.flag_task_command_update, FlagState::CLEAR);
    // Clears the flag that this iteration set, so the board is not left holding a calibration
    // request for the next document or test.
    board_robot().set_flag(CorvelRobot::flag_calibrate_emergent_stop_button, FlagState::CLEAR);
  }
}

// The programs start the channels when comm.enable is absent, so the robot takes what they
// acknowledge then too.
TEST_F(RobotCommunicationTest, AnAbsentSwitchCountsAsOn) {
  // Both an empty document and a comm section without enable must act as on, so the button flag is
  // consumed.
  for (const Json& document : {Json::object(), Json{{"comm", Json::object()}}}) {
    SCOPED_TRACE(document.dump());
    ScopedConfig config(document);
    RobotBase robot;
    board_robot().set_flag(CorvelRobot::flag_calibrate_emergent_stop_button, FlagState::SET);
    EXPECT_EQ(robot.control_loop_update_communication(), FunctionResult::SUCCESS);
    EXPECT_EQ(board_robot().get_flag(CorvelRobot::flag_calibrate_emergent_stop_button), FlagState::CLEAR);
  }
}

// One work-mode request and what the robot is expected to make of it.
struct WorkModeCase {
  const char* name;
  Json work_mode;
  std::optional<int> commanded;  // the task key's value, when one is commanded
  std::string warning;           // empty: none
};

// Combines the communication fixture with a parameter, so each WorkModeCase runs as its own named
// test.
class RobotWorkModeTest : public RobotCommunicationTest, public ::testing::WithParamInterface<WorkModeCase> {};

TEST_P(RobotWorkModeTest, AWorkModeRequestCommandsItsTaskOrWarnsAndIsTakenEitherWay) {
  const WorkModeCase& c = GetParam();
  ScopedConfig config(kCommOn);
  RobotBase robot;
  // Starts from a clear update flag, so a SET afterwards proves that this call commanded the task.
  robot.flag_task_command_update = FlagState::CLEAR;
  request_work_mode(c.work_mode);
  LogCapture log;
  EXPECT_EQ(robot.control_loop_update_communication_from_corvel_task(), FunctionResult::SUCCESS);

  if (c.commanded) {
    EXPECT_EQ(robot.flag_task_command_update, FlagState::SET);
    ASSERT_TRUE(robot.task_command.has_value());
    EXPECT_EQ(robot.task_command->value(), *c.commanded);
  } else {
    EXPECT_EQ(robot.flag_task_command_update, FlagState::CLEAR);
    // A rejected mode leaves the command the constructor set, TASK_IDLE, untouched.
    EXPECT_EQ(robot.task_command, std::optional<TaskKey>(TaskMenuRobotBase::TASK_IDLE));  // as it was
  }
  std::vector<std::string> warnings;
  for (const auto& line : log.lines()) {
    // Keeps only the warning lines and drops the ten characters of the "WARNING | " prefix before
    // comparing.
    if (line.rfind("WARNING | ", 0) == 0) warnings.push_back(line.substr(10));
  }
  if (c.warning.empty()) {
    EXPECT_THAT(warnings, IsEmpty());
  } else {
    EXPECT_THAT(warnings, ElementsAre(c.warning));
  }
  // The request counts as acknowledged whether or not it was accepted: its flag is cleared and no
  // command waits behind it.
  EXPECT_EQ(board_task().get_flag(CorvelTask::flag_work_mode_update), FlagState::CLEAR);
  EXPECT_EQ(board_task().waiting_commands(CorvelTask::flag_work_mode_update), 0u);
}

// The real 35.0 counts as the integer 35, while 13.5 and the string "13" are rejected as not
// integers. 999, -5 and 0x123456789 are integers with no task. The wide case expects 4886718345 in
// full in both decimal and hex, so a value past 32 bits must not be cut down.
INSTANTIATE_TEST_SUITE_P(
    WorkModes, RobotWorkModeTest,
    ::testing::Values(
        WorkModeCase{"idle", 0, 0, ""}, WorkModeCase{"joint_position", 13, 13, ""},
        WorkModeCase{"servo_zero", 42, 42, ""}, WorkModeCase{"whole_real", 35.0, 35, ""},
        WorkModeCase{"not_found", 999, std::nullopt, "Task 999 (0x000003E7) not found! Not set to the robot task_command!"},
        WorkModeCase{"negative", -5, std::nullopt, "Task -5 (0x-0000005) not found! Not set to the robot task_command!"},
        WorkModeCase{"wide", 0x123456789LL, std::nullopt,
                     "Task 4886718345 (0x123456789) not found! Not set to the robot task_command!"},
        WorkModeCase{"text", "13", std::nullopt,
                     "Task work_mode '13' is not an integer! Not set to the robot task_command!"},
        WorkModeCase{"fraction", 13.5, std::nullopt,
                     "Task work_mode 13.5 is not an integer! Not set to the robot task_command!"}),
    [](const auto& info) { return std::string(info.param.name); });

// No config is scoped, so the switch is absent and counts as on; the value alone, without its
// flag, still must not command anything.
TEST_F(RobotCommunicationTest, AWorkModeWithoutItsFlagIsIgnored) {
  RobotBase robot;
  board_task().set(CorvelTask::work_mode, 13);
  robot.control_loop_update_communication_from_corvel_task();
  EXPECT_EQ(robot.flag_task_command_update, FlagState::CLEAR);
  EXPECT_EQ(board_task().get_flag(CorvelTask::flag_flag_work_mode_update_reset), FlagState::CLEAR);
}

// A pressed calibration button is turned into a sensor-calibration command and the button flag is
// consumed.
TEST_F(RobotCommunicationTest, TheCalibrationButtonCommandsTheSensorCalibration) {
  ScopedConfig config(kCommOn);
  RobotBase robot;
  board_robot().set_flag(CorvelRobot::flag_calibrate_emergent_stop_button, FlagState::SET);
  robot.control_loop_update_communication();
  EXPECT_EQ(robot.task_command, std::optional<TaskKey>(TaskMenuRobotBase::TASK_SENSOR_CALIBRATION));
  EXPECT_EQ(robot.flag_task_command_update, FlagState::SET);
  EXPECT_EQ(board_robot().get_flag(CorvelRobot::flag_calibrate_emergent_stop_button), FlagState::CLEAR);
}

// The two flags that carry no value here, last byte of IP and port and sensor calibration, must
// still be cleared along with the serial number and mechanism type.
TEST_F(RobotCommunicationTest, IdentityRequestsAreTakenTogetherAndThePeriodIsPublished) {
  ScopedConfig config(kCommOn);
  RobotBase robot;
  robot.control_period = 0.004;
  board_app().transact([](CorvelAPP::View& view) {
    view.set(CorvelAPP::robot_serial_number_1, 1234);
    view.set(CorvelAPP::robot_serial_number_2, 5678);
    view.set_flag(CorvelAPP::flag_robot_serial_number_update, FlagState::SET);
    view.set(CorvelAPP::robot_mechanism_type, "arm-6");
    view.set_flag(CorvelAPP::flag_robot_mechanism_type_update, FlagState::SET);
    view.set_flag(CorvelAPP::flag_robot_last_byte_ip_and_port, FlagState::SET);
    view.set_flag(CorvelAPP::flag_robot_sensor_can_asu_calibrate, FlagState::SET);
  });
  robot.control_loop_update_communication();
  EXPECT_EQ(robot.robot_serial_number_1, 1234);
  EXPECT_EQ(robot.robot_serial_number_2, 5678);
  EXPECT_EQ(robot.robot_mechanism_type, "arm-6");
  EXPECT_EQ(board_app().get(CorvelAPP::control_period), 0.004);
  for (auto flag : {CorvelAPP::flag_robot_serial_number_update, CorvelAPP::flag_robot_mechanism_type_update,
                    CorvelAPP::flag_robot_last_byte_ip_and_port, CorvelAPP::flag_robot_sensor_can_asu_calibrate}) {
    // Streams the field name so that a failure says which flag stayed set.
    EXPECT_EQ(board_app().get_flag(flag), FlagState::CLEAR) << CorvelAPP::field_name(flag);
  }

  // Without a request, changed values stay on the board.
  board_app().set(CorvelAPP::robot_serial_number_1, 1);
  // The serial number stays 1234 because no update flag was raised for the new board value.
  robot.control_loop_update_communication();
  EXPECT_EQ(robot.robot_serial_number_1, 1234);
}

// Before the command runs, the board shows it as the task command with no state; once
// update_command and the algorithm have run it, the value 14 moves to the task state and the
// command entry becomes null.
TEST_F(RobotCommunicationTest, TheTaskStatusIsPublished) {
  ScopedConfig config(kCommOn);
  RobotBase robot;
  robot.set_task_command(TaskMenuRobotBase::TASK_JOINT_MIX_CONTROL);
  robot.control_loop_update_communication();
  EXPECT_EQ(board_task().get(CorvelTask::robot_task_command), 14);
  EXPECT_EQ(board_task().get(CorvelTask::robot_task_state), nullptr);

  robot.control_loop_update_command();
  robot.control_loop_algorithm();
  robot.control_loop_update_communication();
  EXPECT_EQ(board_task().get(CorvelTask::robot_task_command), nullptr);
  EXPECT_EQ(board_task().get(CorvelTask::robot_task_state), 14);
  EXPECT_EQ(board_task().get_flag(CorvelTask::flag_task_in_process), FlagState::SET);
}

// --- device and robot state ----------------------------------------------------------------------

TEST_F(RobotCommunicationTest, ImuReadingsFillTheirRangesAndKeepTheirLengths) {
  // The first IMU has no angular velocity set, so its three entries are expected to be zeros in
  // the flattened array.
  ScopedConfig config(kCommOn);
  RobotBase robot;
  auto imu0 = make<FakeImu>("imu0");
  auto imu1 = make<FakeImu>("imu1");
  imu0->measured_quat = {0.1, 0.2, 0.3, 0.4};
  imu1->measured_quat = {1.1, 1.2, 1.3, 1.4};
  imu0->measured_angle = {10, 20, 30};
  imu1->measured_angle = {11, 21, 31};
  imu1->measured_angular_velocity = {5, 6, 7};
  robot.sensor_usb_imus = {imu0, imu1};
  robot.number_of_sensor_usb_imu = 2;
  robot._init();

  // Published twice in a row: the arrays must still hold eight, six and six entries, so each
  // publish overwrites its range rather than appending.
  robot.control_loop_update_communication_to_corvel_sensor();
  robot.control_loop_update_communication_to_corvel_sensor();
  EXPECT_EQ(board_robot().get(CorvelRobot::sensor_usb_imus_quat_value),
            Json::array({0.1, 0.2, 0.3, 0.4, 1.1, 1.2, 1.3, 1.4}));
  EXPECT_EQ(board_robot().get(CorvelRobot::sensor_usb_imus_euler_angle_value), Json::array({10, 20, 30, 11, 21, 31}));
  EXPECT_EQ(board_robot().get(CorvelRobot::sensor_usb_imus_angular_velocity_value),
            Json::array({0, 0, 0, 5, 6, 7}));
}

// An empty slot in the actuator list is skipped, not zeroed; the preset 7.0 at index 1 proves it,
// while fields that were not preset show 0.0 there.
TEST_F(RobotCommunicationTest, ActuatorAndJointValuesGoToTheirEntries) {
  ScopedConfig config(kCommOn);
  RobotBase robot;
  auto a0 = make<FakeActuator>("a0");
  auto a2 = make<FakeActuator>("a2");
  a0->measured_position = 1.5;
  a0->measured_current = 0.25;
  a2->measured_velocity = -2;
  a2->measured_kinetic = 3;
  // Acceleration is set only to show that it is not published: the board keeps zeros for it.
  a2->measured_acceleration = 9;  // acceleration is not published
  robot.actuators = {a0, nullptr, a2};
  robot.number_of_actuator = 3;
  JointArgs args;
  args.actuator = make<FakeActuator>("j0.motor");
  args.min_position = -1.0;
  args.max_position = 2.0;
  auto joint = std::make_shared<JointBase>(args);
  joint->measured_position = 0.5;
  joint->measured_acceleration = 4;
  robot.joints = {joint};
  robot.number_of_joint = 1;
  // With _init() run, an end-effector count of 2 yields a pose array of two zeros.
  robot.number_of_end_effector = 2;
  robot.flag_fault = FlagState::SET;
  robot._init();
  // Preset after _init() so the test can see which entries the publish overwrites.
  board_robot().set(CorvelRobot::actuator_position, Json::array({7.0, 7.0, 7.0}));

  robot.control_loop_update_communication();
  EXPECT_EQ(board_robot().get(CorvelRobot::actuator_position), Json::array({1.5, 7.0, 0.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::actuator_current), Json::array({0.25, 0.0, 0.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::actuator_velocity), Json::array({0.0, 0.0, -2.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::actuator_kinetic), Json::array({0.0, 0.0, 3.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::actuator_acceleration), Json::array({0.0, 0.0, 0.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::joint_position), Json::array({0.5}));
  EXPECT_EQ(board_robot().get(CorvelRobot::joint_acceleration), Json::array({4.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::joint_position_limit_min), Json::array({-1.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::joint_position_limit_max), Json::array({2.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::end_effector_pose), Json::array({0, 0}));
  EXPECT_EQ(board_robot().get_flag(CorvelRobot::flag_fault), FlagState::SET);
}

// Without _init() the board fields keep the lengths they already have: the one preset position
// entry is overwritten by the first actuator, and the empty pose array stays empty despite a count
// of 2.
TEST_F(RobotCommunicationTest, CountsLargerThanTheirFieldsWriteNothingPastTheEnd) {
  ScopedConfig config(kCommOn);
  RobotBase robot;
  robot.actuators = {make<FakeActuator>("a0"), make<FakeActuator>("a1")};
  robot.number_of_actuator = 5;
  robot.number_of_joint = 3;
  robot.number_of_end_effector = 2;
  board_robot().set(CorvelRobot::actuator_position, Json::array({9.0}));
  EXPECT_EQ(robot.control_loop_update_communication(), FunctionResult::SUCCESS);
  EXPECT_EQ(board_robot().get(CorvelRobot::actuator_position), Json::array({0.0}));
  EXPECT_EQ(board_robot().get(CorvelRobot::end_effector_pose), Json::array());
}

// The control thread runs the cycle while an application thread runs the exchange and reads
// the state: every path goes through the robot's lock (the thread sanitizer build checks it).
TEST_F(RobotCommunicationTest, TheCycleAndTheExchangeMayRunOnTwoThreads) {
  // The control thread below and the application thread each make 300 calls, interleaved in no
  // fixed order.
  ScopedConfig config(kCommOn);
  RobotBase robot;
  auto actuator = make<FakeActuator>("a0");
  robot.actuators = {actuator};
  robot.number_of_actuator = 1;
  robot.control_loop_intf_init();

  std::thread application([&] {
    for (int i = 0; i < 300; ++i) {
      // Alternates between two work modes, so consecutive requests differ.
      request_work_mode(i % 2 == 0 ? 35 : 36);
      robot.control_loop_intf_communication();
      robot.control_loop_intf_get_state();
    }
  });
  for (int cycle = 0; cycle < 300; ++cycle) {
    robot.control_loop_intf_update_state();
    robot.control_loop_intf_algorithm();
    robot.control_loop_intf_output_control();
  }
  application.join();
  // Each update_state uploads the single actuator once, so exactly 300 uploads show that no cycle
  // was lost or repeated.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "a0.upload"), 300);
  // The application thread's last request is followed by its own communication call, so after the
  // join every request must have been taken.
  EXPECT_EQ(board_task().waiting_commands(CorvelTask::flag_work_mode_update), 0u);
}

}  // namespace
}  // namespace tarvic_core::robot_test
