// The control system's modes, stages and pass-through operations over a robot of the
// test's own holder.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/captured_log.hpp"
#include "support/recording_platform.hpp"
#include "support/robot_fixture.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_control_system_test {
namespace {

// The exact error line that each mode and start stage must log, once, when the holder has no
// robot.
constexpr std::string_view kNoRobot = "ControlSystem: The robot model has not been initialized!!!";

// A robot base whose per-period steps can fail and are counted.
class CountingRobot : public RobotBase {
 public:
  // Returns whatever result the test has set, so a test can make the algorithm step fail and then
  // check whether the output step still runs.
  FunctionResult control_loop_algorithm() override {
    ++algorithm_runs;
    return algorithm_result;
  }
  // Still hands over to the base output, so this class only counts the call and leaves the output
  // behaviour unchanged.
  FunctionResult control_loop_output() override {
    ++output_runs;
    return RobotBase::control_loop_output();
  }
  int algorithm_runs = 0;
  int output_runs = 0;
  FunctionResult algorithm_result = FunctionResult::SUCCESS;
};

// The interface is default-built and has no robot. Every refusal below must come before any
// hardware call, which the empty platform record checks afterwards.
TEST(ControlSystemWithoutRobot, ModesAndStartStagesRefuseWithOneErrorLine) {
  auto platform = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed(platform);
  RobotInterface empty;
  ControlSystem control(empty);
  // Each call is paired with its name, so SCOPED_TRACE shows which entry failed. play_mode and
  // robot_control_loop_init get an arbitrary 0.01 s period.
  const std::pair<std::string, std::function<FunctionResult()>> entries[] = {
      {"sdk_mode", [&] { return control.sdk_mode(); }},
      {"developer_mode", [&] { return control.developer_mode(); }},
      {"play_mode", [&] { return control.play_mode(0.01); }},
      {"debug_mode", [&] { return control.debug_mode(); }},
      {"robot_control_loop_init", [&] { return control.robot_control_loop_init(0.01); }},
      {"robot_control_loop_before", [&] { return control.robot_control_loop_before(); }},
  };
  for (const auto& [name, entry] : entries) {
    SCOPED_TRACE(name);
    // A fresh capture for each entry, so the count of exactly one line belongs to that call alone
    // and not to the earlier ones.
    CapturedLog log;
    EXPECT_EQ(entry(), FunctionResult::FAIL);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].severity, "ERROR");
    EXPECT_EQ(log.entries()[0].message, kNoRobot);
  }
  EXPECT_TRUE(platform->calls().empty());
  // The per-period and pass-through entries answer without a robot and without a line.
  CapturedLog log;
  EXPECT_EQ(control.robot_control_loop_run(), FunctionResult::FAIL);
  EXPECT_EQ(control.robot_control_set_task_command(TaskMenuRobotBase::TASK_IDLE), FunctionResult::FAIL);
  // An absent state and absent info both come back as an empty JSON object rather than null.
  EXPECT_EQ(control.robot_control_loop_get_state(), Json::object());
  EXPECT_EQ(control.get_info(), Json::object());
  EXPECT_TRUE(log.entries().empty());
}

// The period is derived as 1/frequency: 400 Hz gives 0.0025 s and 100 Hz gives 0.01 s.
TEST(ControlSystemModes, SdkModeSetsPeriodDeployModeAndLeavesServoOffPending) {
  for (auto [frequency, period] : {std::pair{400, 0.0025}, std::pair{100, 0.01}}) {
    RobotUnderTest<RobotBase> fixture(1);
    ControlSystem control(fixture.holder);
    EXPECT_EQ(control.sdk_mode(frequency), FunctionResult::SUCCESS);
    RobotBase& robot = *fixture.robot;
    EXPECT_DOUBLE_EQ(robot.control_period, period);
    EXPECT_EQ(robot.deploy_mode, DeployMode::SDK_MODE);
    // A non-empty step list shows that SDK mode registered its state-update steps on the robot.
    EXPECT_FALSE(robot.update_state_steps.empty());
    // The ready state's TASK_IDLE was replaced.
    ASSERT_TRUE(robot.task_command.has_value());
    EXPECT_EQ(*robot.task_command, TaskKey(TaskMenuRobotBase::TASK_SERVO_OFF));
  }
}

