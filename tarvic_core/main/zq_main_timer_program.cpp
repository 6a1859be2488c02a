/*
 * Runs the timer main program in the calling thread. The init steps write the identity values and
 * may start the TCP hex server, then put the control system in debug mode and register
 * schedule_robot_control with the control period in a mutex-guarded slot. schedule_run_loop copies
 * that slot and drives the step on a FixedIntervalScheduler until the exit request. Registration
 * must come before schedule_run_loop, which reads the slot only once, at entry.
 */
#include "tarvic_core/main/zq_main_timer_program.hpp"

#include <chrono>
#include <mutex>
#include <stop_token>
#include <thread>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3.hpp"
#include "tarvic_core/comm/hex/zq_comm_protocol_hex.hpp"
#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/main/zq_main_control_loop.hpp"
#include "tarvic_core/main/zq_main_identity.hpp"
#include "tarvic_core/main/zq_main_program_entry.hpp"
#include "tarvic_core/comm/server/zq_comm_raw_server.hpp"
#include "tarvic_core/main/zq_main_thread_program.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"

namespace tarvic_core {

namespace {

// The one registration of the program's scheduler: the control step and its interval.
struct ScheduledStep {
  std::function<FunctionResult()> step;
  double interval_s = 0;
};

std::mutex g_schedule_mutex;
std::optional<ScheduledStep> g_scheduled;

// Replaces any earlier registration, since the slot holds a single step.
void schedule(std::function<FunctionResult()> step, double interval_s) {
  std::lock_guard lock(g_schedule_mutex);
  g_scheduled = ScheduledStep{std::move(step), interval_s};
}

}  // namespace

void schedule_comm_update_init() {
  corvel_init();
  if (main_program_use_raw()) std::thread(thread_communication_raw_linux, 1).detach();
}

// Returns nullopt on success, so only a failure carries a value.
std::optional<FunctionResult> schedule_robot_control_init() {
  Logger::instance().print_info("thread_robot_control start...");
  const double target_control_period_in_s = main_program_control_period();
  const FunctionResult result = ControlSystem::instance().debug_mode(
      {.control_period = target_control_period_in_s, .input_and_calculate_period = std::nullopt});
  if (result != FunctionResult::SUCCESS) {
    Logger::instance().print_error("main thread_robot_control ControlSystem().debug_mode failed!!!");
    return FunctionResult::FAIL;
  }
  schedule(schedule_robot_control, target_control_period_in_s);
  return std::nullopt;
}

FunctionResult schedule_robot_control() {
  // Read once: the configuration does not change while the program runs.
  static const bool communication = robot_control_communication_enabled();
  ControlSystem& control_system = ControlSystem::instance();
  control_system.robot_control_loop_run();
  if (communication) control_system.robot_control_loop_communication();
  return FunctionResult::SUCCESS;
}

void schedule_run_loop(const std::function<void()>& on_tick) {
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  std::optional<ScheduledStep> scheduled;
  {
    std::lock_guard lock(g_schedule_mutex);
    scheduled = g_scheduled;
  }
  // With no step, or with an interval not above zero (NaN included, since the comparison is false
  // for it), the loop only waits for the exit request. Only the registered-but-bad case is logged.
  if (!scheduled || !(scheduled->interval_s > 0)) {
    if (scheduled) Logger::instance().print_error("main program: the control period must be positive");
    while (!exit_request.wait_for(std::chrono::seconds(1))) {
    }
    return;
  }
  // For example, 0.01 s becomes 10 ms in the scheduler clock's units.
  const auto interval = std::chrono::duration_cast<FixedIntervalScheduler::Clock::duration>(
      std::chrono::duration<double>(scheduled->interval_s));
  FixedIntervalScheduler scheduler(interval, FixedIntervalScheduler::precise_steady_time());
  // The request is tested before the step, which it then skips, and again after it. The tick's
  // result therefore reflects a request raised during the step.
  scheduler.run(std::stop_token{}, [&] {
    if (exit_request.requested()) return false;
    if (on_tick) on_tick();
    scheduled->step();
    return !exit_request.requested();
  });
}

FunctionResult timer_main_program_main() {
  route_interrupt_to_exit_request();
  schedule_comm_update_init();
  // On failure no step is registered, and schedule_run_loop then only waits for the exit request.
  schedule_robot_control_init();
  schedule_run_loop();
  return FunctionResult::SUCCESS;
}

int run_timer_main_program() {
  main_program_bring_up_components();
  // Kept, so that the process is ended here only when the program actually ran. A refused platform
  // flushes and returns 0.
  const bool supported = main_program_begin(LoggerLevel::INFO);
  if (supported) timer_main_program_main();
  main_program_end(LoggerLevel::INFO);
  // The TCP hex server thread is never joined: end without running static destructors
  // under it.
  if (supported) process_exit(0);
  Logger::instance().flush();
  return 0;
}

}  // namespace tarvic_core
