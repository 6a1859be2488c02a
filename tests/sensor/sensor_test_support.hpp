#pragma once
// Shared set-up of the sensor tests: a recording platform installed as the process-wide
// one, and the log lines written while a test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "support/captured_log.hpp"
#include "support/recording_platform.hpp"

namespace tarvic_core {

class SensorTest : public testing::Test {
 protected:
  // Whether a line at `severity` holding `text` was logged.
  bool logged(std::string_view severity, std::string_view text) const {
    return std::ranges::any_of(log_.entries(), [&](const CapturedLog::Entry& entry) {
      return entry.severity == severity && entry.message.find(text) != std::string::npos;
    });
  }

  std::shared_ptr<RecordingPlatform> platform_ = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed_{platform_};
  CapturedLog log_;
};

}  // namespace tarvic_core
