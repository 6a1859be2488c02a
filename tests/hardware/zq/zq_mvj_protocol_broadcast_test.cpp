/*
 * Checks MVJ broadcast discovery. Scripted encoders on loopback answer the query sent to port
 * 2334, and the tests compare the addresses returned, the printed text, the recorded pauses and
 * the log lines. The fixture points the process-wide set's broadcast_network at the loopback
 * broadcast address and installs record_pause as the pause function, so each pause is stored in
 * g_pauses; the destructor puts back the previous function. run() captures standard output, keeps
 * the list in arrival order for the printed-text check and returns it sorted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_broadcast.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"
#include "zq_mvj_test_support.hpp"

namespace tarvic_core::zq_mvj {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using zq_mvj_test::ThreadLog;

// Filled by record_pause in place of waiting, and cleared by each fixture.
std::vector<std::chrono::milliseconds> g_pauses;
void record_pause(std::chrono::milliseconds pause) { g_pauses.push_back(pause); }

testing_support::DeviceResponder answer(std::string bytes) {
  return [bytes](const DeviceRequest& request) {
    // Only the exact BROADCAST_QUERY is answered; any other datagram gets no reply.
    if (request.bytes != BROADCAST_QUERY) return std::vector<DeviceAction>{};
    return std::vector<DeviceAction>{{.bytes = bytes}};
  };
}

// Discovery listens on the process-wide set, whose time-out is the real 1.0 s: each run ends
// one second after the last answer.
class MvjBroadcastTest : public ::testing::Test {
 protected:
  MvjBroadcastTest() {
    // The loopback broadcast address makes the query reach the scripted encoders on 127.x hosts.
    gl_mvj_socket()->broadcast_network = "127.255.255.255";
    g_pauses.clear();
    previous_pause_ = set_broadcast_pause(&record_pause);
  }
  ~MvjBroadcastTest() override { set_broadcast_pause(previous_pause_); }
  template <class Discovery>
  std::optional<std::vector<std::string>> run(Discovery discovery) {
    ::testing::internal::CaptureStdout();
    auto found = discovery();
    stdout_ = ::testing::internal::GetCapturedStdout();
    // The printed list follows arrival order, so it is saved before sorting makes the comparison
    // independent of order.
    if (found) arrival_ = *found;
    if (found) std::sort(found->begin(), found->end());
    return found;
  }
  static std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
  }

  ThreadLog log_;
  BroadcastPause previous_pause_ = nullptr;
  std::string stdout_;
  std::vector<std::string> arrival_;  // the last run's list before sorting
};

TEST_F(MvjBroadcastTest, FindsTwoEncodersWithAndWithoutAFilter) {
  auto first = zq_mvj_test::make_encoder();
  auto second = zq_mvj_test::make_encoder();
  first->answer_broadcasts(2334, answer(R"({"type": "mvj"})"));
  second->answer_broadcasts(2334, answer(R"({"type": "imu"})"));
  const auto both = sorted({first->host(), second->host()});

  auto found = run([] { return broadcast_func(); });
  ASSERT_EQ(found, both);
  ASSERT_EQ(arrival_.size(), 2u);
  EXPECT_EQ(stdout_, "\n\n\n\nfound servers\n['" + arrival_[0] + "', '" + arrival_[1] + "']\nlookup Finished! \n\n");
  // One run records exactly one 2000 ms pause.
  EXPECT_EQ(g_pauses, std::vector<std::chrono::milliseconds>{2000ms});
  const auto heard = first->requests();
  EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const DeviceRequest& request) {
    return request.broadcast && request.port == 2334 && request.bytes == "Is any tarvic smart server here?";
  }));
  const auto info = log_.at("INFO");
  EXPECT_NE(std::find(info.begin(), info.end(), "Received from ('" + first->host() + "', 2334):{\"type\": \"mvj\"}"),
            info.end());

  // The filter compares the answer's type: "mvj" keeps only first, and 1 matches none, giving
  // nullopt and an ERROR log line.
  EXPECT_EQ(run([] { return broadcast_func_with_filter(Json("mvj")); }), std::vector<std::string>{first->host()});
  EXPECT_EQ(run([] { return broadcast_func_with_filter(Json(1)); }), std::nullopt);
  EXPECT_EQ(log_.at("ERROR"), std::vector<std::string>{"Do not have any server! [Timeout] \n"});
}

// Mend: an answer that cannot be read is skipped with a warning; the addresses found are kept.
TEST_F(MvjBroadcastTest, BadAnswersAreSkippedAndAddressesKept) {
  auto junk = zq_mvj_test::make_encoder();
  auto good = zq_mvj_test::make_encoder();
  junk->answer_broadcasts(2334, answer(testing_support::bytes_of({0xFF, 0xFE})));
  good->answer_broadcasts(2334, answer(R"({"type": "mvj"})"));
  EXPECT_EQ(run([] { return broadcast_func_with_filter(Json("mvj")); }), std::vector<std::string>{good->host()});
  EXPECT_EQ(log_.warnings(), std::vector<std::string>{"MVJ broadcast answer from ('" + junk->host() +
                                                      "', 2334) skipped: 'utf-8' codec can't decode byte 0xff in "
                                                      "position 0: invalid start byte"});
}

// Mend: an encoder (or anyone on its port) that never stops answering cannot hold the caller:
// the run ends at the listening limit.
TEST_F(MvjBroadcastTest, EndlessAnswersStopAtTheListeningLimit) {
  // Listening is limited to 0.3 s through the configuration, and logging is raised to DEBUG.
  gl_config_replace(TarvicConfig::from_document(Json{{"zq_mvj", {{"broadcast_listen_limit", 0.3}}}}));
  Logger::instance().set_level(LoggerLevel::DEBUG);
  auto chatty = zq_mvj_test::make_encoder();
  chatty->answer_broadcasts(2334, answer(R"({"type": "mvj"})"));
  // Once the query arrives, sends up to 4000 answers 1 ms apart to the endpoint that asked, until
  // stopped.
  std::jthread flood([&](std::stop_token token) {
    if (!chatty->wait_for_requests(1, 2000ms)) return;
    const net::Endpoint to = chatty->requests().front().from;
    for (int k = 0; k < 4000 && !token.stop_requested(); ++k) {
      chatty->send(2334, to, R"({"type": "mvj"})");
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto begin = std::chrono::steady_clock::now();
  auto found = run([] { return broadcast_func(); });
  const auto took = std::chrono::steady_clock::now() - begin;
  flood.request_stop();
  // The empty configuration is put back so later tests get the defaults.
  gl_config_replace(TarvicConfig::from_document(Json::object()));
  ASSERT_TRUE(found);
  // Each answer adds an entry, so one flooding host yields many entries.
  EXPECT_GT(found->size(), 10u);
  EXPECT_GE(took, 280ms);
  EXPECT_LT(took, 1000ms);  // without the limit the run lasts as long as the flood (4 s or more)
}

}  // namespace
}  // namespace tarvic_core::zq_mvj
