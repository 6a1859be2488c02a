/*
 * Registers encoders, switches their communication on and probes them. Every address gets its own
 * MVJ record but shares the one process-wide socket set.
 */
#include "tarvic_core/hardware/zq/zq_mvj_v1.hpp"

#include <memory>
#include <string>

namespace tarvic_core::zq_mvj {

FunctionResult init(std::string_view server_ip) {
  const std::string ip(server_ip);
  // Each call builds a new MVJ record, while the socket set stored alongside is the single shared
  // one from gl_mvj_socket.
  gl_mvj_group().add_mvj(ip, std::make_shared<MVJ>(ip));
  gl_mvj_socket_group().add_socket(ip, gl_mvj_socket());
  return FunctionResult::SUCCESS;
}

FunctionResult comm(std::string_view server_ip, bool enable) {
  if (!enable) return FunctionResult::SUCCESS;
  auto record = gl_mvj_group().find(server_ip);
  if (!record) {
    logger().print_warning(std::string(server_ip) + " zq_mvj except encoder not registered");
    return FunctionResult::FAIL;
  }
  record->comm_enable = true;
  // The set's start() does nothing, so only the record's comm_enable flag changes what later
  // exchanges do.
  if (auto set = gl_mvj_socket_group().find(server_ip)) set->start();
  return FunctionResult::SUCCESS;
}

FunctionResult check(std::string_view server_ip) {
  return watchdog(server_ip) ? FunctionResult::SUCCESS : FunctionResult::FAIL;
}

}  // namespace tarvic_core::zq_mvj
