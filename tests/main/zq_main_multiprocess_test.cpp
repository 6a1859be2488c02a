// The multi-process main program as a whole, run as a program on free loopback ports: task
// commands from a UDP client of the communication child reach the parent's robot once each,
// a killed parent takes its children (and their ports) with it, and an interrupt ends the
// family with status 0.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "comm/server/raw_server_fixture.hpp"
#include "support/child_process.hpp"
#include "support/temp_working_directory.hpp"
#include "tarvic_core/comm/hex/zq_comm_operation_result.hpp"
#include "tarvic_core/comm/hex/zq_comm_parameter_type.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_main_multiprocess_test {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::process_alive;
using testing_support::TempWorkingDirectory;

std::string program_path() { return std::string(TARVIC_TEST_BINARY_DIR) + "/tarvic_core_main_multiprocess"; }

// A port that nothing holds right now: bound to port 0, noted and let go.
std::uint16_t free_tcp_port() {
  auto listener = net::TcpListener::open({"127.0.0.1", 0});
  return listener.local_endpoint().value().port;
}
std::uint16_t free_udp_port() {
  auto socket = net::UdpSocket::open();
  EXPECT_TRUE(socket.bind({"127.0.0.1", 0}));
  return socket.local_endpoint().value().port;
}

bool tcp_port_free(std::uint16_t port) { return net::TcpListener::open({"127.0.0.1", port}).valid(); }
bool udp_port_free(std::uint16_t port) {
  auto socket = net::UdpSocket::open();
  return socket.bind_exclusive({"127.0.0.1", port});
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z') found.push_back(std::stoi(name));
  }
  return found;
}

template <class Predicate>
bool eventually(Predicate&& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class MultiprocessProgram : public testing::Test {
 protected:
  // Starts the program on a configuration with the given `ota` section text and the given
  // communication switches.
  void start(const std::string& ota_section,
             const std::string& comm_switches = "  enable: true\n  use_raw: true\n  use_json: true\n",
             const std::string& config_argument = "config.yaml") {
    directory_.write_file("config.yaml", "log_level: info\n"
                                         "comm:\n" + comm_switches +
                                         "  bind_address: 127.0.0.1\n"
                                         "  raw_port: " + std::to_string(raw_port_) + "\n"
                                         "  json_port: " + std::to_string(json_port_) + "\n" +
                                         ota_section);
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_path(), "--config", config_argument});
    client_ = net::UdpSocket::open();
    ASSERT_TRUE(client_.bind({"127.0.0.1", 0}));
  }

  // One JSON request to the communication child and its reply; nullopt without a reply.
  std::optional<Json> ask(const Json& request, std::chrono::milliseconds timeout = 300ms) {
    const net::Endpoint server{"127.0.0.1", json_port_};
    if (!client_.send_to(request.dump(), server)) return std::nullopt;
    std::vector<std::uint8_t> buffer(4096);
    const auto reply = client_.receive_reply(buffer, server, net::Clock::now() + timeout);
    if (reply.status != net::IoStatus::OK) return std::nullopt;
    return Json::parse(std::string(buffer.begin(), buffer.begin() + reply.size), nullptr, false);
  }

  // Ready once the child answers from the parent's blackboard: the multi-process identity
  // values have travelled down.
  bool wait_ready() {
    return eventually(
        [&] {
          const auto reply = ask({{"app", {{"software_version", 0}}}});
          if (!reply || !reply->contains("app")) return false;
          return (*reply)["app"].value("software_version", 0) == 35062274;
        },
        10s);
  }

  // Reads the program's output for `duration`, keeping every line.
  void read_for(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
      auto line = program_->read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
      if (!line) break;
      lines_.push_back(*line);
    }
  }
  // A hex client of the communication child, connected as soon as its port takes one.
  std::unique_ptr<raw_test::HexClient> connect_hex(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto client = std::make_unique<raw_test::HexClient>(net::Endpoint{"127.0.0.1", raw_port_});
      if (client->connected()) return client;
      if (std::chrono::steady_clock::now() >= deadline) return nullptr;
      std::this_thread::sleep_for(1ms);
    }
  }

  bool read_until(const std::regex& pattern, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const auto& line : lines_) {
      if (std::regex_search(line, pattern)) return true;
    }
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
      auto line = program_->read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
      if (!line) return false;
      lines_.push_back(*line);
      if (std::regex_search(*line, pattern)) return true;
    }
    return false;
  }
  std::size_t count(const std::regex& pattern) const {
    return std::count_if(lines_.begin(), lines_.end(), [&](const auto& line) { return std::regex_search(line, pattern); });
  }

  TempWorkingDirectory directory_;
  std::uint16_t raw_port_ = free_tcp_port();
  std::uint16_t json_port_ = free_udp_port();
  std::unique_ptr<ChildProcess> program_;
  net::UdpSocket client_;
  std::vector<std::string> lines_;
};

