#include "tarvic_core/main/zq_main_multiprocess_program.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/main/zq_main_control_loop.hpp"
#include "tarvic_core/main/zq_main_identity.hpp"
#include "tarvic_core/main/zq_main_program_entry.hpp"
#include "tarvic_core/process/zq_process_comm.hpp"
#include "tarvic_core/process/zq_process_ota.hpp"
#include "tarvic_core/process/zq_process_supervisor.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

// How long the watcher gives the children to end on SIGTERM before it kills them.
constexpr std::chrono::milliseconds kChildrenStopGrace{1000};

void set_arguments(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  set_process_arguments(static_cast<int>(arguments.size()), argv.data());
}

}  // namespace

int main_multiprocess(int argc, char** argv) {
  // Before anything else: a child's internal arguments must never reach the configuration's
  // command-line parser, which refuses arguments it does not know.
  const ProcessChildInvocation invocation = process_child_invocation(argc, argv);
  set_arguments(invocation.arguments);
  if (invocation.role) return main_multiprocess_child(invocation);

  // What loading the program brings up: the configuration is read (and the logger set up)
  // and the configured robot built before the first line.
  CallbackSystemExit::instance();
  CorvelInterface::instance();
  gl_config();
  ControlSystem::instance();
  RobotInterface::instance();
  if (main_program_begin(LoggerLevel::DEBUG)) main_multiprocess_parent();
  main_program_end(LoggerLevel::DEBUG);
  Logger::instance().flush();
  return 0;
}

void main_multiprocess_parent() {
  corvel_init_multiprocess();
  route_interrupt_to_exit_request();
  std::thread(thread_robot_control, 1).detach();
  std::thread(thread_comm_manager_update, 1).detach();
  std::thread(thread_callback_system_exit, 1).detach();
  if (json_switch_on_by_default(config_section("comm"), "enable") && process_comm_init() != FunctionResult::SUCCESS) {
    // No communication child (its store cannot be had, logged): end now, not serve nobody.
    process_children_stop(kChildrenStopGrace);
    process_exit(enum_value(FunctionResult::FAIL));
  }
  if (json_switch_on_by_default(config_section("ota"), "enable")) process_ota_init();
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(9999));
}

void thread_robot_control(int /*args*/) {
  RobotControlLoopOptions options;
  options.pacing = RobotControlPacing::PACED;
  options.target_period_s = main_program_control_period();
  options.period_line = RobotControlPeriodLine::WHEN_COUNT_TIMES_PERIOD_EXCEEDS_2S;
  options.start_line = "thread_robot_control start...";
  options.stop_line = "thread_robot_control stop...";
  options.start_stop_level = LoggerLevel::DEBUG;
  run_robot_control_loop(ControlSystem::instance(), RobotInterface::instance(), options);
}

void thread_callback_system_exit(int /*args*/) {
  Logger& logger = Logger::instance();
  logger.print_debug("thread_callback_system_exit start...");
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  // A lost child is started again from this thread.
  std::vector<ProcessChildRole> roles;
  if (json_switch_on_by_default(config_section("comm"), "enable")) {
    roles.push_back({.role = PROCESS_COMM_ROLE, .start = [] { return process_comm_init(); },
                     .restart_after_clean_exit = true});
  }
  if (json_switch_on_by_default(config_section("ota"), "enable")) {
    roles.push_back({.role = PROCESS_OTA_ROLE, .start = process_ota_init});
  }
  ProcessSupervisor supervisor(std::move(roles));
  while (!exit_request.wait_for(std::chrono::seconds(1))) supervisor.check();
  logger.print_info("thread_callback_system_exit stop...");
  // The children would end with this process anyway (death signal); stopping and reaping
  // them first lets them close their ports and leaves no zombie behind.
  process_children_stop(kChildrenStopGrace);
  process_comm_release();
  process_exit(0);
}

int main_multiprocess_child(const ProcessChildInvocation& invocation) {
  process_child_install_signals();
  gl_config();
  FunctionResult result = FunctionResult::FAIL;
  if (*invocation.role == PROCESS_COMM_ROLE) {
    result = process_comm(invocation.store_name);
  } else if (*invocation.role == PROCESS_OTA_ROLE) {
    result = process_ota();
  } else {
    Logger::instance().print_error("unknown child process role " + py_repr(*invocation.role));
  }
  // The channel threads are detached and may be inside a call; nothing is to wait for them.
  process_exit(result == FunctionResult::SUCCESS ? 0 : 1);
}

}  // namespace tarvic_core
