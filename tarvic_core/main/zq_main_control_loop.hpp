#pragma once
// The robot control loop that every main program's control thread runs:
//
//   run_robot_control_loop(ControlSystem::instance(), RobotInterface::instance(),
//                          {.start_line = "thread_robot_control_linux start...",
//                           .stop_line = "thread_robot_control_linux stop..."});
//
// It logs the start line, builds the robot's step lists with the target period
// (robot_control_loop_init) and runs the before stage, then one cycle after the other until
// the exit request: the measured time since the previous cycle goes into the robot's
// `control_period`, the control system runs its update-state, algorithm and output-control
// lists, and, when `comm.enable` is the boolean true (or absent), the robot's blackboard
// exchange too, so that client requests reach the robot and its state reaches the clients.
// It ends with the stop line. Without a robot it logs
// "main thread_robot_control The robot model has not been initialized!!!" at ERROR and ends.
//
// The "robot control period = <seconds>" line (INFO) comes every 1000 cycles, or, for a
// paced loop, when the cycles since the last line times the target period exceed 2 s.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/logger/zq_logger_level.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"

namespace tarvic_core {

enum class RobotControlPacing {
  NONE,   // cycles back to back
  // After the run stage, wait out the rest of the target period (counted from the start of
  // the cycle) on the precise clock: sleep to shortly before its end, then poll, so the
  // period is kept to a few microseconds without a busy core.
  PACED,
};

enum class RobotControlPeriodLine {
  EVERY_1000_CYCLES,
  WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S,
};

struct RobotControlLoopOptions {
  RobotControlPacing pacing = RobotControlPacing::NONE;
  // The period handed to the step-list build and, with PACED, the pace; seconds.
  double target_period_s = 0.01;
  RobotControlPeriodLine period_line = RobotControlPeriodLine::EVERY_1000_CYCLES;
  std::string start_line = "thread_robot_control_linux start...";
  std::string stop_line = "thread_robot_control_linux stop...";
  LoggerLevel start_stop_level = LoggerLevel::INFO;
  CallbackSystemExit* exit_request = nullptr;  // nullptr: the process's one
  // Ends the loop after this many cycles even without an exit request (tests, benchmarks).
  std::optional<std::uint64_t> max_cycles{};
  // Seconds on a monotonic clock; empty: the steady clock. A given clock is polled for the
  // pace, without sleeping.
  std::function<double()> clock{};
  // Called at the start of every cycle (benchmarks time the cycles through it).
  std::function<void()> on_cycle{};
  // Whether the communication step runs; empty: `comm.enable` is the boolean true or absent.
  std::optional<bool> communication{};
};

// `comm.enable` of the process configuration: the boolean true, or absent.
bool robot_control_communication_enabled();

// `robot.control_period` of the process configuration, 0.01 s when absent or no number.
double main_program_control_period();

void run_robot_control_loop(ControlSystem& control_system, RobotInterface& robot_interface,
                            const RobotControlLoopOptions& options);

}  // namespace tarvic_core
