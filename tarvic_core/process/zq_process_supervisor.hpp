#pragma once
// Keeps the children of the multi-process program running: a communication child that
// dies (killed, crashed) leaves the clients unserved, so the parent notices, logs it and
// starts a new one, which takes the blackboard as a fresh child does.
//
//   ProcessSupervisor supervisor({{.role = "comm", .start = process_comm_init, .restart_after_clean_exit = true},
//                                 {.role = "ota", .start = process_ota_init}});
//   while (!exit_request.wait_for(1s)) supervisor.check();
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

struct ProcessChildRole {
  std::string role;
  std::function<FunctionResult()> start;  // starts one child of the role
  // A child of this role that ends with status 0 has done its work (the update child
  // without a server); only a child that ends otherwise is replaced.
  bool restart_after_clean_exit = false;
};

class ProcessSupervisor {
 public:
  using Clock = std::chrono::steady_clock;

  // `roles` are the children to keep; a role is started again at most once per
  // `min_interval`, counted from construction for the first start made before it.
  explicit ProcessSupervisor(std::vector<ProcessChildRole> roles,
                             std::chrono::milliseconds min_interval = std::chrono::seconds(1),
                             std::function<Clock::time_point()> clock = {});

  // Reaps the children that ended. Each lost one is an ERROR line with its pid and status;
  // its role is started again now or, within `min_interval` of its last start, on a later
  // call. A start that fails is logged by the starter and tried again on a later call.
  void check();

  // Roles that wait for a new start.
  std::vector<std::string> pending() const;

 private:
  Clock::time_point now() const;
  const ProcessChildRole* find(const std::string& role) const;

  std::vector<ProcessChildRole> roles_;
  std::chrono::milliseconds min_interval_;
  std::function<Clock::time_point()> clock_;
  std::map<std::string, Clock::time_point> last_start_;
  std::map<std::string, bool> waiting_;  // role -> a new start is due
};

}  // namespace tarvic_core
