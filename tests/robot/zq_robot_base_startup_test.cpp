// Start-up: the wrappers' lines, device initialisation and the sizing of the blackboard,
// the self-check with its retries and its end of the process, subscription and ready state.
#include <cstdio>
#include <cstdlib>

#include "robot/robot_test_support.hpp"

namespace tarvic_core::robot_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Configuration that turns on the device path of the self-check and subscription. Without it the
// default test configuration leaves device_connected false, and both steps then call no device at
// all.
const Json kConnected = {{"device_connected", true}};

class RobotStartupTest : public RobotFixture {
 protected:
  // A robot with every kind of device that start-up visits: an absent actuator at index 1,
  // an actuator and an IO sensor past their counts, and a smart-encoder count larger than
  // its list.
  void fill(RobotBase& robot) {
    // Two IO sensors with a count of one: start-up visits only io0, and io-beyond never appears in
    // the call log.
    robot.sensor_io_ious = {make<FakeSensor>("io0"), make<FakeSensor>("io-beyond")};
    robot.number_of_sensor_io_iou = 1;
    robot.sensor_usb_imus = {make<FakeImu>("imu0"), make<FakeImu>("imu1")};
    robot.number_of_sensor_usb_imu = 2;
    robot.sensor_zq_mvj = {make<FakeSensor>("mvj0")};
    // The count of two exceeds the one-entry list. Init and check still call only mvj0, and the
    // check warns that index 1 is None even though the list has no such slot.
    robot.number_of_sensor_zq_mvj = 2;
    robot.ioboard_typeas = {make<FakeIOBoard>("board0"), make<FakeIOBoard>("board1")};
    robot.number_of_ioboard_typea = 2;
    // Index 1 is null and the count stops at three, so only a0 and a2 are visited; a3 lies past
    // the count.
    robot.actuators = {make<FakeActuator>("a0"), nullptr, make<FakeActuator>("a2"), make<FakeActuator>("a3")};
    robot.number_of_actuator = 3;
    // Sizes only: two joints give two-zero joint fields, two end effectors give two six-zero rows,
    // and one smart-encoder count gives the one-element CAN flag field.
    robot.number_of_joint = 2;
    robot.number_of_end_effector = 2;
    robot.number_of_sensor_can_asu = 1;
  }
};

// With no devices, init still logs its banner, start and success lines. It also replaces
// previously stored values with empty arrays: actuator_position goes from [1.0, 2.0] to [].
TEST_F(RobotStartupTest, InitOfARobotWithoutDevicesLogsItsFourLinesAndEmptiesTheFields) {
  RobotBase robot;
  board_robot().set(CorvelRobot::actuator_position, Json::array({1.0, 2.0}));
  LogCapture log;
  // The public init wraps _init with the four log lines that are checked next.
  EXPECT_EQ(robot.init(), FunctionResult::SUCCESS);
  EXPECT_THAT(log.lines(), ElementsAre("INFO | #################################", "INFO | Robot initialize...",
                                       "SUCCESS | Robot initialize OK!", "INFO | #################################"));
  EXPECT_EQ(board_robot().get(CorvelRobot::actuator_position), Json::array());
  EXPECT_EQ(board_robot().get(CorvelRobot::joint_deceleration), Json::array());
  EXPECT_EQ(board_robot().get(CorvelRobot::end_effector_pose), Json::array());
}

// Each list is brought up as all its inits followed by all its comms, in the order IO, IMU,
// encoder, board, actuator. Null entries and entries past the count get no calls.
TEST_F(RobotStartupTest, InitBringsUpEachListBeforeTheNextAndIgnoresDeviceResults) {
  RobotBase robot;
  fill(robot);
  // a0 answers FAIL, yet _init still answers SUCCESS and goes on to a2; device results do not stop
  // start-up.
  static_cast<FakeActuator&>(*robot.actuators[0]).answer = FunctionResult::FAIL;
  EXPECT_EQ(robot._init(), FunctionResult::SUCCESS);
  EXPECT_THAT(calls, ElementsAre("io0.init", "io0.comm",                                          //
                                 "imu0.init", "imu1.init", "imu0.comm", "imu1.comm",              //
                                 "mvj0.init", "mvj0.comm",                                        //
                                 "board0.init", "board1.init", "board0.comm", "board1.comm",      //
                                 "a0.init", "a2.init", "a0.comm(enable)", "a2.comm(enable)"));
}

