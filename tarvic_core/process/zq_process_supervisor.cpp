/*
 * Restarts lost children with a rate limit. Each check first reaps the ended children and marks a
 * role waiting when its child ended abnormally (or at all, for roles with
 * restart_after_clean_exit). It then starts every waiting role whose last start is at least
 * min_interval old.
 */
#include "tarvic_core/process/zq_process_supervisor.hpp"

#include <fmt/format.h>
#include <sys/wait.h>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core {

ProcessSupervisor::ProcessSupervisor(std::vector<ProcessChildRole> roles, std::chrono::milliseconds min_interval,
                                     std::function<Clock::time_point()> clock)
    : roles_(std::move(roles)), min_interval_(min_interval), clock_(std::move(clock)) {
  const auto start = now();
  // Every role's last start is set to construction time, so even the first restart waits
  // min_interval from construction.
  for (const auto& role : roles_) last_start_[role.role] = start;
}

// A given clock replaces the steady clock; an empty one falls back to Clock::now.
ProcessSupervisor::Clock::time_point ProcessSupervisor::now() const { return clock_ ? clock_() : Clock::now(); }

const ProcessChildRole* ProcessSupervisor::find(const std::string& role) const {
  for (const auto& entry : roles_) {
    if (entry.role == role) return &entry;
  }
  return nullptr;
}

void ProcessSupervisor::check() {
  Logger& logger = Logger::instance();
  for (const auto& end : process_children_reap_ended()) {
    const ProcessChildRole* role = find(end.role);
    // Ends of children whose role is not listed are reaped but otherwise ignored.
    if (role == nullptr) continue;
    // Only a normal exit with status 0 counts as clean; a death by signal never does.
    const bool clean = WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
    if (clean && !role->restart_after_clean_exit) continue;
    logger.print_error(fmt::format("process child {} (pid {}) ended: {}; a new one is started", end.role, end.pid,
                                   process_child_status_text(end.status)));
    waiting_[end.role] = true;
  }
  const auto time = now();
  for (const auto& role : roles_) {
    // Example with min_interval 1 s: last start at 0.4 s and a check at 1.2 s gives 0.8 s, so the
    // start waits for a later check.
    if (!waiting_[role.role] || time - last_start_[role.role] < min_interval_) continue;
    // The time is recorded before the attempt, so a failed start also waits a full min_interval
    // before it is tried again.
    last_start_[role.role] = time;
    // A role with an empty start function stays waiting for good.
    if (role.start && role.start() == FunctionResult::SUCCESS) waiting_[role.role] = false;
  }
}

std::vector<std::string> ProcessSupervisor::pending() const {
  std::vector<std::string> roles;
  // Roles come out in map order, and only those still marked due.
  for (const auto& [role, due] : waiting_) {
    if (due) roles.push_back(role);
  }
  return roles;
}

}  // namespace tarvic_core
