// The thread and timer main programs run as programs: started on a configuration with a
// free loopback port, read over TCP, ended with SIGINT.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/server/raw_server_fixture.hpp"
#include "support/child_process.hpp"
#include "support/temp_working_directory.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_main_programs_test {
namespace {

using namespace std::chrono_literals;
using namespace raw_test;
using testing_support::ChildProcess;
using testing_support::TempWorkingDirectory;

const std::string kThreadProgram = std::string(TARVIC_TEST_BINARY_DIR) + "/tarvic_core_main";
const std::string kTimerProgram = std::string(TARVIC_TEST_BINARY_DIR) + "/tarvic_core_main_ischedule";
constexpr std::string_view kPeriodLine = "robot control period = ";

struct LogLine {
  std::string level;
  std::string message;
};

// "<time> | LEVEL | message" with colour codes around time and level.
std::optional<LogLine> parse_console_line(const std::string& line) {
  static constexpr std::string_view kSeparator = "\033[0m | ";
  const auto first = line.find(kSeparator);
  if (first == std::string::npos) return std::nullopt;
  const auto second = line.find(kSeparator, first + kSeparator.size());
  if (second == std::string::npos) return std::nullopt;
  std::string level;
  for (char c : line.substr(first + kSeparator.size(), second - first - kSeparator.size())) {
    if (c >= 'A' && c <= 'Z') level += c;
  }
  return LogLine{level, line.substr(second + kSeparator.size())};
}

// A main program beside the test. Its output is read all the time by a thread of its own (a
// program whose pipe fills would stop in its logger), the lines kept apart from the
// period lines; the program is always killed and reaped at the end.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& argv)
      : child_(argv), reader_([this](std::stop_token stop) { read_output(stop); }) {}

  // Waits until a line with `message` came; false when it did not within `timeout`.
  bool wait_for_line(std::string_view message, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& line : lines_) {
        if (line.message == message) return true;
      }
      return false;
    });
  }
  std::vector<LogLine> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has_line(std::string_view message) {
    for (const auto& line : lines()) {
      if (line.message == message) return true;
    }
    return false;
  }
  // Sends SIGINT; the exit status and how long the program took to end.
  std::pair<int, std::chrono::steady_clock::duration> interrupt() {
    const auto sent = std::chrono::steady_clock::now();
    const int status = child_.stop(SIGINT);
    return {status, std::chrono::steady_clock::now() - sent};
  }
  std::optional<int> wait(std::chrono::milliseconds timeout) { return child_.wait(timeout); }

 private:
  void read_output(std::stop_token stop) {
    while (!stop.stop_requested()) {
      auto line = child_.read_line(100ms);
      if (!line) {
        std::this_thread::sleep_for(5ms);  // the output may have ended: no busy loop
        continue;
      }
      auto parsed = parse_console_line(*line);
      if (!parsed || parsed->message.starts_with(kPeriodLine)) continue;
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(*parsed));
      changed_.notify_all();
    }
  }

  ChildProcess child_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LogLine> lines_;
  std::jthread reader_;  // last: stopped and joined before the child is reaped
};

// A TCP port on 127.0.0.1 that was free a moment ago (the program is told it by its
// configuration, so it cannot ask for port 0 itself).
std::uint16_t free_tcp_port() {
  auto probe = net::TcpListener::open({"127.0.0.1", 0});
  return probe.local_endpoint().value_or(net::Endpoint{}).port;
}

// A client of a server that may still be starting.
std::optional<HexClient> connect_when_up(std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    HexClient client({"127.0.0.1", port});
    if (client.connected()) return client;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

class MainProgramTest : public testing::Test {
 protected:
  // A configuration with the server on a free loopback port and `extra` lines after it.
  std::string write_config(const std::string& extra = "", const std::string& comm_extra = "") {
    port_ = free_tcp_port();
    dir_.write_file("program.yaml", "log_level: info\n"
                                    "device_connected: false\n" +
                                        extra +
                                        "comm:\n"
                                        "  bind_address: 127.0.0.1\n"
                                        "  raw_port: " +
                                        std::to_string(port_) + "\n" + comm_extra);
    // The program reads it under its working directory, which is the test's.
    return "program.yaml";
  }

  TempWorkingDirectory dir_;
  std::uint16_t port_ = 0;
};

TEST_F(MainProgramTest, ThreadProgramServesItsIdentityOverTcpAndEndsWithStatusZeroOnInterrupt) {
  const std::string config = write_config();
  RunningProgram program({kThreadProgram, "--config", config});
  ASSERT_TRUE(program.wait_for_line("thread_callback_system_exit_linux start..."));

  auto client = connect_when_up(port_);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->request(heart_beat(), kFrameOverhead).size(), kFrameOverhead);
  EXPECT_EQ(reply_words(client->request(app_read(CommManagerV3APP::ROBOT_TYPE), kFrameOverhead + 4)),
            std::vector<std::uint32_t>{1295253504});
  EXPECT_EQ(reply_words(client->request(app_read(CommManagerV3APP::ROBOT_SERIAL_NUMBER), kFrameOverhead + 8)),
            (std::vector<std::uint32_t>{67240194, 1711407361}));

  const auto lines = program.lines();
  std::vector<std::string> messages;
  for (const auto& line : lines) messages.push_back(line.message);
  const auto start = std::find(messages.begin(), messages.end(), "main program start...");
  ASSERT_NE(start, messages.end());
  ASSERT_NE(start + 1, messages.end());
  EXPECT_EQ(*(start + 1), "main program input args = ['" + kThreadProgram + "', '--config', '" + config + "']");
  for (const char* started : {"thread_robot_control_linux start...", "thread_communication_linux start..."}) {
    EXPECT_TRUE(program.wait_for_line(started)) << started;
  }

  const auto [status, took] = program.interrupt();
  EXPECT_EQ(status, 0);
  EXPECT_LT(took, 2s);
  EXPECT_FALSE(program.has_line("main program stop..."));  // the watcher ends the process
}