// Each field's length follows a count, not the size of a list. For example, actuator fields get
// three zeros from number_of_actuator = 3, although the list holds four entries.
TEST_F(RobotStartupTest, InitSizesTheRobotSectionFromTheCounts) {
  RobotBase robot;
  fill(robot);
  robot._init();
  // Zero vectors of length one, two and three, matching the counts 1, 2 and 3 set by fill.
  const Json z1 = Json::array({0.0}), z2 = Json::array({0.0, 0.0}), z3 = Json::array({0.0, 0.0, 0.0});
  // One end-effector row of six zeros; end_effector_kinetic gets one row per counted end effector.
  const Json row = Json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  // The IMU angle and angular-velocity fields get three values per IMU, so two IMUs give six. The
  // driver flags get a 1 for each of the three counted actuators.
  const std::vector<std::pair<CorvelRobot::Field, Json>> expected = {
      {CorvelRobot::ioboard_set_value, z1},  // the IO-sensor count, not the board count
      {CorvelRobot::ioboard_get_value, z1},
      {CorvelRobot::io_iou_input_value, z1},
      {CorvelRobot::flag_sensor_can_asu_installed, z1},
      {CorvelRobot::force_sensor_software_version, z1},
      {CorvelRobot::flag_sensor_can_odu_accessible, Json::array()},
      {CorvelRobot::flag_driver_installed, Json::array({1, 1, 1})},
      {CorvelRobot::flag_driver_accessible, Json::array({1, 1, 1})},
      {CorvelRobot::sensor_usb_imus_euler_angle_value, Json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0})},
      {CorvelRobot::sensor_usb_imus_angular_velocity_value, Json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0})},
      {CorvelRobot::sensor_usb_imus_quat_value, Json::array()},  // not sized at start-up
      {CorvelRobot::actuator_position, z3},
      {CorvelRobot::actuator_kinetic, z3},
      {CorvelRobot::joint_deceleration, z2},
      {CorvelRobot::joint_position_limit_max, z2},
      {CorvelRobot::end_effector_kinetic, Json::array({row, row})},
  };
  // Streaming the field name makes a failure say which field differs.
  for (const auto& [field, value] : expected) {
    EXPECT_EQ(board_robot().get(field), value) << CorvelRobot::field_name(field);
  }
  // These pin the stored number types: driver flags are integers and actuator zeros are floats.
  EXPECT_TRUE(board_robot().get(CorvelRobot::flag_driver_installed)[0].is_number_integer());
  EXPECT_TRUE(board_robot().get(CorvelRobot::actuator_position)[0].is_number_float());
}

// --- self-check ---------------------------------------------------------------------------------

struct CheckCase {
  // Test name suffix, used by the instantiation's name generator.
  const char* name;
  // Answers the first actuator gives, one per check attempt, in order.
  std::vector<FunctionResult> answers;
  // How many check calls the first actuator should receive before the check moves on.
  std::size_t calls;
};

// Mixes the start-up fixture with value parameters so that each CheckCase runs as its own test.
class RobotSelfCheckTest : public RobotStartupTest, public ::testing::WithParamInterface<CheckCase> {};

// Only FAIL and TIMEOUT make the check try the same device again; SUCCESS, RUNNING and NOT_EXECUTE
// each end its retries. For example, four FAILs and then a SUCCESS give five calls, after which
// the second actuator is checked once.
TEST_P(RobotSelfCheckTest, ADevicePassesOnceItAnswersNeitherFailNorTimeout) {
  const CheckCase& c = GetParam();
  ScopedConfig config(kConnected);
  RobotBase robot;
  auto actuator = make<FakeActuator>("10.0.0.7");
  // The script is consumed one answer per call, so its length bounds the number of attempts the
  // case expects.
  actuator->script.answers.assign(c.answers.begin(), c.answers.end());
  robot.actuators = {actuator, make<FakeActuator>("10.0.0.8")};
  robot.number_of_actuator = 2;
  LogCapture log;
  EXPECT_EQ(robot._check(), FunctionResult::SUCCESS);
  std::vector<std::string> expected(c.calls, "10.0.0.7.check");
  expected.push_back("10.0.0.8.check");
  EXPECT_EQ(calls, expected);
  // Retries are not logged: each device gets a single DEBUG line however many attempts it takes.
  EXPECT_THAT(log.lines(), ElementsAre("DEBUG | check actuator 10.0.0.7", "DEBUG | check actuator 10.0.0.8"));
}

