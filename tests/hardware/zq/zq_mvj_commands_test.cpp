/*
 * Checks the MVJ encoder commands against a scripted UDP device with a control port, a
 * communication port and a fast byte port. The fixture creates the device and builds a socket set
 * whose timeout is the shared exchange timeout multiplied by the test time scale. It registers the
 * device's host with that set and makes both JSON ports answer every request with status OK, so
 * tests script replies only where the content matters. log_ collects the warnings each test
 * compares. A final test runs a helper program in an empty working directory to check that the
 * drivers read an encoder and a board without any configuration file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/child_process.hpp"
#include "support/temp_working_directory.hpp"
#include "support/time_scale.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_byte.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_v1.hpp"
#include "zq_mvj_test_support.hpp"

namespace tarvic_core::zq_mvj {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using zq_mvj_test::kComm;
using zq_mvj_test::kCtrl;
using zq_mvj_test::kFast;
using zq_mvj_test::ThreadLog;

// Answers every request with status OK followed by members, which must start with ", " when not
// empty.
testing_support::DeviceResponder ok_with(std::string members) {
  return [members](const DeviceRequest&) {
    return std::vector<DeviceAction>{{.bytes = R"({"status": "OK")" + members + "}"}};
  };
}

class MvjCommandTest : public ::testing::Test {
 protected:
  // No reply here comes late on purpose: the wait may grow with an instrumented build.
  MvjCommandTest()
      : encoder_(zq_mvj_test::make_encoder()),
        set_(zq_mvj_test::make_set(zq_mvj_test::kExchangeTimeout * testing_support::time_scale())) {
    // The MVJ record is kept so tests can switch its comm_enable off.
    record_ = zq_mvj_test::register_encoder(ip(), set_);
    encoder_->respond(kCtrl, ok_with(""));
    encoder_->respond(kComm, ok_with(""));
  }
  const std::string& ip() const { return encoder_->host(); }
  // Waits up to 500 ms for a request to arrive, then returns the newest one on port, or empty if
  // there is none.
  std::string last_on(int port) {
    EXPECT_TRUE(encoder_->wait_for_requests(1, 500ms));
    auto texts = encoder_->requests_on(port);
    return texts.empty() ? std::string() : texts.back();
  }

  std::unique_ptr<testing_support::ScriptedUdpDevice> encoder_;
  std::shared_ptr<MVJSocket> set_;
  std::shared_ptr<MVJ> record_;
  ThreadLog log_;
};

// Every command's exact request, on its port.
TEST_F(MvjCommandTest, RequestsAreExact) {
  using Command = std::function<void()>;
  const std::string ip = this->ip();
  struct Case {
    Command call;
    int port;
    std::string sent;
  };
  // set_config sends only home_offset out of a mapping and drops "x". set_comm_root sends none of
  // its mapping. The OTA requests set reply_enable false. get_config carries an empty property,
  // while get_comm_config carries none.
  const std::vector<Case> cases = {
      {[&] { watchdog(ip); }, kCtrl, R"({"method": "GET", "reqTarget": "/", "reply_enable": true})"},
      {[&] { set_root(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/", "reply_enable": true})"},
      {[&] { get_config(ip); }, kCtrl, R"({"method": "GET", "reqTarget": "/config", "property": "", "reply_enable": true})"},
      {[&] { set_config(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/config", "reply_enable": true})"},
      {[&] { set_config(ip, Json{{"x", 1}, {"home_offset", 2.5}}); }, kCtrl,
       R"({"method": "SET", "reqTarget": "/config", "home_offset": 2.5, "reply_enable": true})"},
      {[&] { save_config(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/config", "property": "save", "reply_enable": true})"},
      {[&] { reboot(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/reboot", "reply_enable": true})"},
      {[&] { set_home_offset(ip, 10); }, kCtrl, R"({"method": "SET", "reqTarget": "/home_offset", "home_offset": 10, "reply_enable": true})"},
      {[&] { set_home_position(ip); }, kCtrl, R"({"method": "SET", "reqTarget": "/home_position", "reply_enable": true})"},
      {[&] { get_comm_root(ip); }, kComm, R"({"method": "GET", "reqTarget": "/", "reply_enable": true})"},
      {[&] { set_comm_root(ip, Json{{"a", 1}}); }, kComm, R"({"method": "SET", "reqTarget": "/", "reply_enable": true})"},
      {[&] { get_comm_config(ip); }, kComm, R"({"method": "GET", "reqTarget": "/config", "reply_enable": true})"},
      {[&] { save_comm_config(ip); }, kComm, R"({"method": "SET", "reqTarget": "/config", "property": "save", "reply_enable": true})"},
      {[&] { reboot_comm(ip); }, kComm, R"({"method": "SET", "reqTarget": "/reboot", "reply_enable": true})"},
      {[&] { ota(ip); }, kComm, R"({"method": "SET", "reqTarget": "/ota", "reply_enable": false})"},
      {[&] { ota_test(ip); }, kComm, R"({"method": "SET", "reqTarget": "/ota_test", "reply_enable": false})"},
      {[&] { ota_devel(ip); }, kComm, R"({"method": "SET", "reqTarget": "/ota_devel", "reply_enable": false})"},
      {[&] { ota_cloud(ip); }, kComm, R"({"method": "SET", "reqTarget": "/ota_cloud", "reply_enable": false})"},
      {[&] { ota_custom(ip, "1.2.3"); }, kComm,
       R"({"method": "SET", "reqTarget": "/ota_custom", "property": "1.2.3", "reply_enable": false})"},
  };
  // Clearing before each call makes last_on see only that call's request.
  for (const auto& c : cases) {
    encoder_->clear_requests();
    c.call();
    EXPECT_EQ(last_on(c.port), c.sent);
  }
  // Each case cleared the log, so only ota_custom's request is left on the communication port.
  EXPECT_EQ(encoder_->requests_on(kComm).size(), 1u);
  // These byte lengths pin the exact spacing of a plain GET and of an OTA request.
  EXPECT_EQ(std::string(R"({"method": "GET", "reqTarget": "/", "reply_enable": true})").size(), 57u);
  EXPECT_EQ(std::string(R"({"method": "SET", "reqTarget": "/ota", "reply_enable": false})").size(), 61u);
}

TEST_F(MvjCommandTest, SetCommConfigSendsTheNineSettingsInOrderWithNulls) {
  // All nine settings are sent in a fixed order, missing ones as null, with property "" and the
  // unknown "extra" dropped.
  ASSERT_TRUE(set_comm_config(ip(), Json{{"subnet_mask", "255.255.255.0"}, {"extra", 1}, {"static_IP", "10.0.0.9"}}));
  EXPECT_EQ(last_on(kComm),
            R"({"method": "SET", "reqTarget": "/config", "property": "", "name": null, "DHCP_enable": null, "SSID": null, )"
            R"("password": null, "static_IP": "10.0.0.9", "gateway": null, "subnet_mask": "255.255.255.0", "dns_1": null, )"
            R"("dns_2": null, "reply_enable": true})");
}

TEST_F(MvjCommandTest, GetMeasuredGivesAngleRadianAndTimeout) {
  // Three requests in turn: a full answer, an answer with only angle, and silence.
  encoder_->script(kCtrl, {{{.bytes = R"({"status": "OK", "angle": 12.5, "radian": 0.218})"}},
                           {{.bytes = R"({"status": "OK", "angle": 3})"}},
                           {}});
  MeasuredAngle full = get_measured(ip());
  EXPECT_EQ(full.angle, Json(12.5));
  EXPECT_EQ(full.radian, Json(0.218));
  EXPECT_FALSE(full.timeout);
  MeasuredAngle partial = get_measured(ip());
  EXPECT_EQ(partial.angle, Json(3));
  EXPECT_EQ(partial.radian, std::nullopt);
  EXPECT_FALSE(partial.timeout);
  MeasuredAngle silent = get_measured(ip());
  EXPECT_EQ(silent.angle, std::nullopt);
  EXPECT_TRUE(silent.timeout);
  // The timeout warning starts with the host and quotes the request with single quotes and True.
  EXPECT_EQ(log_.warnings(),
            std::vector<std::string>{ip() + " zq_mvj timeout{'method': 'GET', 'reqTarget': '/measured', 'reply_enable': True}"});
  // The /measured request is 65 bytes long.
  EXPECT_EQ(encoder_->requests_on(kCtrl).front().size(), 65u);

  // get_home_offset reads home_offset from the control port in the same way.
  encoder_->script(kCtrl, {{{.bytes = R"({"status": "OK", "home_offset": 4})"}}});
  HomeOffset offset = get_home_offset(ip());
  EXPECT_EQ(offset.home_offset, Json(4));
  EXPECT_FALSE(offset.timeout);
}

// Mend: bad input is a logged failure before anything is sent.
TEST_F(MvjCommandTest, BadArgumentsSendNothing) {
  // A configuration without home_offset, or settings that are not a mapping, return nullopt.
  EXPECT_EQ(set_config(ip(), Json{{"offset", 1}}), std::nullopt);
  EXPECT_EQ(set_comm_config(ip(), Json::array()), std::nullopt);
  // The pause gives a wrongly sent datagram time to arrive before the check.
  std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(encoder_->requests().empty());
  EXPECT_EQ(log_.warnings(), (std::vector<std::string>{ip() + " zq_mvj except set_config needs 'home_offset'",
                                                       ip() + " zq_mvj except set_comm_config needs a mapping of settings"}));
}

TEST_F(MvjCommandTest, FrontModuleRegistersEnablesAndChecks) {
  const std::string ip = this->ip();
  // init registers the host with the process-wide set and leaves comm_enable off.
  EXPECT_EQ(init(ip), FunctionResult::SUCCESS);
  EXPECT_EQ(gl_mvj_socket_group().find(ip), gl_mvj_socket());
  EXPECT_FALSE(gl_mvj_group().find(ip)->comm_enable);
  // Registered but not enabled: FAIL with no datagram.
  EXPECT_EQ(check(ip), FunctionResult::FAIL);
  // While disabled, get_measured reports a timeout, and none of these calls reaches the device.
  EXPECT_EQ(get_measured(ip).timeout, true);
  EXPECT_EQ(comm(ip, false), FunctionResult::SUCCESS);
  EXPECT_FALSE(gl_mvj_group().find(ip)->comm_enable);
  std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(encoder_->requests().empty());

  // Back on the short-time-out set for the exchanges.
  EXPECT_EQ(comm(ip), FunctionResult::SUCCESS);
  EXPECT_TRUE(gl_mvj_group().find(ip)->comm_enable);
  // The host is bound again to the test's short-timeout set, replacing the process-wide one that
  // init chose.
  gl_mvj_socket_group().add_socket(ip, set_);
  EXPECT_EQ(check(ip), FunctionResult::SUCCESS);
  // This script overrides the standing OK responder for one request, so the check gets silence.
  encoder_->script(kCtrl, {{}});
  EXPECT_EQ(check(ip), FunctionResult::FAIL);
  EXPECT_EQ(encoder_->requests_on(kCtrl).size(), 2u);  // one attempt each, no retry

  // Mend: an address that init never registered is a logged FAIL, not an error.
  EXPECT_EQ(comm("127.0.0.253"), FunctionResult::FAIL);
  EXPECT_EQ(check("127.0.0.253"), FunctionResult::FAIL);
}

// ---- byte transport -----------------------------------------------------------------------

TEST_F(MvjCommandTest, ByteExchangeTakesOnlyTheEncodersReply) {
  const std::string stranger = testing_support::free_loopback_host();
  // First exchange: a stranger sends 0x01, then the encoder answers 2 ms later. Second exchange:
  // silence.
  encoder_->script(kFast, {{{.bytes = testing_support::bytes_of({0x01}), .from_host = stranger},
                            {.bytes = testing_support::bytes_of({0x0C, 0x00, 0x80}), .delay = 2ms}},
                           {}});
  const Bytes request = {0x0C, 0x01};
  auto reply = fast_protocol_send_recv(ip(), kFast, request);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Bytes{0x0C, 0x00, 0x80}));
  EXPECT_EQ(encoder_->requests_on(kFast).back(), testing_support::bytes_of({0x0C, 0x01}));
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, request), std::nullopt);
  // The stranger's datagram is logged with its sender and bytes; the timeout is logged with the
  // request bytes.
  EXPECT_EQ(log_.warnings(), (std::vector<std::string>{"zq_mvj receive wrong IP address ('" + stranger + "', 2335, b'\\x01')",
                                                       ip() + " zq_mvj timeout. b'\\x0c\\x01'"}));
  record_->comm_enable = false;
  // With comm_enable off, the call returns the given comm_disable_response.
  EXPECT_EQ(fast_protocol_send_recv(ip(), kFast, request, {.comm_disable_response = Bytes{9}}), Bytes{9});
}

TEST_F(MvjCommandTest, ByteGroupFilesRepliesBySenderWithDisabledLast) {
  auto second = zq_mvj_test::make_encoder();
  auto disabled = zq_mvj_test::make_encoder();
  zq_mvj_test::register_encoder(second->host(), set_);
  zq_mvj_test::register_encoder(disabled->host(), set_, false);
  // encoder_ answers 5 ms late and second answers at once, so their replies arrive in the reverse
  // of the listed order.
  encoder_->respond(kFast, [](const DeviceRequest&) { return std::vector<DeviceAction>{{.bytes = "A", .delay = 5ms}}; });
  second->respond(kFast, [](const DeviceRequest&) { return std::vector<DeviceAction>{{.bytes = "B"}}; });
  // The disabled host sits in the middle of the list.
  const std::vector<std::string> ips = {ip(), disabled->host(), second->host()};
  const std::vector<Bytes> requests(3, Bytes{0x01});
  auto result = fast_protocol_group_send_recv(ips, kFast, requests, {.comm_disable_response = Bytes{0xEE}});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 3u);
  // Enabled hosts are returned in listed order, not arrival order, and the disabled host moves to
  // the end with 0xEE as its answer.
  EXPECT_EQ((*result)[0], (std::pair<std::string, std::optional<Bytes>>{ip(), Bytes{'A'}}));
  EXPECT_EQ((*result)[1], (std::pair<std::string, std::optional<Bytes>>{second->host(), Bytes{'B'}}));
  EXPECT_EQ((*result)[2], (std::pair<std::string, std::optional<Bytes>>{disabled->host(), Bytes{0xEE}}));
  // The disabled encoder is never sent a request.
  EXPECT_TRUE(disabled->requests().empty());
}

// A program of its own, with no configuration file in its working directory and none
// installed: the drivers take their defaults instead of ending the program at the first read.
TEST(MvjWithoutConfigurationTest, AProgramWithoutAConfigurationReadsAnEncoderAndABoard) {
  auto encoder = zq_mvj_test::make_encoder();
  encoder->respond(kCtrl, ok_with(R"(, "angle": 12.5, "radian": 0.218)"));
  // The board is a scripted device on port 11111 that answers every request with adc_value 512.
  testing_support::ScriptedUdpDevice board("", {11111});
  board.respond(11111, [](const DeviceRequest&) {
    return std::vector<DeviceAction>{{.bytes = R"({"adc_value": 512})"}};
  });
  testing_support::TempWorkingDirectory empty_directory;
  // The helper receives the encoder's host and the board's host as arguments.
  testing_support::ChildProcess program(
      {std::string(TARVIC_TEST_BINARY_DIR) + "/tests/zq_mvj_unconfigured_helper", encoder->host(), board.host()});
  std::vector<std::string> results;
  // Lines are read until none comes within 5 s; only result lines are kept.
  while (auto line = program.read_line(5s)) {
    if (line->starts_with("encoder ") || line->starts_with("board ")) results.push_back(*line);
  }
  // The helper must exit with status 0 within 2 s.
  EXPECT_EQ(program.wait(2s), 0);
  EXPECT_EQ(results, (std::vector<std::string>{"encoder 0 12.5", "board 0 512"}));
  EXPECT_EQ(encoder->requests_on(kCtrl).size(), 2u);  // the check and the reading
}

}  // namespace
}  // namespace tarvic_core::zq_mvj
