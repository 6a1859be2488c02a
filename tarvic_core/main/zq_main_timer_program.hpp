#pragma once
// The timer main program (`tarvic_core_main_ischedule`): one process whose main thread runs
// the control step on a fixed-interval scheduler every `robot.control_period` (default
// 0.01 s), beside the TCP hex server thread.
//
//   start: configuration read, robot built, "main program start...", the arguments line,
//          the platform check
//   main:  schedule_comm_update_init (identity values, TCP hex server thread when
//          `comm.use_raw` is the boolean true, default true), schedule_robot_control_init
//          ("thread_robot_control start...", debug mode of the control system with the
//          period, the control step registered), then the scheduler loop
//   end:   SIGINT sets the exit request; the scheduler loop leaves at its next tick, then
//          "main program stop..." and the process ends with status 0.
//
// Each control step also runs the robot's blackboard exchange when `comm.enable` is the
// boolean true (or absent), so client requests reach the robot.
#include <functional>
#include <optional>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

// The whole program behind `main(argc, argv)` once the arguments are recorded. Does not
// return when the program ran (it ends the process with status 0); returns 0 for a refused
// platform.
int run_timer_main_program();

// The program's `main`: SUCCESS once the scheduler loop has returned.
FunctionResult timer_main_program_main();

void schedule_comm_update_init();
// FAIL when debug mode did not succeed (no control step is registered then).
std::optional<FunctionResult> schedule_robot_control_init();
// One control cycle, and the blackboard exchange when `comm.enable` allows it.
FunctionResult schedule_robot_control();

// Runs the registered control step on its interval in the calling thread until the exit
// request; without a registered step it only waits for the request. `on_tick`, when given,
// is called at the start of every tick, before the control step (measurements).
void schedule_run_loop(const std::function<void()>& on_tick = {});

}  // namespace tarvic_core
