#include "tarvic_core/control_system/zq_control_system_developer_mode.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

std::atomic<FixedIntervalScheduler::TimeSource*> installed_time_source{nullptr};

// The one developer-mode thread of the process. Its destruction at process exit stops
// and joins the thread, so the loop never runs on a robot that is going away.
struct DeveloperModeThread {
  std::mutex mutex;
  std::jthread thread;
};

DeveloperModeThread& developer_mode_thread() {
  static DeveloperModeThread state;
  return state;
}

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

FixedIntervalScheduler::TimeSource& developer_mode_time_source() {
  FixedIntervalScheduler::TimeSource* installed = installed_time_source.load();
  return installed ? *installed : FixedIntervalScheduler::steady_time();
}

void set_developer_mode_time_source(FixedIntervalScheduler::TimeSource* time_source) {
  installed_time_source.store(time_source);
}

FunctionResult developer_mode_init(RobotInterface& holder, const DeveloperModeInitArgs& args) {
  RobotBase* robot = holder.robot.get();
  if (robot == nullptr) return FunctionResult::SUCCESS;  // the caller checks; nothing to start
  {
    auto lock = robot->lock();
    robot->control_period = DEVELOPER_MODE_CONTROL_PERIOD;
    // Set before the thread starts, so its first update-state step switches to it.
    robot->set_task_command(args.servo_on == FlagState::SET ? TaskMenuRobotBase::TASK_SERVO_ON
                                                             : TaskMenuRobotBase::TASK_SERVO_OFF);
  }
  if (!args.enable_handle) return FunctionResult::SUCCESS;

  auto& state = developer_mode_thread();
  std::scoped_lock lock(state.mutex);
  if (state.thread.joinable()) {
    // Two loops would run every step list twice per period on two threads.
    Logger::instance().print_warning("developer mode: the control loop thread already runs; no second one is started");
    return FunctionResult::SUCCESS;
  }
  state.thread = std::jthread([&holder](std::stop_token stop) { thread_developer_mode_handle(holder, stop); });
  return FunctionResult::SUCCESS;
}

void thread_developer_mode_handle(RobotInterface& holder, std::stop_token stop) {
  print_line(std::string(86, '='));
  RobotBase* robot = holder.robot.get();
  if (robot == nullptr) return;
  double period = 0;
  {
    auto lock = robot->lock();
    period = robot->control_period;
  }
  print_line("thread_developer_mode_control_loop period:  " + py_repr(period) + " s");
  const auto interval =
      std::chrono::duration_cast<FixedIntervalScheduler::Clock::duration>(std::chrono::duration<double>(period));
  FixedIntervalScheduler scheduler(interval, developer_mode_time_source());
  print_line("thread_developer_mode_control_loop enter loop");
  scheduler.run(stop, [&holder] {
    schedule_developer_mode_handle(holder);
    return true;
  });
}

void schedule_developer_mode_handle(RobotInterface& holder) {
  RobotBase* robot = holder.robot.get();
  if (robot == nullptr) return;
  robot->control_loop_intf_update_state();
  robot->control_loop_intf_algorithm();
  robot->control_loop_intf_output_control();
}

bool developer_mode_running() {
  auto& state = developer_mode_thread();
  std::scoped_lock lock(state.mutex);
  return state.thread.joinable();
}

void developer_mode_stop() {
  auto& state = developer_mode_thread();
  std::jthread finished;
  {
    std::scoped_lock lock(state.mutex);
    finished = std::move(state.thread);
  }
  // Joined outside the lock: the thread's own steps never take it, but a slow period
  // should not hold up developer_mode_running() callers.
  if (finished.joinable()) {
    finished.request_stop();
    finished.join();
  }
}

}  // namespace tarvic_core
