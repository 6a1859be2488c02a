#pragma once
// Helpers of the smart actuator tests: a log capture that threads may write while the test
// reads it, and registration of actuators in the process-wide registries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "support/captured_log.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"

namespace tarvic_core::zq_mvk_test {

// The log capture of these tests; other threads may log while a test reads it.
using ThreadLog = CapturedLog;

// Registers a fresh record for `ip` (communication on unless told otherwise) and `set` as its
// socket set, as a front module's init and comm do.
inline std::shared_ptr<zq_mvk::MVK> register_actuator(const std::string& ip, std::shared_ptr<zq_mvk::MVKSocket> set,
                                                      bool comm_enable = true) {
  auto record = std::make_shared<zq_mvk::MVK>(ip);
  record->comm_enable = comm_enable;
  zq_mvk::gl_mvk_group().add_mvk(ip, record);
  if (set) zq_mvk::gl_mvk_socket_group().add_socket(ip, std::move(set));
  return record;
}

// A socket set as the front modules build them (time-out floor 0.01 s). Exchange tests pass a
// longer time-out, so that a loaded machine cannot make a scripted reply miss its wait.
inline std::shared_ptr<zq_mvk::MVKSocket> make_set(double timeout_time = 0.01) {
  return std::make_shared<zq_mvk::MVKSocket>(zq_mvk::MVKSocketOptions{.timeout_time = timeout_time});
}
inline constexpr double kExchangeTimeout = 0.2;  // long enough for a fake on a loaded machine

}  // namespace tarvic_core::zq_mvk_test
