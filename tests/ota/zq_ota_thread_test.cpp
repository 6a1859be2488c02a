#include "tarvic_core/ota/zq_ota_thread.hpp"

#include <gtest/gtest.h>

#include "ota/ota_test_support.hpp"

namespace tarvic_core {
namespace {

using namespace ota_testing;

// The update thread over a real client and a loopback FTP server; the pause between cycles
// and the exit request are the test's.
class OtaThreadTest : public ::testing::Test {
 protected:
  OtaThreadTest() : device(make_temp_directory("device")) {
    OtaSettings settings{.server_ip = "127.0.0.1",
                         .server_port = server.port(),
                         .server_user = server.user(),
                         .server_password = server.password(),
                         .connect_timeout = 3s,
                         .transfer_stall_timeout = 3s,
                         .working_directory = device};
    ota = std::make_unique<OTA>(settings, board);
    ota->set_echo_check([this](const std::string&) {
      ++echo_checks;
      return server_answers_echo;
    });
    write_file(device / "info.json", R"({"version": "1.0"})");
    server.put("/tarvic_core/info.json", R"({"version": "1.0"})");
    options.sleep = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    options.exit_requested = [this] { return ++exit_polls >= exit_after_polls; };
  }
  ~OtaThreadTest() override {
    std::error_code ec;
    fs::remove_all(device, ec);
  }

  // The thread's own lines, in order.
  static std::vector<std::string> thread_lines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
      if (auto at = line.find("thread_ota_linux"); at != std::string::npos) {
        lines.push_back(line.substr(line.find(" | ") + 3));
      }
    }
    return lines;
  }

  FtpServer server;
  fs::path device;
  CorvelInterface board;
  std::unique_ptr<OTA> ota;
  bool server_answers_echo = true;
  int echo_checks = 0;
  int exit_polls = 0;
  int exit_after_polls = 1;
  std::vector<std::chrono::milliseconds> pauses;
  OtaThreadOptions options;
};

TEST_F(OtaThreadTest, SilentServerEndsTheThreadBeforeAnyConnection) {
  server_answers_echo = false;
  LogCapture log;
  EXPECT_EQ(thread_ota_linux(*ota, options), FunctionResult::FAIL);
  EXPECT_EQ(thread_lines(log), (std::vector<std::string>{"INFO | thread_ota_linux start...",
                                                         "WARNING | thread_ota_linux OTA server not reacheable!",
                                                         "INFO | thread_ota_linux stop..."}));
  EXPECT_EQ(echo_checks, 1);
  EXPECT_EQ(exit_polls, 0);
  EXPECT_FALSE(ota->connected());
}

TEST_F(OtaThreadTest, CyclesEveryIntervalUntilTheExitRequest) {
  exit_after_polls = 3;
  LogCapture log;
  EXPECT_EQ(thread_ota_linux(*ota, options), FunctionResult::SUCCESS);
  EXPECT_EQ(exit_polls, 3);  // one poll after each of three cycles
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{60s, 60s}));
  EXPECT_EQ(echo_checks, 4);  // the thread's own check and one per cycle
  EXPECT_FALSE(ota->connected());
  EXPECT_EQ(thread_lines(log).back(), "INFO | thread_ota_linux stop...");
}

TEST_F(OtaThreadTest, AVanishedServerFailsItsCyclesButTheThreadSurvives) {
  // Cycle 1 succeeds; then the server is gone and every later round fails, yet the thread
  // keeps its rhythm and tries again each interval until the exit request.
  options.exit_requested = [this] {
    ++exit_polls;
    if (exit_polls == 1) server.stop();
    return exit_polls >= 4;
  };
  LogCapture log;
  EXPECT_EQ(thread_ota_linux(*ota, options), FunctionResult::SUCCESS);
  EXPECT_EQ(exit_polls, 4);
  EXPECT_EQ(pauses.size(), 3u);
  const auto lines = thread_lines(log);
  EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("WARNING") == 0; }),
            2);
  EXPECT_FALSE(ota->connected());
  EXPECT_EQ(lines.back(), "INFO | thread_ota_linux stop...");
}

// A refused first connection costs that cycle only, with the same line as a later one, and
// the next cycle connects once the server lets the client in.
TEST_F(OtaThreadTest, ARefusedFirstConnectionIsTriedAgainOnTheNextCycle) {
  ota->init({.server_password = "wrong"});
  bool connected_in_second_cycle = false;
  options.exit_requested = [&] {
    ++exit_polls;
    if (exit_polls == 1) ota->init({.server_password = server.password()});
    if (exit_polls == 2) connected_in_second_cycle = ota->connected();
    return exit_polls >= 2;
  };
  LogCapture log;
  EXPECT_EQ(thread_ota_linux(*ota, options), FunctionResult::SUCCESS);
  EXPECT_EQ(exit_polls, 2);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{60s}));
  EXPECT_TRUE(connected_in_second_cycle);
  EXPECT_FALSE(ota->connected());
  const auto lines = thread_lines(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARNING | thread_ota_linux OTA server connect fail!"), 1);
  EXPECT_EQ(lines.back(), "INFO | thread_ota_linux stop...");
  EXPECT_EQ(log.text().find("wrong"), std::string::npos);
}

// A server that keeps refusing does not end the thread: each cycle tries and logs once.
TEST_F(OtaThreadTest, ARefusingServerIsTriedEveryCycleUntilTheExitRequest) {
  ota->init({.server_password = "wrong"});
  exit_after_polls = 3;
  LogCapture log;
  EXPECT_EQ(thread_ota_linux(*ota, options), FunctionResult::SUCCESS);
  EXPECT_EQ(exit_polls, 3);
  const auto lines = thread_lines(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARNING | thread_ota_linux OTA server connect fail!"), 3);
  EXPECT_EQ(lines.back(), "INFO | thread_ota_linux stop...");
}

}  // namespace
}  // namespace tarvic_core
