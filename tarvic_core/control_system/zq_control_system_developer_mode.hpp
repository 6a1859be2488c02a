#pragma once
// Developer mode: the robot's control loop on a thread and a fixed-interval scheduler of
// its own, with no host loop. ControlSystem::developer_mode runs the start-up and then
// developer_mode_init; the developer-mode thread then runs one control period
// (schedule_developer_mode_handle) every control period until the process ends.
//
// One developer-mode thread runs at most: a further developer_mode_init while it runs sets
// the period and the task command again but starts no second loop on the robot.
// The clock and the sleeps go through a FixedIntervalScheduler::TimeSource, which tests
// replace with set_developer_mode_time_source().
#include <stop_token>

#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"

namespace tarvic_core {

// The control period that developer mode gives the robot: 400 Hz.
inline constexpr double DEVELOPER_MODE_CONTROL_PERIOD = 0.0025;

struct DeveloperModeInitArgs {
  FlagState servo_on = FlagState::CLEAR;  // SET: servo on; anything else: servo off
  bool enable_handle = true;              // start the developer-mode thread
};

// Sets the robot's control period to 0.0025 s, commands servo on or off, and starts the
// developer-mode thread over the robot of `holder` when enable_handle is true and none
// runs yet. The caller has checked that `holder` holds a robot. Always SUCCESS.
FunctionResult developer_mode_init(RobotInterface& holder, const DeveloperModeInitArgs& args = {});

// The thread body: prints the banner and the period, then runs one control period of the
// robot of `holder` at every interval of the robot's control period (read once, here)
// until `stop` is requested.
void thread_developer_mode_handle(RobotInterface& holder, std::stop_token stop);

// One control period: the robot's update-state, algorithm and output-control lists, each
// whatever the one before answered.
void schedule_developer_mode_handle(RobotInterface& holder);

// Whether the developer-mode thread runs.
bool developer_mode_running();
// Asks the developer-mode thread to stop and waits for it (also done at process exit).
void developer_mode_stop();

// The clock and sleep of developer mode (its scheduler and its start-up wait): the
// steady clock unless a test installed another; nullptr restores the steady clock.
FixedIntervalScheduler::TimeSource& developer_mode_time_source();
void set_developer_mode_time_source(FixedIntervalScheduler::TimeSource* time_source);

}  // namespace tarvic_core
