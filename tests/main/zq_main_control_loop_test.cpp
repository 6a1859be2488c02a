// The control loop shared by the main programs, over a robot of the test's own holder.
#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "comm/json/channel_test_support.hpp"
#include "comm/json/channel_thread_fixture.hpp"
#include "support/robot_fixture.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/comm/server/zq_comm_channel_threads.hpp"
#include "tarvic_core/main/zq_main_control_loop.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"

namespace tarvic_core {
namespace {

using channel_test::LogCapture;

// Prefix of the INFO line the loop writes each time its period-line rule fires.
constexpr std::string_view kPeriodLine = "robot control period = ";

// A robot base that counts its cycles and its blackboard exchanges.
class CountingRobot : public RobotBase {
 public:
  // Both overrides count, then call the base, so the robot still does its normal work each cycle.
  FunctionResult control_loop_algorithm() override {
    ++algorithm_runs;
    return RobotBase::control_loop_algorithm();
  }
  FunctionResult control_loop_update_communication() override {
    ++communication_runs;
    return RobotBase::control_loop_update_communication();
  }
  int algorithm_runs = 0;
  int communication_runs = 0;
};

// A clock that moves `step` seconds at every reading (binary fractions keep it exact).
struct SteppingClock {
  double now = 0.0;
  // With a step of 1/1024, sums stay exact, so a measured period can be compared with ==.
  double step;
  // The clock advances before it returns, so the first reading is one step rather than zero.
  double operator()() { return now += step; }
};

// Installs a configuration for the test and the empty one afterwards.
class ScopedConfig {
 public:
  // Replaces the global configuration; the destructor installs an empty object so later tests
  // don't inherit this one.
  explicit ScopedConfig(const Json& document) { gl_config_replace(TarvicConfig::from_document(document)); }
  ~ScopedConfig() { gl_config_replace(TarvicConfig::from_document(Json::object())); }
};

long count_period_lines(const LogCapture& log) {
  long lines = 0;
  // Only INFO messages that begin with the prefix are counted.
  for (const auto& message : log.messages("INFO")) lines += message.starts_with(kPeriodLine) ? 1 : 0;
  return lines;
}

class ControlLoopTest : public testing::Test {
 protected:
  RobotControlLoopOptions options(std::uint64_t cycles) {
    // The clock is passed by reference so the loop's readings advance the fixture's clock.
    // communication is optional: false keeps the blackboard step off, and tests that reset it
    // leave the choice to the configuration.
    return {.exit_request = &exit_request_, .max_cycles = cycles, .clock = std::ref(clock_), .communication = false};
  }
  void run(const RobotControlLoopOptions& o) { run_robot_control_loop(control_, fixture_.holder, o); }

