/*
 * Tests the two Ethernet sensor reads against a scripted UDP board. Each test scripts the board's
 * reply on BOARD_PORT and calls ethernet_wsu_get_key_state or ethernet_asu_get_adc_value with the
 * board's host. It then checks the request text the board saw, the returned SensorValue and the
 * lines captured in the thread log. The fixture shortens the reply wait through set_timeout and
 * puts the earlier wait back when it is destroyed. The last test sets that wait to zero so the
 * configured timeout decides instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/scripted_udp_device.hpp"
#include "support/time_scale.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq/zq_sensor_ethernet.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core::zq_sensor_ethernet {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::scaled;
using testing_support::ScriptedUdpDevice;

class SensorEthernetTest : public ::testing::Test {
 protected:
  // set_timeout returns the wait it replaces; keeping it in previous_ lets the destructor hand it
  // back, so other tests are unaffected by the 60 ms used here.
  SensorEthernetTest() : board_("", {BOARD_PORT}) { previous_ = set_timeout(scaled(60ms)); }
  ~SensorEthernetTest() override { set_timeout(previous_); }
  const std::string& ip() const { return board_.host(); }
  // Scripts a single datagram carrying body as the board's answer to the next request on
  // BOARD_PORT.
  void reply(std::string body) { board_.script(BOARD_PORT, {{{.bytes = std::move(body)}}}); }

  ScriptedUdpDevice board_;
  std::chrono::milliseconds previous_{};
  // Collects the log lines written during the test, read back by level with at() and in order with
  // entries().
  zq_mvk_test::ThreadLog log_;
};

TEST_F(SensorEthernetTest, RequestsAreTheTwoFixedTexts) {
  reply(R"({"key_state": [1, 0, 0, 1]})");
  SensorValue keys = ethernet_wsu_get_key_state(ip());
  reply(R"({"adc_value": 512})");
  SensorValue adc = ethernet_asu_get_adc_value(ip());
  const auto sent = board_.requests_on(BOARD_PORT);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], R"({"ethernet_wsu": {"key_state": ""}})");
  EXPECT_EQ(sent[1], R"({"ethernet_asu": {"adc_value": ""}})");
  // Both requests are 35 bytes because "ethernet_wsu" and "ethernet_asu" are both 12 characters
  // and "key_state" and "adc_value" are both 9.
  EXPECT_EQ(sent[0].size(), 35u);
  EXPECT_EQ(sent[1].size(), 35u);
  EXPECT_EQ(keys.result, FunctionResult::SUCCESS);
  EXPECT_EQ(keys.value, Json::parse("[1, 0, 0, 1]"));
  EXPECT_EQ(adc.value, Json(512));
  // Each exchange gives two INFO lines in order: the JSON sent, then the reply text prefixed by
  // its sender as ('host', 11111).
  EXPECT_EQ(log_.at("INFO"), (std::vector<std::string>{
                                 R"(ZQ Ethernet send JSON: {"ethernet_wsu": {"key_state": ""}})",
                                 "ZQ Ethernet received from ('" + ip() + "', 11111):" + R"({"key_state": [1, 0, 0, 1]})",
                                 R"(ZQ Ethernet send JSON: {"ethernet_asu": {"adc_value": ""}})",
                                 "ZQ Ethernet received from ('" + ip() + "', 11111):" + R"({"adc_value": 512})"}));
}

// Every reply and what it gives; unreadable replies are FAIL with a warning naming the board.
TEST_F(SensorEthernetTest, RepliesAndTheirResults) {
  // An empty reply list means the board stays silent; an empty last_line skips the log check for
  // that case.
  struct Case {
    std::vector<DeviceAction> reply;
    FunctionResult result;
    std::optional<Json> value;
    std::string last_line;
  };
  // A present key with any non-null value succeeds, even false or an empty array; a missing key,
  // null, silence, non-JSON text, a non-object or undecodable bytes all give FAIL.
  const std::vector<Case> cases = {
      {{{.bytes = R"({"key_state": false})"}}, FunctionResult::SUCCESS, Json(false), ""},
      {{{.bytes = R"({"key_state": []})"}}, FunctionResult::SUCCESS, Json::array(), ""},
      {{{.bytes = R"({})"}}, FunctionResult::FAIL, std::nullopt, "ZQ Ethernet receive data error !"},
      {{{.bytes = R"({"key_state": null})"}}, FunctionResult::FAIL, std::nullopt, "ZQ Ethernet receive data error !"},
      {{}, FunctionResult::FAIL, std::nullopt, "ZQ Ethernet didn't receive anymore data! [Timeout]"},
      {{{.bytes = "oops"}}, FunctionResult::FAIL, std::nullopt, "ZQ Ethernet " + ip() + " except reply is not JSON text"},
      {{{.bytes = "[1]"}}, FunctionResult::FAIL, std::nullopt, "ZQ Ethernet " + ip() + " except reply is not a JSON object"},
      {{{.bytes = testing_support::bytes_of({0xFF})}}, FunctionResult::FAIL, std::nullopt,
       "ZQ Ethernet " + ip() + " except 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"},
  };
  for (const auto& c : cases) {
    // Cleared per case so that the back() check below sees only the line this case produced.
    log_.clear();
    board_.script(BOARD_PORT, {c.reply});
    SensorValue got = ethernet_wsu_get_key_state(ip());
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.value, c.value);
    if (!c.last_line.empty()) EXPECT_EQ(log_.entries().back().message, c.last_line);
  }
}

// Mend: a late reply and a stranger's datagram are not taken as the reply.
TEST_F(SensorEthernetTest, OnlyTheAskedBoardAnswers) {
  // The reply is delayed 100 ms against a 60 ms wait, so this first read times out and fails.
  board_.script(BOARD_PORT, {{{.bytes = R"({"adc_value": 1})", .delay = scaled(100ms)}}});
  EXPECT_EQ(ethernet_asu_get_adc_value(ip()).result, FunctionResult::FAIL);
  // Waits until the late datagram has arrived, so the next read would find it queued and must not
  // return its value 1.
  std::this_thread::sleep_for(scaled(60ms));
  const std::string stranger = testing_support::free_loopback_host();
  // The first datagram comes from another loopback host and is dropped with one warning; only the
  // board's own reply, value 3, is taken.
  board_.script(BOARD_PORT, {{{.bytes = R"({"adc_value": 2})", .from_host = stranger},
                              {.bytes = R"({"adc_value": 3})", .delay = 3ms}}});
  EXPECT_EQ(ethernet_asu_get_adc_value(ip()).value, Json(3));
  EXPECT_EQ(log_.warnings(), std::vector<std::string>{"ZQ Ethernet " + ip() + " dropped a datagram from ('" + stranger +
                                                      "', 11111)"});
}

// Mend: the wait for a silent board is bounded by the setting, 1.0 s when it is absent.
TEST_F(SensorEthernetTest, SilentBoardWaitIsTheSetting) {
  // A zero override leaves the wait to the configuration: 0.08 s must take 75 to 500 ms, and with
  // no setting the 1.0 s default must take 990 to 1500 ms.
  set_timeout(0ms);
  struct Case {
    Json config;
    std::chrono::milliseconds low, high;
  };
  const std::vector<Case> cases = {
      {Json{{"zq_sensor_ethernet", {{"timeout", 0.08}}}}, 75ms, 500ms},
      {Json::object(), 990ms, 1500ms},
  };
  for (const auto& c : cases) {
    gl_config_replace(TarvicConfig::from_document(c.config));
    // An empty action list makes the board silent, so the read waits for its full timeout.
    board_.script(BOARD_PORT, {{}});
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(ethernet_asu_get_adc_value(ip()).result, FunctionResult::FAIL);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, c.low);
    EXPECT_LT(took, c.high);
  }
  // Restores an empty configuration so later tests do not inherit the 0.08 s setting.
  gl_config_replace(TarvicConfig::from_document(Json::object()));
}

}  // namespace
}  // namespace tarvic_core::zq_sensor_ethernet
