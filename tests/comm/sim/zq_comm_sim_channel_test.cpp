// The simulator and DDS channel objects, the simulator thread on a free loopback port and the
// DDS placeholder threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "comm/json/channel_thread_fixture.hpp"
#include "tarvic_core/comm/dds/zq_comm_protocol_dds.hpp"
#include "tarvic_core/comm/sim/zq_comm_protocol_sim.hpp"
#include "tarvic_core/comm/server/zq_comm_channel_threads.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_comm_sim_channel_test {
namespace {

using channel_test::ChannelThread;
using channel_test::LogCapture;
using channel_test::UdpClient;

static_assert(CommProtocolSim::RECEIVE_DATA_MAX_LENGTH == 1024);

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Both objects: the reply survives any number of datagrams, a datagram never touches the
// reply, and the process object is one.
template <class Channel>
void check_store(Channel& channel) {
  EXPECT_EQ(&Channel::instance(), &Channel::instance());
  EXPECT_EQ(channel.receive(std::string_view("")), FunctionResult::SUCCESS);
  EXPECT_EQ(channel.receive_data(), bytes(""));
  EXPECT_EQ(channel.send_data(), "");
  EXPECT_EQ(channel.send("pong"), FunctionResult::SUCCESS);
  for (std::string_view datagram : {"a", "\x00\xff"}) {
    EXPECT_EQ(channel.receive(datagram), FunctionResult::SUCCESS);
    EXPECT_EQ(channel.receive_data(), bytes(datagram));
    EXPECT_EQ(channel.send_data(), "pong");
  }
}

TEST(CommProtocolStoreTest, SimulatorAndDdsObjectsKeepTheLastDatagramAndTheReply) {
  CommProtocolSim sim;
  check_store(sim);
  CommProtocolDDS dds;
  check_store(dds);
}

TEST(CommProtocolStoreTest, AReplyReplacedWhileAnotherThreadReadsItIsAlwaysWhole) {
  CommProtocolSim sim;
  const std::string first(4096, 'a');
  const std::string second(2048, 'b');
  std::jthread writer([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      sim.send(first);
      sim.send(second);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    const std::string seen = sim.send_data();
    ASSERT_TRUE(seen.empty() || seen == first || seen == second);
  }
}

TEST(SimThreadTest, EveryDatagramIsAnsweredWithTheCurrentReply) {
  LogCapture log(LoggerLevel::INFO);
  CommProtocolSim::instance().send("");
  {
    ChannelThread server(thread_communication_sim, "sim_port", Json::object(), "probe");
    ASSERT_TRUE(server.ready());
    UdpClient client("127.0.0.4");
    EXPECT_EQ(client.request("state?", server.endpoint()), "");
    EXPECT_EQ(client.request("", server.endpoint()), "");
    CommProtocolSim::instance().send("pong");
    EXPECT_EQ(client.request(std::string(1500, 'x'), server.endpoint()), "pong");
    // The datagram reached the channel cut to the receive limit.
    EXPECT_EQ(CommProtocolSim::instance().receive_data(), std::vector<std::uint8_t>(1024, 'x'));
  }
  std::vector<std::string> thread_lines;
  for (const auto& message : log.messages("INFO")) {
    if (message.starts_with("thread_")) thread_lines.push_back(message);
  }
  // No per-datagram line in this thread.
  EXPECT_EQ(thread_lines, (std::vector<std::string>{"thread_communication_sim start...", "thread_communication_sim stop..."}));
}

TEST(DdsThreadTest, ThePlaceholdersLogTheirStartAndStopAndEnd) {
  LogCapture log(LoggerLevel::INFO);
  thread_communication_dds(1);
  thread_communication_dds_linux(1);
  EXPECT_EQ(log.messages("INFO"),
            (std::vector<std::string>{"thread_communication_dds start...", "thread_communication_dds stop...",
                                      "thread_communication_dds_linux start...",
                                      "thread_communication_dds_linux stop..."}));
}

}  // namespace
}  // namespace zq_comm_sim_channel_test
}  // namespace tarvic_core
