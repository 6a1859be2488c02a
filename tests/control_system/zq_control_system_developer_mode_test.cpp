// Developer mode on an injected clock: the thread's lines, its interval, the periods it
// runs and the single loop per process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/captured_log.hpp"
#include "support/robot_fixture.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/control_system/zq_control_system_developer_mode.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"

namespace tarvic_core {
namespace {

using Clock = FixedIntervalScheduler::Clock;

// Virtual time: a sleep jumps to its deadline at once. After `budget` sleeps the next
// one blocks until a stop is requested, so a loop under test runs a known number of ticks.
class FakeTime final : public FixedIntervalScheduler::TimeSource {
 public:
  // budget is how many sleeps jump the clock forward before the next one blocks.
  explicit FakeTime(int budget) : budget_(budget) {}

  // Virtual time starts at the clock's epoch and moves only through sleep_until.
  Clock::time_point now() override {
    std::scoped_lock lock(mutex_);
    return now_;
  }
  // The deadline is recorded and waiters are woken before the budget check, so wait_for_sleeps
  // also counts the sleep that then blocks. Past the budget, the predicate is always false, so the
  // wait ends only when a stop is requested. A deadline already past leaves the clock where it is.
  void sleep_until(Clock::time_point deadline, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    deadlines_.push_back(deadline);
    changed_.notify_all();
    if (static_cast<int>(deadlines_.size()) > budget_) {
      changed_.wait(lock, stop, [] { return false; });
      return;
    }
    if (deadline > now_) now_ = deadline;
  }
  // Waits (in real time, bounded) until `count` sleeps were asked for.
  bool wait_for_sleeps(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The ten-second bound makes a loop that never sleeps fail the test instead of hanging it.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return deadlines_.size() >= count; });
  }
  std::vector<Clock::time_point> deadlines() {
    std::scoped_lock lock(mutex_);
    return deadlines_;
  }

 private:
  std::mutex mutex_;
  // condition_variable_any is needed for the wait overload that takes a std::stop_token.
  std::condition_variable_any changed_;
  Clock::time_point now_{};
  std::vector<Clock::time_point> deadlines_;
  int budget_;
};

// Counts calls to the two loop stages while keeping the base behaviour. The counters are atomic
// because the developer-mode thread increments them while the test reads them.
class CountingRobot : public RobotBase {
 public:
  FunctionResult control_loop_algorithm() override {
    ++algorithm_runs;
    return RobotBase::control_loop_algorithm();
  }
  FunctionResult control_loop_output() override {
    ++output_runs;
    return RobotBase::control_loop_output();
  }
  std::atomic<int> algorithm_runs = 0;
  std::atomic<int> output_runs = 0;
};

class DeveloperMode : public ::testing::Test {
 protected:
  void install(FakeTime& time) { set_developer_mode_time_source(&time); }
  // Stops any loop still running and clears the injected clock, so the next test starts with
  // neither.
  ~DeveloperMode() override {
    developer_mode_stop();
    set_developer_mode_time_source(nullptr);
  }
};

TEST_F(DeveloperMode, ModeCommandsServoOnOrOffAndWaitsTwoSeconds) {
  for (bool servo_on : {true, false}) {
    FakeTime time(100);
    install(time);
    RobotUnderTest<RobotBase> fixture;
    ControlSystem control(fixture.holder);
    // With a budget of 100, the fake sleep returns at once, so the two-second wait costs no real
    // time.
    EXPECT_EQ(control.developer_mode({.servo_on = servo_on, .enable_handle = false}), FunctionResult::SUCCESS);
    EXPECT_EQ(fixture.robot->deploy_mode, DeployMode::DEVELOPER_MODE);
    // 0.0025 s is the period developer mode forces on the robot.
    EXPECT_DOUBLE_EQ(fixture.robot->control_period, 0.0025);
    ASSERT_TRUE(fixture.robot->task_command.has_value());
    EXPECT_EQ(*fixture.robot->task_command, TaskKey(servo_on ? TaskMenuRobotBase::TASK_SERVO_ON
                                                              : TaskMenuRobotBase::TASK_SERVO_OFF));
    ASSERT_EQ(time.deadlines().size(), 1u);
    // The only deadline lies 2 s after the virtual epoch, because now() starts at zero.
    EXPECT_EQ(time.deadlines()[0] - Clock::time_point{}, std::chrono::seconds(2));
    EXPECT_FALSE(developer_mode_running());
  }
}