// A frequency of 0 has no finite period (1/0) and -400 would give a negative one. Both must leave
// the period, the deploy mode and the step list exactly as they were.
TEST(ControlSystemModes, SdkModeRefusesAFrequencyOfZeroOrLess) {
  for (int frequency : {0, -400}) {
    RobotUnderTest<RobotBase> fixture;
    const double period_before = fixture.robot->control_period;
    ControlSystem control(fixture.holder);
    CapturedLog log;
    EXPECT_EQ(control.sdk_mode(frequency), FunctionResult::FAIL);
    EXPECT_DOUBLE_EQ(fixture.robot->control_period, period_before);
    EXPECT_EQ(fixture.robot->deploy_mode, DeployMode::DEFAULT);
    EXPECT_TRUE(fixture.robot->update_state_steps.empty());
    // Only the last line is checked, because other lines may be logged before the error.
    ASSERT_FALSE(log.entries().empty());
    EXPECT_EQ(log.entries().back().severity, "ERROR");
  }
}

// With no period argument the robot's own 0.02 s stays. The log opens with a banner of 33 '#'
// characters followed by "Task info: ".
TEST(ControlSystemModes, PlayModeWithoutAPeriodKeepsThePeriodAndLogsTheTaskTable) {
  RobotUnderTest<RobotBase> fixture;
  fixture.robot->control_period = 0.02;
  ControlSystem control(fixture.holder);
  CapturedLog log;
  EXPECT_EQ(control.play_mode(), FunctionResult::SUCCESS);
  EXPECT_DOUBLE_EQ(fixture.robot->control_period, 0.02);
  EXPECT_EQ(fixture.robot->deploy_mode, DeployMode::DEFAULT);
  const auto messages = log.messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], std::string(33, '#'));
  EXPECT_EQ(messages[1], "Task info: ");

  // A given period replaces the current one, and play mode registers the algorithm steps.
  EXPECT_EQ(control.play_mode(0.005), FunctionResult::SUCCESS);
  EXPECT_DOUBLE_EQ(fixture.robot->control_period, 0.005);
  EXPECT_FALSE(fixture.robot->algorithm_steps.empty());
}

// debug_mode takes a struct. Its input_and_calculate_period lands in a static of ControlSystem,
// not on the robot.
TEST(ControlSystemModes, DebugModeLeavesIdlePendingAndTakesTheInputPeriod) {
  RobotUnderTest<RobotBase> fixture;
  ControlSystem control(fixture.holder);
  EXPECT_EQ(control.debug_mode({.control_period = 0.01, .input_and_calculate_period = 0.01}),
            FunctionResult::SUCCESS);
  EXPECT_DOUBLE_EQ(fixture.robot->control_period, 0.01);
  EXPECT_FALSE(fixture.robot->output_control_steps.empty());
  ASSERT_TRUE(fixture.robot->task_command.has_value());
  EXPECT_EQ(*fixture.robot->task_command, TaskKey(TaskMenuRobotBase::TASK_IDLE));
  EXPECT_DOUBLE_EQ(ControlSystem::time_of_robot_control_loop_input_and_calculate_target_s, 0.01);
  // The static outlives this test, so it is reset here to keep it from leaking into later tests in
  // the same process.
  ControlSystem::time_of_robot_control_loop_input_and_calculate_target_s = 0;
}