// The five cases cover a pass on the first try, the longest passing retry run (four failures), a
// timeout retry, RUNNING ending a mixed run, and NOT_EXECUTE counting as a pass.
INSTANTIATE_TEST_SUITE_P(
    Answers, RobotSelfCheckTest,
    ::testing::Values(CheckCase{"success", {FunctionResult::SUCCESS}, 1},
                      CheckCase{"four_fails_then_success",
                                {FunctionResult::FAIL, FunctionResult::FAIL, FunctionResult::FAIL,
                                 FunctionResult::FAIL, FunctionResult::SUCCESS},
                                5},
                      CheckCase{"timeout_then_success", {FunctionResult::TIMEOUT, FunctionResult::SUCCESS}, 2},
                      CheckCase{"fails_and_timeouts_then_running",
                                {FunctionResult::TIMEOUT, FunctionResult::FAIL, FunctionResult::RUNNING}, 3},
                      CheckCase{"not_execute", {FunctionResult::NOT_EXECUTE}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The check walks the lists in the same order as init. Only indices below each count are visited;
// a null or missing entry there gets a WARNING and no call.
TEST_F(RobotStartupTest, TheSelfCheckWalksTheListsInOrderAndWarnsOfAbsentEntries) {
  ScopedConfig config(kConnected);
  RobotBase robot;
  fill(robot);
  LogCapture log;
  EXPECT_EQ(robot._check(), FunctionResult::SUCCESS);
  EXPECT_THAT(calls, ElementsAre("io0.check", "imu0.check", "imu1.check", "mvj0.check", "board0.check",
                                 "board1.check", "a0.check", "a2.check"));
  // The warning names the list in its plural field form ("actuators"), while the debug line uses
  // the singular device kind.
  EXPECT_THAT(log.lines(),
              ElementsAre("DEBUG | check sensor_io_iou io0", "DEBUG | check sensor_usb_imu imu0",
                          "DEBUG | check sensor_usb_imu imu1", "DEBUG | check sensor_zq_mvj mvj0",
                          "WARNING | check sensor_zq_mvj [1] is None.", "DEBUG | check ioboard_typeas board0",
                          "DEBUG | check ioboard_typeas board1", "DEBUG | check actuator a0",
                          "WARNING | check actuators [1] is None.", "DEBUG | check actuator a2"));
}

// Under the default configuration the check and subscription both succeed without calling or
// logging anything.
TEST_F(RobotStartupTest, WithoutDevicesTheCheckAndSubscriptionCallNothing) {
  RobotBase robot;  // the test configuration gives device_connected false
  fill(robot);
  LogCapture log;
  EXPECT_EQ(robot._check(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot._subscribe(), FunctionResult::SUCCESS);
  EXPECT_THAT(calls, IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
}

// Both the integer 0 and the string "false" leave the devices connected; only a JSON boolean false
// turns them off.
TEST_F(RobotStartupTest, OnlyTheBooleanFalseMeansNoDevices) {
  for (const Json& value : {Json(0), Json("false")}) {
    ScopedConfig config(Json{{"device_connected", value}});
    RobotBase robot;
    robot.actuators = {make<FakeActuator>("a0")};
    robot.number_of_actuator = 1;
    // calls belongs to the fixture and survives across loop iterations, so it is cleared before
    // each value.
    calls.clear();
    robot._check();
    robot._subscribe();
    EXPECT_THAT(calls, ElementsAre("a0.check", "a0.subscribe(enable)")) << value;
  }
}

// A device that never passes ends the process with FAIL's status after its fifth attempt;
// a device after it is never checked (its check would end the process with another status).
class NeverCheckedSensor : public FakeSensor {
 public:
  using FakeSensor::FakeSensor;
  // std::_Exit ends the child at once with code 3, which differs from the expected 255, so
  // reaching this device makes the death test fail.
  FunctionResult check() override { std::_Exit(3); }
};

// Writes each attempt to the error stream, where the death test reads it.
class CountingSensor : public FakeSensor {
 public:
  // answer_ is returned by every attempt, so the sensor never changes its result.
  CountingSensor(std::string id, CallLog* log, FunctionResult answer) : FakeSensor(std::move(id), log), answer_(answer) {}
  FunctionResult check() override {
    // Numbered from 1; the death test's pattern looks for "attempt 5".
    std::fprintf(stderr, "attempt %d\n", ++attempts_);
    return answer_;
  }

 private:
  FunctionResult answer_;
  int attempts_ = 0;
};

// One unpassed answer for the death test, with its name used as the test suffix.
struct FatalCase {
  const char* name;
  FunctionResult answer;
};

class RobotSelfCheckFatalTest : public RobotStartupTest, public ::testing::WithParamInterface<FatalCase> {};

// The child routes log lines to stderr so the pattern can see the fatal message. The check must
// end the process with code 255 after the fifth attempt, before the encoder behind it is reached.
TEST_P(RobotSelfCheckFatalTest, FiveUnpassedAttemptsEndTheProcess) {
  const FunctionResult answer = GetParam().answer;
  EXPECT_EXIT(
      {
        Logger::instance().set_console_writer(
            [](std::string_view line, void*) { std::fwrite(line.data(), 1, line.size(), stderr); }, nullptr);
        ScopedConfig config(kConnected);
        RobotBase robot;
        robot.sensor_io_ious = {std::make_shared<CountingSensor>("io0", &calls, answer)};
        robot.number_of_sensor_io_iou = 1;
        robot.sensor_zq_mvj = {std::make_shared<NeverCheckedSensor>("mvj0", &calls)};
        robot.number_of_sensor_zq_mvj = 1;
        robot._check();
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(255),
      "attempt 5\n.*Self-check fail! Please check all sensors and actuators are connected correctly!");
}

// FAIL and TIMEOUT are the two answers that keep the check retrying, so both must reach the fatal
// end.
INSTANTIATE_TEST_SUITE_P(Answers, RobotSelfCheckFatalTest,
                         ::testing::Values(FatalCase{"fail", FunctionResult::FAIL},
                                           FatalCase{"timeout", FunctionResult::TIMEOUT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Subscription walks only the actuators up to their count, skips the null one, and calls each with
// enable.
TEST_F(RobotStartupTest, SubscriptionReachesEveryCountedActuator) {
  ScopedConfig config(kConnected);
  RobotBase robot;
  fill(robot);
  EXPECT_EQ(robot._subscribe(), FunctionResult::SUCCESS);
  EXPECT_THAT(calls, ElementsAre("a0.subscribe(enable)", "a2.subscribe(enable)"));
}

// The full start-up list runs all six steps on a device-less robot. It leaves the idle task
// pending as a command with its update flag set.
TEST_F(RobotStartupTest, TheStartUpListEndsWithTheIdleTaskPending) {
  RobotBase robot;
  LogCapture log;
  EXPECT_EQ(robot.control_loop_intf_init(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot.flag_task_command_update, FlagState::SET);
  EXPECT_EQ(robot.task_command, std::optional<TaskKey>(TaskMenuRobotBase::TASK_IDLE));
  for (const char* text : {"Robot initialize OK!", "Self-check OK!", "Peripheral subscribe OK!", "Prepare OK!",
                           "Ready state OK!", "Output interface OK!"}) {
    EXPECT_THAT(log.lines(), Contains(std::string("SUCCESS | ") + text));
  }
  // The next state update takes the pending command and makes it the executing task.
  robot.control_loop_intf_update_state();
  EXPECT_EQ(robot.task_execute, std::optional<TaskKey>(TaskMenuRobotBase::TASK_IDLE));
}

}  // namespace
}  // namespace tarvic_core::robot_test
