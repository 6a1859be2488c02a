#pragma once
// Shared set-up of the sensor tests: a recording platform installed as the process-wide
// one, and the log lines written while a test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/recording_platform.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

class SensorTest : public testing::Test {
 protected:
  SensorTest() {
    Logger::instance().set_console_writer(
        [](std::string_view line, void* context) { static_cast<SensorTest*>(context)->log_lines_.emplace_back(line); },
        this);
  }
  ~SensorTest() override { Logger::instance().set_console_writer(nullptr, nullptr); }

  bool logged(std::string_view text) const {
    return std::ranges::any_of(log_lines_, [&](const std::string& line) { return line.find(text) != line.npos; });
  }

  std::shared_ptr<RecordingPlatform> platform_ = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed_{platform_};
  std::vector<std::string> log_lines_;
};

}  // namespace tarvic_core