// All four combinations of the two communication flags. The expected call list also fixes the
// order: CAN before Ethernet.
TEST(ControlSystemStages, BeforeStageRunsOnlyTheBusInitialisationsTheRobotAsksFor) {
  struct Case {
    FlagState can, ethernet;
    std::vector<std::string> calls;
  };
  for (const Case& c : {Case{FlagState::SET, FlagState::CLEAR, {"can_init"}},
                        Case{FlagState::CLEAR, FlagState::SET, {"ethernet_init"}},
                        Case{FlagState::SET, FlagState::SET, {"can_init", "ethernet_init"}},
                        Case{FlagState::CLEAR, FlagState::CLEAR, {}}}) {
    auto platform = std::make_shared<RecordingPlatform>();
    ScopedHardwarePlatform installed(platform);
    RobotUnderTest<RobotBase> fixture;
    fixture.robot->flag_use_can_communication = c.can;
    fixture.robot->flag_use_ethernet_communication = c.ethernet;
    ControlSystem control(fixture.holder);
    EXPECT_EQ(control.robot_control_loop_before(), FunctionResult::SUCCESS);
    // The recording platform logs other operations as well, so only the two bus initialisations
    // are kept for the comparison.
    std::vector<std::string> bus_calls;
    for (const auto& call : platform->calls()) {
      if (call.operation == "can_init" || call.operation == "ethernet_init") bus_calls.push_back(call.operation);
    }
    EXPECT_EQ(bus_calls, c.calls);
    // The start-up ran (its ready state commands idle), after the bus initialisation.
    ASSERT_TRUE(fixture.robot->task_command.has_value());
    EXPECT_EQ(*fixture.robot->task_command, TaskKey(TaskMenuRobotBase::TASK_IDLE));
  }
}

TEST(ControlSystemStages, RunStageGoesOnToTheOutputWhenTheAlgorithmFails) {
  auto robot = std::make_shared<CountingRobot>();
  // The fixture shares the robot object, so the test keeps a typed pointer to read the counters.
  RobotUnderTest<CountingRobot> fixture(0, 0, robot);
  robot->algorithm_result = FunctionResult::FAIL;
  ControlSystem control(fixture.holder);
  // Sets the period before the first run stage, as a real loop would.
  control.robot_control_loop_init(0.0025);
  CapturedLog log;
  // The run stage still reports SUCCESS after the algorithm fails. It runs the output once anyway
  // and logs the failure as its last line.
  EXPECT_EQ(control.robot_control_loop_run(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot->algorithm_runs, 1);
  EXPECT_EQ(robot->output_runs, 1);
  ASSERT_FALSE(log.entries().empty());
  EXPECT_EQ(log.entries().back().message, "control_loop_algorithm return FunctionResult.FAIL");

  // This variant skips the algorithm, so the algorithm count stays at 1 while the output count
  // goes to 2.
  EXPECT_EQ(control.robot_control_loop_run_no_algorithm(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot->algorithm_runs, 1);
  EXPECT_EQ(robot->output_runs, 2);
  // The standalone algorithm stage reports SUCCESS even though the robot's step still returns
  // FAIL, and it runs the algorithm only.
  EXPECT_EQ(control.robot_control_loop_algorithm(), FunctionResult::SUCCESS);
  EXPECT_EQ(robot->algorithm_runs, 2);
}

TEST(ControlSystemPassThrough, TaskCommandStateAndInfo) {
  RobotUnderTest<RobotBase> fixture;
  fixture.robot->state_dict = Json{{"battery", 0.5}};
  ControlSystem control(fixture.holder);
  // The task command is passed through to the robot unchanged.
  EXPECT_EQ(control.robot_control_set_task_command(TaskMenuRobotBase::TASK_FIND_HOME), FunctionResult::SUCCESS);
  EXPECT_EQ(*fixture.robot->task_command, TaskKey(TaskMenuRobotBase::TASK_FIND_HOME));
  EXPECT_EQ(control.robot_control_loop_get_state(), (Json{{"battery", 0.5}}));
  // The control object accepts any JSON object here and reports SUCCESS.
  EXPECT_EQ(control.robot_control_loop_set_control(Json{{"anything", 1}}), FunctionResult::SUCCESS);

  const Json info = control.get_info();
  // The info holds exactly two keys, and the core version must come first, which the ordered
  // iteration checks.
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info.begin().key(), "tarvic_core_version");
  EXPECT_EQ(info["tarvic_core_version"], fixture.robot->tarvic_core_version);
  EXPECT_EQ(info["tarvic_kpz_version"], "0.0.0.0");
}

// Repeated calls give the same object, so every caller shares one control system.
TEST(ControlSystemInstance, IsOneObjectOverTheProcessHolder) {
  EXPECT_EQ(&ControlSystem::instance(), &ControlSystem::instance());
}

}  // namespace
}  // namespace zq_control_system_test
}  // namespace tarvic_core
