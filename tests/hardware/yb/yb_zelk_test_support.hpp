#pragma once
// Shared by the protocol-v1 tests: a fixture with a captured log, the debug switch reset and
// long pauses recorded instead of slept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_log.hpp"
#include "support/fake_zelk_drive.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v1.hpp"

namespace tarvic_core::testing_support {

namespace v1 = tarvic_core::yb_zelk_v1;
using yb::FunctionResult;
using yb::ZelkValue;

class YbZelkV1Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    v1::module_state().set_zelk_debug(false);
    v1::module_state().set_sleep([this](yb::ZelkSeconds duration) { pauses.push_back(duration.count()); });
  }
  // The module state is process-wide: leave it as a fresh process has it.
  void TearDown() override {
    yb::ZelkModuleState& state = v1::module_state();
    state.set_sleep({});
    state.set_zelk_debug(false);
    state.set_zelk_network("10.10.10.255");
    state.set_zelk_port_ctrl(2333);
    state.set_zelk_port_comm(2334);
    state.set_zelk_port_fast(10000);
    state.set_zelk_discovery_limit(5.0);
    state.set_zelk_discovery_max_answers(256);
  }

  // Lines (of any level) that contain `text`.
  std::size_t lines_with(std::string_view text) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        log.entries(), [&](const auto& entry) { return entry.message.find(text) != std::string::npos; }));
  }
  std::vector<std::string> lines_at(std::string_view severity) const {
    std::vector<std::string> out;
    for (const auto& entry : log.entries()) {
      if (entry.severity == severity) out.push_back(entry.message);
    }
    return out;
  }
  // True when nothing reached the drive within a short wait.
  static bool nothing_sent(const FakeZelkDrive& drive) {
    return !drive.wait_for_requests(1, std::chrono::milliseconds(60));
  }

  CapturedLog log;
  std::vector<double> pauses;
};

inline ZelkValue value(Json json) { return ZelkValue(std::move(json)); }

}  // namespace tarvic_core::testing_support
