#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_broadcast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_mvk {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::FakeSmartActuator;
using zq_mvk_test::ThreadLog;

// Pauses requested by the code under test, in order; the fixture constructor clears them.
std::vector<std::chrono::milliseconds> g_pauses;
void record_pause(std::chrono::milliseconds pause) { g_pauses.push_back(pause); }

// Makes a responder that sends back `bytes` only for the exact broadcast query and ignores every
// other request.
testing_support::DeviceResponder answer(std::string bytes) {
  return [bytes](const DeviceRequest& request) {
    if (request.bytes != BROADCAST_QUERY) return std::vector<DeviceAction>{};
    return std::vector<DeviceAction>{{.bytes = bytes}};
  };
}

class MvkBroadcastTest : public ::testing::Test {
 protected:
  MvkBroadcastTest() {
    install(Json::object());
    // The shared socket object gets the loopback broadcast address as well as the configuration.
    gl_mvk_socket()->broadcast_network = "127.255.255.255";
    g_pauses.clear();
    // set_broadcast_pause returns the pause it replaces, which the destructor puts back.
    previous_pause_ = set_broadcast_pause(&record_pause);
  }
  ~MvkBroadcastTest() override {
    set_broadcast_pause(previous_pause_);
    // An empty configuration is restored so later tests do not inherit this suite's settings.
    gl_config_replace(TarvicConfig::from_document(Json::object()));
  }
  // Every configuration installed here keeps the loopback broadcast address, whatever other zq_mvk
  // keys it carries.
  static void install(Json zq_mvk) {
    zq_mvk["broadcast_network"] = "127.255.255.255";
    gl_config_replace(TarvicConfig::from_document(Json{{"zq_mvk", zq_mvk}}));
    Logger::instance().set_level(LoggerLevel::DEBUG);  // a new configuration sets its own level
  }
  // Runs `discovery` with standard output captured.
  template <class Discovery>
  std::optional<std::vector<std::string>> run(Discovery discovery) {
    ::testing::internal::CaptureStdout();
    auto found = discovery();
    stdout_ = ::testing::internal::GetCapturedStdout();
    return found;
  }
  // Addresses come back in arrival order, so lists are sorted before comparing.
  static std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
  }

  ThreadLog log_;
  BroadcastPause previous_pause_ = nullptr;
  std::string stdout_;
};

