// The multi-process program under faults an operator meets: a communication child that is
// killed is replaced and clients are served again; a /dev/shm too small for the store ends
// the start with one clear error and a non-zero status instead of a SIGBUS later.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/temp_working_directory.hpp"
#include "support/tiny_shm.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempWorkingDirectory;

// TARVIC_TEST_BINARY_DIR comes from the build, so the test runs the program built beside it.
std::string program_path() { return std::string(TARVIC_TEST_BINARY_DIR) + "/tarvic_core_main_multiprocess"; }

// Binding port 0 lets the kernel choose; the socket closes on return, so the port is only free as
// of that moment.
std::uint16_t free_udp_port() {
  auto socket = net::UdpSocket::open();
  EXPECT_TRUE(socket.bind({"127.0.0.1", 0}));
  return socket.local_endpoint().value().port;
}

// Living (not zombie) children of `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> found;
  // Each numeric /proc entry is a process whose stat line gives its state and parent pid.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Skips non-process entries such as "self".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process that ended between listing and reading gives no line and is skipped.
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may itself hold spaces or ')', so the last ')' is taken;
    // "1234 (x) S 1200 ..." yields state 'S' and parent 1200.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    // Zombies are left out, so a killed child that is not yet reaped does not count.
    if (ppid == parent && state != 'Z') found.push_back(std::stoi(name));
  }
  return found;
}

// Each test gets its own working directory, a fresh JSON port and a client bound to an ephemeral
// port; lines_ keeps every output line read so far.
class MultiprocessRecovery : public testing::Test {
 protected:
  // The program on this directory's configuration: the JSON channel only (no TCP port that
  // another test may hold), no update child.
  std::vector<std::string> command() {
    // Rewrites config.yaml on each call with the current json_port_.
    directory_.write_file("config.yaml", "log_level: info\n"
                                         "comm:\n  enable: true\n  use_json: true\n  use_raw: false\n"
                                         "  bind_address: 127.0.0.1\n"
                                         "  json_port: " + std::to_string(json_port_) + "\n"
                                         "ota:\n  enable: false\n");
    return {program_path(), "--config", "config.yaml"};
  }

  std::optional<Json> ask(const Json& request, std::chrono::milliseconds timeout = 300ms) {
    const net::Endpoint server{"127.0.0.1", json_port_};
    if (!client_.send_to(request.dump(), server)) return std::nullopt;
    std::vector<std::uint8_t> buffer(4096);
    const auto reply = client_.receive_reply(buffer, server, net::Clock::now() + timeout);
    if (reply.status != net::IoStatus::OK) return std::nullopt;
    // Parses with exceptions off, so an unparsable reply does not throw here.
    return Json::parse(std::string(buffer.begin(), buffer.begin() + reply.size), nullptr, false);
  }

  // Served from the parent's blackboard: the identity values have come down.
  bool served_within(std::chrono::milliseconds timeout) {
    // No sleep is needed: without a reply, each ask waits out its 300 ms.
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
      const auto reply = ask({{"app", {{"software_version", 0}}}});
      // The version written by the multi-process identity form can only reach a client once the
      // parent's state has come down to the child.
      if (reply && reply->contains("app") && (*reply)["app"].value("software_version", 0) == 35062274) return true;
    }
    return false;
  }

  // Every line read is kept in lines_, so later counts also see the lines read while waiting.
  bool read_until(ChildProcess& program, const std::regex& pattern, std::chrono::milliseconds timeout,
                  std::smatch* match = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
      auto line = program.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
      if (!line) return false;
      lines_.push_back(*line);
      std::smatch found;
      // The smatch refers into the string it searched, so the search runs on the stored line, not
      // on the local one that ends with this iteration.
      if (std::regex_search(lines_.back(), found, pattern)) {
        if (match != nullptr) *match = found;
        return true;
      }
    }
    return false;
  }

  TempWorkingDirectory directory_;
  std::uint16_t json_port_ = free_udp_port();
  // The bind result is not checked; a failure shows later as no reply.
  net::UdpSocket client_ = [] {
    auto socket = net::UdpSocket::open();
    socket.bind({"127.0.0.1", 0});
    return socket;
  }();
  std::vector<std::string> lines_;
};

