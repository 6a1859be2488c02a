#pragma once
// ControlSystem: the entry through which a host drives the process's robot.
//
// It owns no robot: every operation looks the robot up afresh in its robot holder
// (RobotInterface::instance() for the process's control system) and forwards to the
// robot's control-loop interface, its task manager and the hardware platform.
//
//   auto& control = ControlSystem::instance();
//   control.sdk_mode(400);                       // start-up, servo off pending
//   while (running) {
//     control.robot_control_loop_set_control(commands);
//     control.robot_control_loop_run();          // one control period
//     state = control.robot_control_loop_get_state();
//   }
//
// The modes and the init and before stages report a missing robot with FAIL and one error
// line; the failures of the robot's own steps are logged by the robot's step runners and
// not passed on. The per-period stages answer FAIL without a line when there is no robot
// (a mode has already said so). Every entry runs on the calling thread; the robot's lock
// keeps the control thread and application threads apart.
#include <optional>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"
#include "tarvic_core/task/zq_task.hpp"

namespace tarvic_core {

struct ControlSystemDeveloperModeArgs {
  bool servo_on = false;      // command servo on (true) or servo off (false)
  bool enable_handle = true;  // start the developer-mode thread that runs the periods
};

struct ControlSystemDebugModeArgs {
  // The robot's control period in seconds; empty: keep the robot's period.
  std::optional<double> control_period;
  // The period at which a host reads input and computes targets (the timer main program
  // passes 0.01 s); kept in time_of_robot_control_loop_input_and_calculate_target_s.
  std::optional<double> input_and_calculate_period;
};

class ControlSystem {
 public:
  // A control system over the robot that `holder` holds.
  explicit ControlSystem(RobotInterface& holder);
  ControlSystem(const ControlSystem&) = delete;
  ControlSystem& operator=(const ControlSystem&) = delete;

  // The process's control system, over RobotInterface::instance().
  static ControlSystem& instance();

  // The robot, looked up anew at every call; nullptr when none was built.
  RobotBase* robot_interface() const;

  // FAIL with "ControlSystem: The robot model has not been initialized!!!" when there is no
  // robot.
  FunctionResult check_robot_interface() const;

  // --- modes -----------------------------------------------------------------------------
  // Deploy mode SDK_MODE, init stage with the period 1 / control_frequency, before stage,
  // servo off pending. A frequency of 0 or less is refused with FAIL before anything else.
  FunctionResult sdk_mode(int control_frequency = 400);
  // Deploy mode DEVELOPER_MODE, before stage, developer_mode_init, then a 2 s wait.
  FunctionResult developer_mode(const ControlSystemDeveloperModeArgs& args = {});
  // Init stage (with the period, if any) and before stage; no task is commanded.
  FunctionResult play_mode(std::optional<double> control_period = std::nullopt);
  // Init stage, before stage, then TASK_IDLE pending.
  FunctionResult debug_mode(const ControlSystemDebugModeArgs& args = {});

  // --- stages ----------------------------------------------------------------------------
  // Logs the task table; with a period, sets it and builds the robot's step lists.
  FunctionResult robot_control_loop_init(std::optional<double> control_period = std::nullopt);
  // Platform CAN / Ethernet initialisation as the robot's flags ask, then the robot's
  // start-up list. SUCCESS whatever the robot's steps answered.
  FunctionResult robot_control_loop_before();
  // One control period: update state, algorithm, output control (each runs whatever the
  // one before answered). SUCCESS once there is a robot.
  FunctionResult robot_control_loop_run();
  FunctionResult robot_control_loop_run_no_algorithm();
  FunctionResult robot_control_loop_algorithm();
  FunctionResult robot_control_loop_communication();

  // --- pass-through ----------------------------------------------------------------------
  FunctionResult robot_control_set_task_command(TaskKey task_command);
  // The robot's state dictionary (an empty object without a robot).
  Json robot_control_loop_get_state();
  // Hands `control_dict` to the robot and answers what the robot answered: a dictionary
  // the robot refuses gives FAIL.
  FunctionResult robot_control_loop_set_control(const std::optional<Json>& control_dict);
  // {"tarvic_core_version": ..., "tarvic_kpz_version": ...} of the robot (empty without one).
  Json get_info();
  // Prints "ready to restart program......" and starts this same program anew, in place,
  // with the same arguments. Does not return.
  [[noreturn]] void reboot_system();

  // The input-and-calculate period handed to debug_mode, in seconds (0 until given).
  static inline double time_of_robot_control_loop_input_and_calculate_target_s = 0;

 private:
  RobotInterface& holder_;
};

}  // namespace tarvic_core