// The work modes name no task, so the robot answers each take with one warning naming it.
TEST_F(MultiprocessProgram, EachTaskCommandOfAClientIsTakenByTheParentsRobotOnce) {
  start("ota:\n  enable: false\n");
  ASSERT_TRUE(wait_ready());
  const std::vector<int> work_modes{900101, 900102, 900103, 900104, 900105, 900106, 900107, 900108};
  for (int work_mode : work_modes) {
    const auto reply = ask({{"task", {{"work_mode", work_mode}, {"flag_work_mode_update", 1}}}}, 2s);
    ASSERT_TRUE(reply) << work_mode;
  }
  ASSERT_TRUE(read_until(std::regex("Task " + std::to_string(work_modes.back()) + " \\("), 5s));
  read_for(500ms);  // room for a wrong second take
  for (int work_mode : work_modes) {
    EXPECT_EQ(count(std::regex("WARNING.*Task " + std::to_string(work_mode) + " \\(.*not found")), 1u) << work_mode;
  }
  EXPECT_EQ(program_->stop(SIGINT), 0);
}

// The child takes the parent's state before its channels open: a client that connects the
// moment the port takes one reads the identity values, never the initial zeros.
TEST_F(MultiprocessProgram, AClientConnectingAtOnceReadsTheIdentityValues) {
  using raw_test::app_read;
  using raw_test::kFrameOverhead;
  using raw_test::reply_words;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    start("ota:\n  enable: false\n", "  enable: true\n  use_raw: true\n");
    auto client = connect_hex(10s);
    ASSERT_TRUE(client);
    EXPECT_EQ(reply_words(client->request(app_read(CommManagerV3APP::ROBOT_TYPE), kFrameOverhead + 4)),
              std::vector<std::uint32_t>{0x4D340000});
    EXPECT_EQ(reply_words(client->request(app_read(CommManagerV3APP::ROBOT_SERIAL_NUMBER), kFrameOverhead + 8)),
              (std::vector<std::uint32_t>{0x04020102, 0x66020101}));
    client.reset();
    EXPECT_EQ(program_->stop(SIGINT), 0);
    program_.reset();
  }
}

// A write that the child's hex channel acknowledges reaches the parent and stays: the next
// exchanges bring the parent's state down and it holds the write.
TEST_F(MultiprocessProgram, AnAcknowledgedDebugModeWriteStays) {
  start("ota:\n  enable: false\n", "  enable: true\n  use_raw: true\n");
  auto client = connect_hex(10s);
  ASSERT_TRUE(client);
  const auto write = testing_support::hex_request_bytes({.function_type = CommFunctionType::APP,
                                                         .operation_mode = CommManagerV3APP::DEBUG_MODE_FLAG,
                                                         .read_write = CommOperationType::WRITE,
                                                         .parameter_type = CommParameterType::INT,
                                                         .parameter_size = 4,
                                                         .parameters = {0, 0, 0, 1}});
  const CommManagerV3Frame reply(client->request(write, raw_test::kFrameOverhead));
  EXPECT_EQ(reply.operation_result, CommOperationResult::SUCCESS);
  // Many exchanges of both loops (0.01 s and 0.02 s).
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(raw_test::reply_words(client->request(raw_test::app_read(CommManagerV3APP::DEBUG_MODE_FLAG),
                                                  raw_test::kFrameOverhead + 4)),
            std::vector<std::uint32_t>{1});
  client.reset();
  EXPECT_EQ(program_->stop(SIGINT), 0);
}

// Without comm.enable the program starts the channels, and the robot takes what they accept.
TEST_F(MultiprocessProgram, WithoutCommEnableAClientsCommandIsTakenOnce) {
  start("ota:\n  enable: false\n", "  use_json: true\n");
  ASSERT_TRUE(wait_ready());
  ASSERT_TRUE(ask({{"task", {{"work_mode", 900201}, {"flag_work_mode_update", 1}}}}, 2s));
  ASSERT_TRUE(read_until(std::regex("Task 900201 \\("), 5s));
  read_for(500ms);  // room for a wrong second take
  EXPECT_EQ(count(std::regex("WARNING.*Task 900201 \\(.*not found")), 1u);
  EXPECT_EQ(program_->stop(SIGINT), 0);
}

