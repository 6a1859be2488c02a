/*
 * Holds the steps the main programs share around main: logging the entry lines at a chosen level,
 * refusing every platform but LINUX, turning SIGINT into a request on an exit object, and
 * constructing the singletons in a fixed order. main_program_begin reads gl_config for the
 * platform, so the configuration must be loadable by then. route_interrupt_to_exit_request stores
 * its target before it installs the handler.
 */
#include "tarvic_core/main/zq_main_program_entry.hpp"

#include <signal.h>

#include <atomic>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3.hpp"
#include "tarvic_core/comm/hex/zq_comm_protocol_hex.hpp"
#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

constexpr std::string_view kLinuxPlatform = "LINUX";

// Set before the handler is installed, so the handler never constructs anything.
std::atomic<CallbackSystemExit*> g_interrupt_target{nullptr};

// Runs in signal context and only loads the stored pointer and calls request. Before any store the
// pointer is null, and an interrupt then does nothing.
void on_interrupt(int /*signal*/) {
  if (CallbackSystemExit* target = g_interrupt_target.load()) target->request();
}

void log_at(LoggerLevel level, std::string_view text) {
  // Any level ordered at or below DEBUG goes to the debug print. Every other level, WARNING and
  // ERROR included, is printed at INFO.
  if (level <= LoggerLevel::DEBUG) {
    Logger::instance().print_debug(text);
  } else {
    Logger::instance().print_info(text);
  }
}

}  // namespace

bool main_program_system_supported() {
  const Json* system = json_find(gl_config().parameters, "system");
  // A missing key passes. A present key that is not a string, or that is any other string, refuses
  // the platform.
  return system == nullptr || (system->is_string() && system->get_ref<const std::string&>() == kLinuxPlatform);
}

std::string main_program_arguments_text() {
  Json arguments = Json::array();
  for (const auto& argument : process_arguments()) arguments.push_back(argument);
  return py_repr(arguments);
}

bool main_program_begin(LoggerLevel level) {
  log_at(level, "main program start...");
  log_at(level, "main program input args = " + main_program_arguments_text());
  if (main_program_system_supported()) return true;
  Logger::instance().print_error("unsupported system platform.");
  return false;
}

void main_program_end(LoggerLevel level) { log_at(level, "main program stop..."); }

void route_interrupt_to_exit_request(CallbackSystemExit& exit_request) {
  g_interrupt_target.store(&exit_request);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the other threads' waits go on; they poll the request
  ::sigaction(SIGINT, &action, nullptr);
}

void main_program_bring_up_components() {
  CallbackSystemExit::instance();
  CorvelInterface::instance();
  CommProtocolHex::instance();
  CommManagerV3::instance();
  CommProtocolJson::instance();
  gl_config();
  ControlSystem::instance();
  Logger::instance();
  RobotInterface::instance();
}

}  // namespace tarvic_core
