// The timer program's pieces in this process (its robot is the one the empty test
// configuration selects: the device-free robot base).
#include <gtest/gtest.h>

#include <chrono>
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

  std::vector<std::chrono::steady_clock::time_point> ticks;
  std::thread stopper([] {
    std::this_thread::sleep_for(250ms);
    CallbackSystemExit::instance().request();
  });
  schedule_run_loop([&] { ticks.push_back(std::chrono::steady_clock::now()); });
  stopper.join();
  // About 25 ticks in 250 ms; loose bounds for a loaded machine.
  ASSERT_GE(ticks.size(), 10u);
  EXPECT_LE(ticks.size(), 27u);
  const double mean_s = std::chrono::duration<double>(ticks.back() - ticks.front()).count() /
                        static_cast<double>(ticks.size() - 1);
  EXPECT_NEAR(mean_s, 0.01, 0.005);
  // The idle task commanded by debug mode was taken by the first control step.
  ASSERT_TRUE(robot->task_execute.has_value());
  EXPECT_EQ(*robot->task_execute, TaskKey(TaskMenuRobotBase::TASK_IDLE));
}

}  // namespace
}  // namespace tarvic_core
