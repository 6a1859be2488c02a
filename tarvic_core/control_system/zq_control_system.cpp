/*
 * Implements the process's ControlSystem, which drives the robot held by a RobotInterface. Each
 * mode entry first checks that a robot exists and may set the deploy mode under the robot's lock.
 * It then runs the init stage, which logs the task table and can set a period and build the step
 * lists, and the before stage, which does CAN and Ethernet set-up and runs the robot's start-up
 * list. The per-period stages forward straight to the robot's control-loop interface without
 * taking its lock. reboot_system replaces the running process image with a fresh start of the same
 * program, using the arguments read back from /proc.
 */
#include "tarvic_core/control_system/zq_control_system.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarvic_core/control_system/zq_control_system_developer_mode.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_deploy_mode.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {

namespace {

// How long developer_mode gives its thread to come up before it returns.
constexpr std::chrono::seconds kDeveloperModeSettleTime{2};

// The arguments the program was started with, as the kernel keeps them; the recorded
// process arguments when /proc cannot be read.
std::vector<std::string> start_arguments() {
  // /proc/self/cmdline holds the arguments, each followed by a NUL byte; the whole file is read at
  // once.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // An empty read means the file could not be opened or held nothing, so the recorded process
  // arguments are used instead.
  if (text.empty()) return process_arguments();
  std::vector<std::string> arguments;
  std::size_t begin = 0;
  // For example, "prog\0-c\0x\0" yields {"prog", "-c", "x"}: begin steps 0, 5, 8, then 10, which
  // equals the size, so the trailing NUL adds no empty argument.
  while (begin < text.size()) {
    std::size_t end = text.find('\0', begin);
    // A last argument without a closing NUL runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    arguments.emplace_back(text, begin, end - begin);
    begin = end + 1;
  }
  return arguments;
}

}  // namespace

// Only a reference is kept, so the holder must outlive the control system.
ControlSystem::ControlSystem(RobotInterface& holder) : holder_(holder) {}

ControlSystem& ControlSystem::instance() {
  // A function-local static is built on first use, and the language makes that first construction
  // thread-safe.
  static ControlSystem control_system(RobotInterface::instance());
  return control_system;
}

RobotBase* ControlSystem::robot_interface() const { return holder_.robot.get(); }

