// The timer program's pieces in this process (its robot is the one the empty test
// configuration selects: the device-free robot base).
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "comm/json/channel_test_support.hpp"
#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/main/zq_main_timer_program.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using channel_test::LogCapture;

// Sets the process's exit request, which no later test of this process may need clear.
TEST(TimerProgram, DefaultPeriodGoesToDebugModeAndTheSchedulerUntilTheExitRequest) {
  LogCapture log;
  EXPECT_EQ(schedule_robot_control_init(), std::nullopt);
  EXPECT_TRUE(log.contains("INFO", "thread_robot_control start..."));
  auto robot = RobotInterface::instance().robot;
  ASSERT_TRUE(robot);
  EXPECT_DOUBLE_EQ(robot->control_period, 0.01);  // not the robot's own 0.0025
  ASSERT_TRUE(robot->task_command.has_value());
  EXPECT_EQ(*robot->task_command, TaskKey(TaskMenuRobotBase::TASK_IDLE));

  // Twenty ticks, then the exit request; the stopper only bounds a run that never ticks.
  std::vector<std::chrono::steady_clock::time_point> ticks;
  std::jthread stopper([](std::stop_token token) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, token, 3s, [] { return false; });
    if (!token.stop_requested()) CallbackSystemExit::instance().request();
  });
  schedule_run_loop([&] {
    ticks.push_back(std::chrono::steady_clock::now());
    if (ticks.size() == 20) CallbackSystemExit::instance().request();
  });
  stopper.request_stop();
  stopper.join();
  ASSERT_EQ(ticks.size(), 20u);
  // A loaded machine may skip a grid point now and then, so the median interval tells the
  // period: 0.01 s, not the robot's own 0.0025 s.
  std::vector<double> intervals;
  for (std::size_t i = 1; i < ticks.size(); ++i)
    intervals.push_back(std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count());
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  EXPECT_NEAR(intervals[intervals.size() / 2], 0.01, 0.002);
  // The idle task commanded by debug mode was taken by the first control step.
  ASSERT_TRUE(robot->task_execute.has_value());
  EXPECT_EQ(*robot->task_execute, TaskKey(TaskMenuRobotBase::TASK_IDLE));
}

}  // namespace
}  // namespace tarvic_core