TEST_F(MultiprocessProgram, AnAbsoluteConfigurationPathStarts) {
  start("ota:\n  enable: false\n", "  enable: true\n  use_json: true\n",
        (directory_.path() / "config.yaml").string());
  ASSERT_TRUE(wait_ready());
  EXPECT_EQ(program_->stop(SIGINT), 0);
}

TEST_F(MultiprocessProgram, KilledParentTakesItsChildrenAndTheirPortsAlong) {
  start("ota:\n  enable: false\n");
  ASSERT_TRUE(wait_ready());
  const auto children = children_of(program_->pid());
  ASSERT_EQ(children.size(), 1u);
  EXPECT_FALSE(tcp_port_free(raw_port_));
  EXPECT_FALSE(udp_port_free(json_port_));

  program_->stop(SIGKILL);
  EXPECT_TRUE(eventually([&] { return !process_alive(children[0]); }, 3s));
  EXPECT_TRUE(eventually([&] { return tcp_port_free(raw_port_) && udp_port_free(json_port_); }, 3s));
}

// The terminal's interrupt reaches the children too (one process group): they stay quiet and
// end with the parent, which ends with status 0. The update child (on by default) has no
// server to work with and ends by itself.
TEST_F(MultiprocessProgram, InterruptEndsTheWholeFamilyWithStatusZero) {
  start("");
  ASSERT_TRUE(wait_ready());
  ASSERT_TRUE(read_until(std::regex("process_ota stop\\.\\.\\."), 5s));
  EXPECT_EQ(count(std::regex("^子进程 process_ota \\{\\} $")), 1u);
  EXPECT_EQ(count(std::regex("process_ota start\\.\\.\\.")), 1u);
  std::vector<pid_t> children;
  ASSERT_TRUE(eventually([&] { return (children = children_of(program_->pid())).size() == 1; }, 3s))
      << "the update child is reaped once it has ended";

  const auto start = std::chrono::steady_clock::now();
  kill(children[0], SIGINT);
  kill(program_->pid(), SIGINT);
  const auto status = program_->wait(3s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(process_alive(children[0]));
  EXPECT_TRUE(tcp_port_free(raw_port_));
  EXPECT_TRUE(udp_port_free(json_port_));
  read_for(300ms);
  EXPECT_EQ(count(std::regex("INFO.*thread_callback_system_exit stop\\.\\.\\.")), 1u);
  EXPECT_EQ(count(std::regex("process_comm stop\\.\\.\\.")), 1u);
  EXPECT_EQ(count(std::regex("ERROR|Traceback|CRITICAL")), 0u);
}

// The switches take effect only as the boolean true: 1 and "true" leave a channel thread, or
// the whole communication child, off.
TEST_F(MultiprocessProgram, SwitchesTakeEffectOnlyAsTheBooleanTrue) {
  start("ota:\n  enable: false\n", "  enable: true\n  use_raw: true\n  use_json: 1\n  use_sim: 'true'\n");
  ASSERT_TRUE(read_until(std::regex("thread_communication_raw start\\.\\.\\."), 10s));
  read_for(300ms);
  EXPECT_EQ(count(std::regex("thread_communication_(json|sim|dds) start")), 0u);
  EXPECT_TRUE(udp_port_free(json_port_));
  EXPECT_EQ(program_->stop(SIGINT), 0);
}

TEST_F(MultiprocessProgram, WithoutCommEnableExactlyTrueNoCommunicationChildStarts) {
  start("ota:\n  enable: false\n", "  enable: 1\n  use_raw: true\n");
  ASSERT_TRUE(read_until(std::regex("Output interface OK!"), 10s));
  read_for(500ms);
  EXPECT_TRUE(children_of(program_->pid()).empty());
  EXPECT_EQ(count(std::regex("process_comm start")), 0u);
  EXPECT_TRUE(tcp_port_free(raw_port_));
  EXPECT_EQ(program_->stop(SIGINT), 0);
}

}  // namespace
}  // namespace zq_main_multiprocess_test
}  // namespace tarvic_core
