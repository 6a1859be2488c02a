#include "tarvic_core/main/zq_main_control_loop.hpp"

#include <algorithm>
#include <chrono>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"

namespace tarvic_core {

namespace {

constexpr std::uint64_t kCyclesPerPeriodLine = 1000;
constexpr double kPeriodLineSpanS = 2.0;
constexpr double kMainProgramDefaultPeriodS = 0.01;

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::time_point steady_time_point(double seconds) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

void log_at(LoggerLevel level, std::string_view text) {
  Logger& logger = Logger::instance();
  switch (level) {
    case LoggerLevel::DEBUG:
    case LoggerLevel::TRACE:
      logger.print_debug(text);
      break;
    case LoggerLevel::WARNING:
      logger.print_warning(text);
      break;
    case LoggerLevel::ERROR:
    case LoggerLevel::CRITICAL:
      logger.print_error(text);
      break;
    default:
      logger.print_info(text);
      break;
  }
}

}  // namespace

bool robot_control_communication_enabled() {
  return json_switch_on_by_default(config_section("comm"), "enable");
}

double main_program_control_period() {
  return json_number_or(config_section("robot"), "control_period", kMainProgramDefaultPeriodS);
}

void run_robot_control_loop(ControlSystem& control_system, RobotInterface& robot_interface,
                            const RobotControlLoopOptions& options) {
  CallbackSystemExit& exit_request =
      options.exit_request != nullptr ? *options.exit_request : CallbackSystemExit::instance();
  const std::function<double()> clock = options.clock ? options.clock : steady_seconds;
  const bool communication = options.communication.value_or(robot_control_communication_enabled());
  const bool paced = options.pacing == RobotControlPacing::PACED;

  log_at(options.start_stop_level, options.start_line);
  double last_time_s = clock();
  // The step lists exist only once they are built with a period; the before stage and the
  // cycles run them, so they are built first.
  if (robot_interface.robot) control_system.robot_control_loop_init(options.target_period_s);
  control_system.robot_control_loop_before();

  const std::shared_ptr<RobotBase> robot = robot_interface.robot;
  if (!robot) {
    Logger::instance().print_error("main thread_robot_control The robot model has not been initialized!!!");
    log_at(options.start_stop_level, options.stop_line);
    return;
  }

  std::uint64_t count = 0;
  std::uint64_t cycles = 0;
  for (;;) {
    if (options.on_cycle) options.on_cycle();
    double measured_s = 0;
    double cycle_start_s = 0;
    if (paced) {
      // The period runs from the start of one cycle to the start of the next.
      cycle_start_s = clock();
      measured_s = cycle_start_s - last_time_s;
      last_time_s = cycle_start_s;
      robot->control_loop_intf_set_control_period(measured_s);
      control_system.robot_control_loop_run();
      if (communication) control_system.robot_control_loop_communication();
    } else {
      control_system.robot_control_loop_run();
      if (communication) control_system.robot_control_loop_communication();
      const double now_s = clock();
      measured_s = now_s - last_time_s;
      last_time_s = now_s;
      robot->control_loop_intf_set_control_period(measured_s);
    }

    ++count;
    const bool period_line = options.period_line == RobotControlPeriodLine::EVERY_1000_CYCLES
                                 ? count % kCyclesPerPeriodLine == 0
                                 : static_cast<double>(count) * options.target_period_s > kPeriodLineSpanS;
    if (period_line) {
      count = 0;
      Logger::instance().print_info("robot control period = " + py_repr(measured_s));
    }

    if (paced) {
      // The rest of the period after the run stage (and the period line), counted from this
      // cycle's start so that the measured period is the target itself; a late cycle is not
      // made up by a shorter one, since the next period counts from the next cycle's start.
      const double deadline_s = cycle_start_s + options.target_period_s;
      if (options.clock) {
        while (clock() < deadline_s) {
        }
      } else {
        FixedIntervalScheduler::precise_steady_time().sleep_until(steady_time_point(deadline_s), {});
      }
    }

    ++cycles;
    if (exit_request.requested()) break;
    if (options.max_cycles && cycles >= *options.max_cycles) break;
  }
  log_at(options.start_stop_level, options.stop_line);
}

}  // namespace tarvic_core
