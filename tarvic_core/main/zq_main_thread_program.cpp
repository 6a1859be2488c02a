/*
 * Runs the thread main program. The main thread routes SIGINT to the exit request, writes the
 * identity values, starts detached threads for the unpaced control loop, the optional TCP hex
 * server and the exit watcher, and then sleeps for ever. Only the watcher ends the process,
 * through process_exit, so no thread is joined.
 */
#include "tarvic_core/main/zq_main_thread_program.hpp"

#include <chrono>
#include <thread>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3.hpp"
#include "tarvic_core/comm/hex/zq_comm_protocol_hex.hpp"
#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/main/zq_main_control_loop.hpp"
#include "tarvic_core/main/zq_main_identity.hpp"
#include "tarvic_core/main/zq_main_program_entry.hpp"
#include "tarvic_core/comm/server/zq_comm_raw_server.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {

namespace {

constexpr std::chrono::seconds kWatcherWait{1};
constexpr std::chrono::seconds kMainThreadSleep{9999};

}  // namespace

bool main_program_use_raw() {
  return json_switch_on_by_default(config_section("comm"), "use_raw");
}

void thread_robot_control_linux(int /*args*/) {
  run_robot_control_loop(ControlSystem::instance(), RobotInterface::instance(),
                         {.pacing = RobotControlPacing::NONE,
                          .target_period_s = main_program_control_period(),
                          .period_line = RobotControlPeriodLine::EVERY_1000_CYCLES,
                          .start_line = "thread_robot_control_linux start...",
                          .stop_line = "thread_robot_control_linux stop..."});
}

void thread_callback_system_exit_linux(int /*args*/) {
  Logger::instance().print_info("thread_callback_system_exit_linux start...");
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  for (;;) {
    // A false result means the wait timed out, so the watcher waits again each second until the
    // request is seen.
    if (!exit_request.wait_for(kWatcherWait)) continue;
    // Shut down first: the server thread may be waiting in accept on this very socket.
    // The JSON thread owns its socket and sees the request itself.
    gl_s_raw().shutdown_and_close();
    process_exit(0);
  }
}

void thread_main_program_main() {
  // Routed before any thread starts, so an interrupt during start-up already lands on the request.
  route_interrupt_to_exit_request();
  corvel_init();
  std::thread(thread_robot_control_linux, 1).detach();
  if (main_program_use_raw()) std::thread(thread_communication_raw_linux, 1).detach();
  std::thread(thread_callback_system_exit_linux, 1).detach();
  for (;;) std::this_thread::sleep_for(kMainThreadSleep);
}

int run_thread_main_program() {
  main_program_bring_up_components();
  // thread_main_program_main never returns, so the stop line and the flush below run only when the
  // platform check fails.
  if (main_program_begin(LoggerLevel::INFO)) thread_main_program_main();
  main_program_end(LoggerLevel::INFO);
  Logger::instance().flush();
  return 0;
}

}  // namespace tarvic_core
