// The update child's body without an update server: its header on standard output, its
// start and stop lines, and no update work.
#include <gtest/gtest.h>

#include "support/captured_log.hpp"
#include "tarvic_core/process/zq_process_ota.hpp"

namespace tarvic_core {
namespace {

TEST(ProcessOta, WithoutAnUpdateServerPrintsItsHeaderAndLogsStartAndStop) {
  CapturedLog log;
  testing::internal::CaptureStdout();
  EXPECT_EQ(process_ota(), FunctionResult::SUCCESS);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "子进程 process_ota {} \n\n");
  std::vector<std::string> info;
  for (const auto& entry : log.entries()) {
    if (entry.severity == "INFO" || entry.severity == "WARNING" || entry.severity == "ERROR") {
      info.push_back(entry.message);
    }
  }
  EXPECT_EQ(info, (std::vector<std::string>{"process_ota start...", "process_ota stop..."}));
}

}  // namespace
}  // namespace tarvic_core