FunctionResult ControlSystem::check_robot_interface() const {
  if (robot_interface() == nullptr) {
    Logger::instance().print_error("ControlSystem: The robot model has not been initialized!!!");
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::sdk_mode(int control_frequency) {
  if (check_robot_interface() != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  if (control_frequency <= 0) {
    // 1 / 0 would make an endless period and a negative one a meaningless one.
    Logger::instance().print_error(
        fmt::format("ControlSystem: sdk_mode control_frequency must be positive (got {})", control_frequency));
    return FunctionResult::FAIL;
  }
  RobotBase* robot = robot_interface();
  {
    // The braces release the lock before robot_control_loop_init takes it again.
    auto lock = robot->lock();
    robot->deploy_mode = DeployMode::SDK_MODE;
  }
  // For example, 400 Hz gives a period of 1 / 400 = 0.0025 s.
  robot_control_loop_init(1.0 / static_cast<double>(control_frequency));
  robot_control_loop_before();
  // Servo off is only made pending; the robot's update-state step acts on it later.
  robot_control_set_task_command(TaskMenuRobotBase::TASK_SERVO_OFF);
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::developer_mode(const ControlSystemDeveloperModeArgs& args) {
  if (check_robot_interface() != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  RobotBase* robot = robot_interface();
  {
    auto lock = robot->lock();
    robot->deploy_mode = DeployMode::DEVELOPER_MODE;
  }
  robot_control_loop_before();
  // No init stage is run here, because developer_mode_init sets the 0.0025 s period itself. The
  // boolean is mapped onto FlagState.
  developer_mode_init(holder_, {.servo_on = args.servo_on ? FlagState::SET : FlagState::CLEAR,
                                .enable_handle = args.enable_handle});
  auto& time = developer_mode_time_source();
  // The wait goes through the developer-mode time source, so a test clock can skip the real 2 s. A
  // default stop_token is never signalled, so the wait always runs to its end.
  time.sleep_until(time.now() + kDeveloperModeSettleTime, std::stop_token{});
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::play_mode(std::optional<double> control_period) {
  if (check_robot_interface() != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  robot_control_loop_init(control_period);
  robot_control_loop_before();
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::debug_mode(const ControlSystemDebugModeArgs& args) {
  if (check_robot_interface() != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  if (args.input_and_calculate_period) {
    // Stored in a static shared by every ControlSystem, and only when given; otherwise the earlier
    // value stays.
    time_of_robot_control_loop_input_and_calculate_target_s = *args.input_and_calculate_period;
  }
  robot_control_loop_init(args.control_period);
  robot_control_loop_before();
  RobotBase* robot = robot_interface();
  // The lock is held until return and covers set_task_command.
  auto lock = robot->lock();
  robot->set_task_command(TaskMenuRobotBase::TASK_IDLE);
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::robot_control_loop_init(std::optional<double> control_period) {
  if (check_robot_interface() != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  RobotBase* robot = robot_interface();
  auto& logger = Logger::instance();
  logger.print_info(std::string(33, '#'));
  logger.print_info("Task info: ");
  auto lock = robot->lock();
  robot->log_task();
  // Without a period, the robot keeps its current period and its step lists are not rebuilt here.
  if (control_period) {
    robot->control_loop_intf_set_control_period(*control_period);
    robot->control_loop_intf_set_steps();
  }
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::robot_control_loop_before() {
  if (check_robot_interface() != FunctionResult::SUCCESS) return FunctionResult::FAIL;
  RobotBase* robot = robot_interface();
  FlagState use_can = FlagState::CLEAR;
  FlagState use_ethernet = FlagState::CLEAR;
  {
    auto lock = robot->lock();
    use_can = robot->flag_use_can_communication;
    use_ethernet = robot->flag_use_ethernet_communication;
  }
  if (use_can == FlagState::SET) hardware().can_init();
  if (use_ethernet == FlagState::SET) hardware().ethernet_init();
  robot->control_loop_intf_init();
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::robot_control_loop_run() {
  RobotBase* robot = robot_interface();
  if (robot == nullptr) return FunctionResult::FAIL;
  // The three lists run in a fixed order with no robot lock taken here; their answers are not
  // checked.
  robot->control_loop_intf_update_state();
  robot->control_loop_intf_algorithm();
  robot->control_loop_intf_output_control();
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::robot_control_loop_run_no_algorithm() {
  RobotBase* robot = robot_interface();
  if (robot == nullptr) return FunctionResult::FAIL;
  robot->control_loop_intf_update_state();
  robot->control_loop_intf_output_control();
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::robot_control_loop_algorithm() {
  RobotBase* robot = robot_interface();
  if (robot == nullptr) return FunctionResult::FAIL;
  robot->control_loop_intf_algorithm();
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::robot_control_loop_communication() {
  RobotBase* robot = robot_interface();
  if (robot == nullptr) return FunctionResult::FAIL;
  robot->control_loop_intf_communication();
  return FunctionResult::SUCCESS;
}

FunctionResult ControlSystem::robot_control_set_task_command(TaskKey task_command) {
  RobotBase* robot = robot_interface();
  if (robot == nullptr) return FunctionResult::FAIL;
  auto lock = robot->lock();
  robot->set_task_command(task_command);
  return FunctionResult::SUCCESS;
}

Json ControlSystem::robot_control_loop_get_state() {
  RobotBase* robot = robot_interface();
  if (robot == nullptr) return Json::object();
  return robot->control_loop_intf_get_state();
}

FunctionResult ControlSystem::robot_control_loop_set_control(const std::optional<Json>& control_dict) {
  RobotBase* robot = robot_interface();
  if (robot == nullptr) return FunctionResult::FAIL;
  // The robot's own answer is returned unchanged.
  return robot->control_loop_intf_set_control(control_dict);
}

Json ControlSystem::get_info() {
  RobotBase* robot = robot_interface();
  Json info = Json::object();
  if (robot == nullptr) return info;
  // Both versions are read under one lock, so they come from the same moment.
  auto lock = robot->lock();
  info["tarvic_core_version"] = robot->tarvic_core_version;
  info["tarvic_kpz_version"] = robot->tarvic_kpz_version;
  return info;
}

void ControlSystem::reboot_system() {
  // Both streams are flushed because execv replaces the process and any buffered output would be
  // lost.
  std::fputs("ready to restart program......\n", stdout);
  std::fflush(stdout);
  std::fflush(stderr);
  // arguments must stay alive while argv points into its strings. The const_cast only fits execv's
  // signature.
  const std::vector<std::string> arguments = start_arguments();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // execv requires the argument array to end with a null pointer.
  argv.push_back(nullptr);
  // The running program's own file, whatever name it was started under: no search path
  // takes part. Every descriptor of the system is close-on-exec, so the new program finds
  // its ports free.
  ::execv("/proc/self/exe", argv.data());
  // execv returns only when it fails, leaving the reason in errno. The process then exits with the
  // FAIL code, which keeps the function from returning.
  Logger::instance().print_critical(fmt::format("ControlSystem: restart failed: {}", std::strerror(errno)));
  process_exit(static_cast<int>(FunctionResult::FAIL));
}

}  // namespace tarvic_core
