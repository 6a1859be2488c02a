// Every test program starts from the device-free defaults of an empty configuration,
// so no test depends on a config.yaml in its working directory.
#include <gtest/gtest.h>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq_hardware_reader_child.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"

namespace {

// Each test starts with the process's log rate limit fresh: the counts of lines an earlier
// test left out are told when it ends, not into the log a later test reads.
class FreshLogRateLimit : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { tarvic_core::LogRateLimiter::instance().set_options({}); }
};

}  // namespace

int main(int argc, char** argv) {
  // A test that starts an IMU reader re-executes this program as the reader child.
  if (auto status = tarvic_core::hardware_reader_child_main(argc, argv)) return *status;
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshLogRateLimit);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tarvic_core::set_process_arguments(argc, argv);
  tarvic_core::gl_config_replace(tarvic_core::TarvicConfig::from_document(tarvic_core::Json::object()));
  tarvic_core::Logger::instance().set_level(tarvic_core::LoggerLevel::WARNING);
  return RUN_ALL_TESTS();
}