TEST_F(MainProgramTest, UnsupportedSystemLogsTheFourLinesAndEndsWithStatusZero) {
  const std::string config = write_config("system: Linux\n");
  RunningProgram program({kThreadProgram, "--config", config});
  ASSERT_EQ(program.wait(10s), 0);
  ASSERT_TRUE(program.wait_for_line("main program stop...", 2s));
  std::vector<std::pair<std::string, std::string>> from_start;
  bool started = false;
  for (const auto& line : program.lines()) {
    started = started || line.message == "main program start...";
    if (started) from_start.emplace_back(line.level, line.message);
  }
  ASSERT_EQ(from_start.size(), 4u);
  EXPECT_EQ(from_start[1].second.rfind("main program input args = [", 0), 0u);
  EXPECT_EQ(from_start[2], (std::pair<std::string, std::string>{"ERROR", "unsupported system platform."}));
  EXPECT_EQ(from_start[3], (std::pair<std::string, std::string>{"INFO", "main program stop..."}));
}

TEST_F(MainProgramTest, TcpServerStartsOnlyWhenUseRawIsTheBooleanTrueOrAbsent) {
  struct Case {
    const char* use_raw;  // nullptr: absent
    bool started;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"false", false}, Case{"1", false}, Case{"\"true\"", false}}) {
    SCOPED_TRACE(c.use_raw ? c.use_raw : "absent");
    const std::string config = write_config("", c.use_raw ? std::string("  use_raw: ") + c.use_raw + "\n" : "");
    RunningProgram program({kThreadProgram, "--config", config});
    ASSERT_TRUE(program.wait_for_line("thread_callback_system_exit_linux start..."));
    if (c.started) {
      EXPECT_TRUE(connect_when_up(port_).has_value());
      EXPECT_TRUE(program.wait_for_line("thread_communication_linux start..."));
    } else {
      // The server thread would have been started before the watcher.
      std::this_thread::sleep_for(200ms);
      EXPECT_FALSE(HexClient({"127.0.0.1", port_}).connected());
      EXPECT_FALSE(program.has_line("thread_communication_linux start..."));
    }
    EXPECT_EQ(program.interrupt().first, 0);
  }
}

TEST_F(MainProgramTest, TimerProgramServesTcpAndEndsWithStatusZeroOnInterrupt) {
  const std::string config = write_config("robot:\n  control_period: 0.0025\n");
  RunningProgram program({kTimerProgram, "--config", config});
  ASSERT_TRUE(program.wait_for_line("thread_robot_control start..."));
  auto client = connect_when_up(port_);
  ASSERT_TRUE(client);
  EXPECT_EQ(reply_words(client->request(app_read(CommManagerV3APP::ROBOT_TYPE), kFrameOverhead + 4)),
            std::vector<std::uint32_t>{1295253504});
  const auto [status, took] = program.interrupt();
  EXPECT_EQ(status, 0);
  EXPECT_LT(took, 2s);
  EXPECT_TRUE(program.wait_for_line("main program stop...", 1s));
  EXPECT_FALSE(program.has_line("main thread_robot_control ControlSystem().debug_mode failed!!!"));
}

TEST_F(MainProgramTest, TimerProgramWithoutRobotLogsTheDebugModeFailureAndStillEndsOnInterrupt) {
  const std::string config = write_config("robot:\n  name: NO_SUCH_ROBOT\n");
  RunningProgram program({kTimerProgram, "--config", config});
  ASSERT_TRUE(program.wait_for_line("main thread_robot_control ControlSystem().debug_mode failed!!!"));
  EXPECT_TRUE(connect_when_up(port_).has_value());
  const auto [status, took] = program.interrupt();
  EXPECT_EQ(status, 0);
  EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace zq_main_programs_test
}  // namespace tarvic_core