TEST_F(MvkBroadcastTest, FindsTwoActuatorsWithAndWithoutAFilter) {
  FakeSmartActuator first, second;
  first.device().answer_broadcasts(2334, answer(R"({"type": "mvk"})"));
  second.device().answer_broadcasts(2334, answer(R"({"type": 1})"));
  const auto both = sorted({first.host(), second.host()});

  auto found = run([] { return broadcast_func(); });
  ASSERT_TRUE(found);
  ASSERT_EQ(sorted(*found), both);
  // The expected list is built from found itself, so its order matches whatever order the answers
  // arrived in.
  EXPECT_EQ(stdout_, "\n\n\n\nfound servers\n['" + (*found)[0] + "', '" + (*found)[1] + "']\nlookup Finished! \n\n");
  // One 2000 ms pause follows a successful run.
  EXPECT_EQ(g_pauses, std::vector<std::chrono::milliseconds>{2000ms});
  EXPECT_EQ(first.device().requests().back().bytes, "Is any tarvic smart server here?");
  const auto debug = log_.at("DEBUG");
  EXPECT_NE(std::find(debug.begin(), debug.end(), "MVK start listening for broadcast..."), debug.end());
  EXPECT_NE(std::find_if(debug.begin(), debug.end(),
                         [&](const std::string& line) {
                           return line.starts_with("Received from ('" + first.host() + "', 2334):") &&
                                  line.ends_with(R"(:{"type": "mvk"})");
                         }),
            debug.end());

  struct Case {
    std::optional<Json> filter;
    std::optional<std::vector<std::string>> found;
  };
  // The filter is compared with each answer's type as a JSON value: 1 and 1.0 both match the
  // numeric type, while the string "1" matches neither answer and gives nullopt.
  const std::vector<Case> cases = {
      {std::nullopt, both},
      {Json("mvk"), std::vector<std::string>{first.host()}},
      {Json(1), std::vector<std::string>{second.host()}},
      {Json(1.0), std::vector<std::string>{second.host()}},
      {Json("1"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto filtered = run([&] { return broadcast_func_with_filter(c.filter); });
    if (filtered) filtered = sorted(*filtered);
    EXPECT_EQ(filtered, c.found) << (c.filter ? json_dumps(*c.filter) : "no filter");
  }
  // Of the six runs, only the one filtered by "1" found nothing, so exactly one timeout error is
  // logged.
  EXPECT_EQ(log_.at("ERROR"), std::vector<std::string>{"Do not have any server! [Timeout] \n"});
}

TEST_F(MvkBroadcastTest, NobodyAnswersGivesFalseWithoutAPause) {
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(run([] { return broadcast_func(); }), std::nullopt);
  // With no fake listening, the run ends in well under half a second, prints two newlines only and
  // asks for no pause.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms);
  EXPECT_EQ(stdout_, "\n\n");
  EXPECT_TRUE(g_pauses.empty());
  EXPECT_EQ(log_.at("ERROR"), std::vector<std::string>{"Do not have any server! [Timeout] \n"});
}

// Mend: an answer that cannot be read is dropped with a warning; listening goes on and keeps
// what it found.
TEST_F(MvkBroadcastTest, JunkAnswersAreDroppedAndListeningGoesOn) {
  FakeSmartActuator junk, good;
  std::atomic<bool> not_utf8 = true;
  junk.device().answer_broadcasts(2334, [&](const DeviceRequest&) {
    // First two bytes that are not UTF-8, later a JSON array: valid text, but not an object.
    return std::vector<DeviceAction>{{.bytes = not_utf8 ? testing_support::bytes_of({0xFF, 0xFE}) : "[1, 2]"}};
  });
  good.device().answer_broadcasts(2334, answer(R"({"type": "mvk"})"));
  EXPECT_EQ(run([] { return broadcast_func(); }), std::vector<std::string>{good.host()});
  // The undecodable answer is reported with its sender and the utf8_error text, and the good
  // actuator is still returned.
  EXPECT_EQ(log_.warnings(),
            std::vector<std::string>{"MVK broadcast answer from ('" + junk.host() +
                                     "', 2334) dropped: 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"});

  log_.clear();
  not_utf8 = false;
  // A filter needs the answer parsed, so the array is dropped as not a JSON object.
  EXPECT_EQ(run([] { return broadcast_func_with_filter(Json("mvk")); }), std::vector<std::string>{good.host()});
  EXPECT_EQ(log_.warnings(), std::vector<std::string>{"MVK broadcast answer from ('" + junk.host() +
                                                      "', 2334) dropped: not a JSON object"});
  // Without a filter the answer is not parsed, so it counts.
  auto found = run([] { return broadcast_func(); });
  ASSERT_TRUE(found);
  EXPECT_EQ(sorted(*found), sorted({junk.host(), good.host()}));
}

// Mend: a run ends at the listening limit however long answers keep coming.
TEST_F(MvkBroadcastTest, EndlessAnswersStopAtTheListeningLimit) {
  // Limits listening to 0.3 s; the 280 ms to 1000 ms window below brackets that limit.
  install(Json{{"broadcast_listen_limit", 0.3}});
  FakeSmartActuator chatty;
  chatty.device().answer_broadcasts(2334, answer(R"({"type": "mvk"})"));
  // Waits for the query to learn where it came from, then sends up to 2000 bursts of 20 answers
  // there until told to stop.
  std::jthread flood([&](std::stop_token token) {
    if (!chatty.device().wait_for_requests(1, 2000ms)) return;
    const net::Endpoint to = chatty.device().requests().front().from;
    // Bursts keep answers queued even when a loaded machine holds this thread back for
    // longer than the socket's time-out, so only the listening limit can end the run.
    for (int k = 0; k < 2000 && !token.stop_requested(); ++k) {
      for (int burst = 0; burst < 20; ++burst) chatty.device().send(2334, to, R"({"type": "mvk"})");
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto begin = std::chrono::steady_clock::now();
  auto found = run([] { return broadcast_func(); });
  const auto took = std::chrono::steady_clock::now() - begin;
  // Stopping the flood before the asserts lets the jthread join promptly when it goes out of
  // scope.
  flood.request_stop();
  ASSERT_TRUE(found);
  // More than ten entries from one fake means repeated answers from the same host are each listed.
  EXPECT_GT(found->size(), 10u);
  EXPECT_GE(took, 280ms);
  EXPECT_LT(took, 1000ms);
}

TEST_F(MvkBroadcastTest, TheRealPauseFollowsASuccessfulRun) {
  // nullptr restores the real sleep, and the destructor still puts back the previous pause.
  set_broadcast_pause(nullptr);  // back to the real sleep
  FakeSmartActuator actuator;
  actuator.device().answer_broadcasts(2334, answer(R"({"type": "mvk"})"));
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(run([] { return broadcast_func(); }), std::vector<std::string>{actuator.host()});
  // Discovery on loopback is quick, so the 2000 ms shows the real pause was slept.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 2000ms);
}

}  // namespace
}  // namespace tarvic_core::zq_mvk