  RobotUnderTest<CountingRobot> fixture_;
  // Declared after fixture_, so the holder exists when control_ is built from it.
  ControlSystem control_{fixture_.holder};
  CallbackSystemExit exit_request_;
  SteppingClock clock_{.step = 1.0 / 1024};
};

// EVERY_1000_CYCLES writes once per full thousand cycles, so 999 gives 0 lines and 1999 gives 1.
// Under the 2 s rule a line comes when count times period exceeds 2: 201 × 0.01 = 2.01 gives 1
// line, 401 still gives 1, and 402 gives a second. For 0.0025, 801 × 0.0025 = 2.0025 gives the
// first line.
TEST_F(ControlLoopTest, PeriodLinesFollowTheCycleCountRule) {
  struct Case {
    RobotControlPeriodLine rule;
    double period;
    std::uint64_t cycles;
    long lines;
  };
  const Case cases[] = {
      {RobotControlPeriodLine::EVERY_1000_CYCLES, 0.01, 999, 0},
      {RobotControlPeriodLine::EVERY_1000_CYCLES, 0.01, 1000, 1},
      {RobotControlPeriodLine::EVERY_1000_CYCLES, 0.01, 1999, 1},
      {RobotControlPeriodLine::EVERY_1000_CYCLES, 0.01, 2000, 2},
      // 200 x 0.01 is exactly 2, which does not exceed 2 s.
      {RobotControlPeriodLine::WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S, 0.01, 200, 0},
      {RobotControlPeriodLine::WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S, 0.01, 201, 1},
      {RobotControlPeriodLine::WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S, 0.01, 401, 1},
      {RobotControlPeriodLine::WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S, 0.01, 402, 2},
      {RobotControlPeriodLine::WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S, 0.0025, 800, 0},
      {RobotControlPeriodLine::WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S, 0.0025, 801, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", cycles " << c.cycles);
    // A fresh capture for each case keeps period lines from adding up across cases.
    LogCapture log;
    auto o = options(c.cycles);
    o.period_line = c.rule;
    o.target_period_s = c.period;
    run(o);
    EXPECT_EQ(count_period_lines(log), c.lines);
  }
}

// Runs 1000 cycles: the algorithm runs each time, and the step lists are filled. The measured
// period is one clock step, 1/1024 = 0.0009765625, and it is logged. The first INFO line is the
// start line and the last is the stop line.
TEST_F(ControlLoopTest, BuildsTheStepListsThenMeasuresEveryCycle) {
  LogCapture log;
  auto o = options(1000);
  o.target_period_s = 0.004;
  run(o);
  EXPECT_EQ(fixture_.robot->algorithm_runs, 1000);
  EXPECT_FALSE(fixture_.robot->output_control_steps.empty());
  // Back to back, one clock reading per cycle: the measured period is one clock step.
  EXPECT_EQ(fixture_.robot->control_period, 1.0 / 1024);
  EXPECT_TRUE(log.contains("INFO", "robot control period = 0.0009765625"));
  const auto info = log.messages("INFO");
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.front(), "thread_robot_control_linux start...");
  EXPECT_EQ(info.back(), "thread_robot_control_linux stop...");
}

// Even when exit is requested before the run, one cycle still runs. Custom start and stop lines at
// DEBUG are seen because this capture records from DEBUG.
TEST_F(ControlLoopTest, ExitRequestEndsTheLoopAfterTheCurrentCycle) {
  exit_request_.request();
  LogCapture log(LoggerLevel::DEBUG);
  auto o = options(100);
  o.start_line = "thread_robot_control start...";
  o.stop_line = "thread_robot_control stop...";
  o.start_stop_level = LoggerLevel::DEBUG;
  run(o);
  EXPECT_EQ(fixture_.robot->algorithm_runs, 1);
  EXPECT_TRUE(log.contains("DEBUG", "thread_robot_control start..."));
  EXPECT_TRUE(log.contains("DEBUG", "thread_robot_control stop..."));
}

// The step runs only when enable is absent or the JSON value true; 1, "true" and null all disable
// it. With communication reset the loop consults the configuration, and the step then runs once
// per cycle, 5 times here.
TEST_F(ControlLoopTest, CommunicationStepRunsOnlyWhenCommEnableIsTheBooleanTrue) {
  struct Case {
    const char* comm;
    bool runs;
  };
  const Case cases[] = {
      {"{}", true}, {R"({"enable": true})", true}, {R"({"enable": false})", false},
      {R"({"enable": 1})", false}, {R"({"enable": "true"})", false}, {R"({"enable": null})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comm);
    ScopedConfig config(Json{{"comm", Json::parse(c.comm)}});
    EXPECT_EQ(robot_control_communication_enabled(), c.runs);
    fixture_.robot->communication_runs = 0;
    auto o = options(5);
    o.communication.reset();
    run(o);
    EXPECT_EQ(fixture_.robot->communication_runs, c.runs ? 5 : 0);
  }
}

// The work mode and its update flag are set on the blackboard directly. After three cycles the
// flag must be CLEAR and the robot must hold that task.
TEST_F(ControlLoopTest, TaskCommandedThroughTheBlackboardIsTakenByTheRobot) {
  ScopedConfig config(Json{{"comm", {{"enable", true}}}});
  auto& task = CorvelInterface::instance().corvel_task;
  task.set(CorvelTask::work_mode, Json(enum_value(TaskMenuRobotBase::TASK_SERVO_OFF)));
  task.set_flag(CorvelTask::flag_work_mode_update, FlagState::SET);
  auto o = options(3);
  o.communication.reset();
  run(o);
  EXPECT_EQ(task.get_flag(CorvelTask::flag_work_mode_update), FlagState::CLEAR);
  ASSERT_TRUE(fixture_.robot->task_execute.has_value());
  EXPECT_EQ(*fixture_.robot->task_execute, TaskKey(TaskMenuRobotBase::TASK_SERVO_OFF));
}

// End to end in one process: a client's command through the UDP JSON thread reaches the robot
// once the loop's blackboard exchange runs.
TEST_F(ControlLoopTest, TaskCommandedOverTheJsonThreadIsTakenByTheRobot) {
  // The request goes to the JSON thread over UDP, and the thread answers with an empty task
  // object. The robot receives the command only when the loop's communication step later runs.
  channel_test::ChannelThread server{thread_communication_json_linux, "json_port", Json{{"enable", true}}, "{}"};
  ASSERT_TRUE(server.ready());
  channel_test::UdpClient client;
  ASSERT_EQ(client.request(R"({"task": {"work_mode": 35, "flag_work_mode_update": 1}})", server.endpoint()),
            R"({"task": {}})");
  auto o = options(3);
  o.communication.reset();
  run(o);
  ASSERT_TRUE(fixture_.robot->task_execute.has_value());
  EXPECT_EQ(*fixture_.robot->task_execute, TaskKey(TaskMenuRobotBase::TASK_SERVO_ON));
  EXPECT_EQ(CorvelInterface::instance().corvel_task.get_flag(CorvelTask::flag_work_mode_update), FlagState::CLEAR);
}

TEST(ControlLoopWithoutRobot, LogsTheErrorAndEnds) {
  RobotInterface empty;
  ControlSystem control(empty);
  CallbackSystemExit exit_request;
  LogCapture log;
  // With no robot model the loop logs the error and its stop line and returns on its own, so no
  // cycle bound is set.
  run_robot_control_loop(control, empty, {.exit_request = &exit_request});  // no cycle bound needed
  EXPECT_TRUE(log.contains("ERROR", "main thread_robot_control The robot model has not been initialized!!!"));
  EXPECT_TRUE(log.contains("INFO", "thread_robot_control_linux stop..."));
}

// With PACED and the real clock, 50 cycles at 2 ms must take at least the 49 gaps between cycle
// starts. The measured period may fall at most 1% below the target.
TEST_F(ControlLoopTest, PacedLoopKeepsTheTargetPeriod) {
  auto o = options(50);
  o.pacing = RobotControlPacing::PACED;
  o.target_period_s = 0.002;
  o.clock = nullptr;  // the real clock
  const auto started = std::chrono::steady_clock::now();
  run(o);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(fixture_.robot->algorithm_runs, 50);
  // Loose bounds: the pace never ends a cycle early, and the machine may be loaded.
  EXPECT_GE(elapsed, 49 * 0.002);
  EXPECT_GE(fixture_.robot->control_period, 0.002 * 0.99);
}

// The pace sleeps: the loop thread uses a small part of a core while it waits.
TEST_F(ControlLoopTest, PacedLoopSleepsInsteadOfSpinning) {
  auto o = options(40);
  o.pacing = RobotControlPacing::PACED;
  o.target_period_s = 0.005;
  o.clock = nullptr;
  // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time. The loop runs on this thread, so
  // using less than half the wall time shows it slept rather than spun.
  const auto thread_cpu_s = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  const double cpu_before = thread_cpu_s();
  const auto started = std::chrono::steady_clock::now();
  run(o);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(wall, 39 * 0.005);
  EXPECT_LT(thread_cpu_s() - cpu_before, 0.5 * wall);
}

TEST_F(ControlLoopTest, PacedLoopMeasuresFromCycleStartToCycleStart) {
  // Keeps the stepping clock, so pacing reads that clock instead of real time.
  auto o = options(3);
  o.pacing = RobotControlPacing::PACED;
  o.target_period_s = 0.01;
  run(o);
  // With a clock that moves ~1 ms per reading, each cycle spins until 10 ms have gone by.
  EXPECT_NEAR(fixture_.robot->control_period, 0.013, 0.003);
}

// Without robot.control_period the period defaults to 0.01 s, and a configured value is used as
// given. The inner block removes the first configuration before the second is installed.
TEST(ControlLoopSettings, MainProgramPeriodDefaultsToTenMilliseconds) {
  {
    ScopedConfig config(Json::object());
    EXPECT_DOUBLE_EQ(main_program_control_period(), 0.01);
  }
  ScopedConfig config(Json{{"robot", {{"control_period", 0.0025}}}});
  EXPECT_DOUBLE_EQ(main_program_control_period(), 0.0025);
}

}  // namespace
}  // namespace tarvic_core