TEST_F(DeveloperMode, InitCommandsServoOffForAnythingButSet) {
  RobotUnderTest<RobotBase> fixture;
  // Any FlagState other than SET, including the out-of-range value 7, selects the servo-off task.
  for (auto [flag, task] : {std::pair{FlagState::SET, TaskMenuRobotBase::TASK_SERVO_ON},
                            std::pair{FlagState::CLEAR, TaskMenuRobotBase::TASK_SERVO_OFF},
                            std::pair{static_cast<FlagState>(7), TaskMenuRobotBase::TASK_SERVO_OFF}}) {
    EXPECT_EQ(developer_mode_init(fixture.holder, {.servo_on = flag, .enable_handle = false}),
              FunctionResult::SUCCESS);
    EXPECT_EQ(*fixture.robot->task_command, TaskKey(task));
  }
}

TEST_F(DeveloperMode, ThreadRunsOnePeriodPerIntervalOfTheForcedPeriod) {
  constexpr int kTicks = 5;
  FakeTime time(kTicks);
  install(time);
  auto robot = std::make_shared<CountingRobot>();
  RobotUnderTest<CountingRobot> fixture(1, 0, robot);
  // A different period is set here, so the printed period and the deadlines show that the forced
  // 0.0025 s is used.
  robot->control_period = 0.01;  // developer mode replaces it

  testing::internal::CaptureStdout();
  EXPECT_EQ(developer_mode_init(fixture.holder, {.servo_on = FlagState::SET}), FunctionResult::SUCCESS);
  // kTicks sleeps advance time and sleep kTicks+1 blocks, so when this returns the loop has run
  // kTicks+1 periods and is parked.
  ASSERT_TRUE(time.wait_for_sleeps(kTicks + 1));
  EXPECT_TRUE(developer_mode_running());
  developer_mode_stop();
  const std::string printed = testing::internal::GetCapturedStdout();

  // The thread prints a rule of 86 '=' characters, then its period, then the loop entry line.
  EXPECT_EQ(printed, std::string(86, '=') +
                         "\nthread_developer_mode_control_loop period:  0.0025 s\n"
                         "thread_developer_mode_control_loop enter loop\n");
  const auto deadlines = time.deadlines();
  ASSERT_GE(deadlines.size(), static_cast<std::size_t>(kTicks));
  for (std::size_t k = 0; k < deadlines.size(); ++k) {
    // Deadline k is (k+1)*2500 µs: the first at 2.5 ms, the sixth at 15 ms. The deadlines step by
    // exactly one interval each, with no drift.
    EXPECT_EQ(deadlines[k] - Clock::time_point{}, std::chrono::microseconds(2500) * static_cast<int>(k + 1));
  }
  // One algorithm run and one output run happen before each sleep, including the blocked one,
  // giving 5 + 1 = 6.
  EXPECT_EQ(robot->algorithm_runs, kTicks + 1);
  EXPECT_EQ(robot->output_runs, kTicks + 1);
  // The first period switched to the servo-on command set before the thread started, and
  // its handshake has run through.
  EXPECT_EQ(robot->algorithm_servo_on_data_model->stage, AlgorithmStage::STAGE_FINISH);
  EXPECT_FALSE(developer_mode_running());
}

TEST_F(DeveloperMode, ASecondInitStartsNoSecondLoop) {
  // With a budget of 1, the first sleep advances and the second blocks, so the first loop is still
  // alive when the second init arrives.
  FakeTime time(1);
  install(time);
  auto robot = std::make_shared<CountingRobot>();
  RobotUnderTest<CountingRobot> fixture(0, 0, robot);
  testing::internal::CaptureStdout();
  developer_mode_init(fixture.holder);
  ASSERT_TRUE(time.wait_for_sleeps(2));
  // The log capture starts after the first loop is running, so the warning from the second init is
  // its last entry.
  CapturedLog log;
  EXPECT_EQ(developer_mode_init(fixture.holder, {.servo_on = FlagState::SET}), FunctionResult::SUCCESS);
  developer_mode_stop();
  const std::string printed = testing::internal::GetCapturedStdout();
  // find and rfind return the same position only if "enter loop" was printed at most once.
  EXPECT_EQ(printed.find("enter loop"), printed.rfind("enter loop"));  // one thread printed
  // Two periods ran, one before each of the first loop's two sleeps, so the second init added no
  // runs.
  EXPECT_EQ(robot->algorithm_runs, 2);
  ASSERT_FALSE(log.entries().empty());
  EXPECT_EQ(log.entries().back().severity, "WARNING");
  // The second call still set the command.
  EXPECT_EQ(*robot->task_command, TaskKey(TaskMenuRobotBase::TASK_SERVO_ON));
}

}  // namespace
}  // namespace tarvic_core
