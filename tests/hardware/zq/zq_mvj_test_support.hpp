#pragma once
// Helpers of the smart encoder tests: a fake encoder on its own loopback address at the real
// ports, and registration of encoders in the process-wide registries.
#include <memory>
#include <string>

#include "support/scripted_udp_device.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvj_test {

using zq_mvk_test::ThreadLog;

inline constexpr int kCtrl = 2333;
inline constexpr int kComm = 2334;
inline constexpr int kFast = 2335;
// Long enough that a loaded machine cannot make a scripted reply miss its wait; the tests of
// late and foreign replies time their fakes against it.
inline constexpr double kExchangeTimeout = 0.1;

// A scripted device listening at the encoder's three ports.
inline std::unique_ptr<testing_support::ScriptedUdpDevice> make_encoder() {
  return std::make_unique<testing_support::ScriptedUdpDevice>("", std::vector<std::uint16_t>{2333, 2334, 2335});
}

inline std::shared_ptr<zq_mvj::MVJSocket> make_set(double timeout_time = kExchangeTimeout) {
  return std::make_shared<zq_mvj::MVJSocket>(zq_mvj::MVJSocketOptions{.timeout_time = timeout_time});
}

// Registers a fresh record for `ip` (communication on unless told otherwise) and `set`.
inline std::shared_ptr<zq_mvj::MVJ> register_encoder(const std::string& ip, std::shared_ptr<zq_mvj::MVJSocket> set,
                                                     bool comm_enable = true) {
  auto record = std::make_shared<zq_mvj::MVJ>(ip);
  record->comm_enable = comm_enable;
  zq_mvj::gl_mvj_group().add_mvj(ip, record);
  if (set) zq_mvj::gl_mvj_socket_group().add_socket(ip, std::move(set));
  return record;
}

}  // namespace tarvic_core::zq_mvj_test