// Configuration texts that once aborted (status 134) or never ended.
TEST_F(MultiprocessRecovery, ConfigurationTextsEndWithTheParseErrorOrRun) {
  directory_.write_file("comma.yaml", ",");
  ChildProcess comma({program_path(), "--config", "comma.yaml"});
  const auto started = std::chrono::steady_clock::now();
  // A lone comma must fail at once with the parser's position, status 255 and no hang.
  EXPECT_TRUE(read_until(comma, std::regex("ERROR.*TarvicConfig the text is not valid YAML at line 1, column 1"), 5s));
  EXPECT_EQ(comma.wait(5s), 255);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

  // A quoted text shaped like a huge base-60 number is a text, and the dump shows it.
  auto line = command();
  // command() runs first because it writes the base config.yaml, which is then read back with the
  // two extra lines before it; log_config makes the program dump its configuration.
  directory_.write_file("config.yaml", "log_config: true\nnote: '99999999999999999999:00'\n" +
                                           std::string("plain: 99999999999999999999:00\n") +
                                           testing_support::read_file(directory_.path() / "config.yaml"));
  ChildProcess program(line);
  EXPECT_TRUE(read_until(program, std::regex("note: '99999999999999999999:00'"), 5s));
  // The unquoted form must not stop the program from starting and serving.
  ASSERT_TRUE(served_within(10s));
  EXPECT_EQ(program.stop(SIGINT), 0);
}

TEST_F(MultiprocessRecovery, AKilledCommunicationChildIsReplacedAndClientsAreServedAgain) {
  ChildProcess program(command());
  ASSERT_TRUE(served_within(10s));
  // A command before the loss, so the parent has taken in numbers of the first child.
  ASSERT_TRUE(ask({{"task", {{"work_mode", 900201}, {"flag_work_mode_update", 1}}}}, 2s));
  ASSERT_TRUE(read_until(program, std::regex("Task 900201 \\("), 5s));

  const auto children = children_of(program.pid());
  // With the update child disabled, the communication child is the only one.
  ASSERT_EQ(children.size(), 1u);
  const auto killed = std::chrono::steady_clock::now();
  // SIGKILL cannot be handled, so the child ends with no cleanup of its own.
  kill(children[0], SIGKILL);
  ASSERT_TRUE(read_until(program,
                         std::regex("ERROR.*process child comm \\(pid " + std::to_string(children[0]) +
                                    "\\) ended: killed by signal 9 \\(Killed\\); a new one is started"),
                         3s));
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 2500ms) << "noticed within about a second";
  ASSERT_TRUE(served_within(5s)) << "no client served after the loss";
  const auto replacement = children_of(program.pid());
  ASSERT_EQ(replacement.size(), 1u);
  // A different pid shows that a new process replaced the old one.
  EXPECT_NE(replacement[0], children[0]);

  // A command through the new child is taken by the parent's robot.
  ASSERT_TRUE(ask({{"task", {{"work_mode", 900202}, {"flag_work_mode_update", 1}}}}, 2s));
  EXPECT_TRUE(read_until(program, std::regex("Task 900202 \\("), 5s));
  EXPECT_EQ(program.stop(SIGINT), 0);
}

TEST_F(MultiprocessRecovery, ADevShmTooSmallForTheStoreEndsTheStartWithOneError) {
  if (!testing_support::tiny_shm_available()) GTEST_SKIP() << "no user and mount namespaces here";
  // Runs the same command with a /dev/shm limited by the given size, so creating the store fails.
  ChildProcess program(testing_support::in_tiny_shm(command(), 256));
  std::smatch match;
  ASSERT_TRUE(read_until(program,
                         std::regex("ERROR.*process_comm_init cannot create the shared store \\S+: No space left on device"),
                         10s, &match));
  const auto status = program.wait(5s);
  // An empty status means the program was still running after 5 s.
  ASSERT_TRUE(status) << "the program went on without its communication child";
  EXPECT_EQ(*status, 255);
  // Drains the remaining output until 200 ms pass with no line, so the counts see everything.
  for (std::optional<std::string> line; (line = program.read_line(200ms));) lines_.push_back(*line);
  EXPECT_EQ(std::count_if(lines_.begin(), lines_.end(), [](const auto& l) { return l.find("ERROR") != std::string::npos; }), 1);
  EXPECT_EQ(std::count_if(lines_.begin(), lines_.end(), [](const auto& l) { return l.find("process_comm start") != std::string::npos; }), 0);
}

}  // namespace
}  // namespace tarvic_core
