/*
 * Checks the type-A IO board driver against a scripted UDP device on the board's port, comparing
 * the exact JSON request each call sends and how the scripted reply, silence or stray datagrams
 * turn into results and printed text. The fixture swaps the module-wide exchange timeout for a
 * short scaled one when each test starts and puts the old value back in its destructor, so calls
 * that time out return quickly. Each test scripts the next answer with reply() or silent() before
 * the call, then reads last_request() and, through printing(), the captured standard output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/scripted_udp_device.hpp"
#include "support/time_scale.hpp"
#include "tarvic_core/hardware/zq/zq_ioboard_typea.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_exchange.hpp"

namespace tarvic_core::zq_ioboard_typea {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::scaled;
using testing_support::ScriptedUdpDevice;

class IoBoardTest : public ::testing::Test {
 protected:
  // The board is created with an empty host and the one port PORT_io. set_timeout hands back the
  // timeout it replaces; that value is kept so the destructor can restore it for later tests.
  IoBoardTest() : board_("", {PORT_io}) { previous_ = set_timeout(scaled(60ms)); }
  ~IoBoardTest() override { set_timeout(previous_); }
  // The scripted device's host is the address every driver call is given.
  const std::string& ip() const { return board_.host(); }
  // The driver prints senders in this form, and the scripted board replies from port 2335.
  std::string address() const { return "('" + ip() + "', 2335)"; }
  // script takes one action list per expected request; here one request is answered with exactly
  // body.
  void reply(std::string body) { board_.script(PORT_io, {{{.bytes = std::move(body)}}}); }
  // An empty action list means the next request gets no answer at all.
  void silent() { board_.script(PORT_io, {{}}); }
  // Gives an empty string when nothing arrived, so the comparison fails instead of reading an
  // empty vector.
  std::string last_request() {
    auto texts = board_.requests_on(PORT_io);
    return texts.empty() ? std::string() : texts.back();
  }
  // Runs `call` with standard output captured into printed_.
  template <class Call>
  auto printing(Call call) {
    ::testing::internal::CaptureStdout();
    // The call must return a value; void calls are wrapped to return 0, as in the clamping test.
    auto result = call();
    printed_ = ::testing::internal::GetCapturedStdout();
    return result;
  }

  ScriptedUdpDevice board_;
  std::chrono::milliseconds previous_{};
  // Holds only the output of the latest printing() call.
  std::string printed_;
};

TEST_F(IoBoardTest, GetInfoReadsTheSevenValuesWithDefaultsAndPrintsNothing) {
  // The reply has no emergency_state, robot_charging_level or robot_charging_state and spells the
  // percent member its own way, so those fields take their defaults: false, 0, 3 and 1.
  reply(R"({"status": "OK", "system_state": false, "voltage_value": 48.5, "voltage_value_percent": 80})");
  InfoResult info = printing([&] { return getInfo(ip()); });
  EXPECT_EQ(last_request(), R"({"method": "READ", "cmdTarget": "READ_INFO"})");
  // The 44-byte length pins the exact spacing, with no trailing newline.
  EXPECT_EQ(last_request().size(), 44u);
  ASSERT_EQ(info.result, FunctionResult::SUCCESS);
  ASSERT_TRUE(info.info);
  EXPECT_EQ(info.info->address, ip());
  EXPECT_EQ(info.info->system_state, false);
  EXPECT_EQ(info.info->emergency_state, false);
  EXPECT_EQ(info.info->voltage_value, 48.5);
  EXPECT_EQ(info.info->voltage_value_precent, 0);  // only the board's own spelling counts
  EXPECT_EQ(info.info->robot_charging_level, 3);
  EXPECT_EQ(info.info->robot_charging_state, 1);
  EXPECT_EQ(printed_, "");

  // system_state is absent here, so it falls back to true.
  reply(R"({"status": "OK", "voltage_value": null})");
  info = getInfo(ip());
  ASSERT_TRUE(info.info);
  EXPECT_TRUE(info.info->voltage_value.is_null());  // null is kept apart from absent
  EXPECT_EQ(json_dumps(info.info->system_state), "true");
  EXPECT_EQ(json_dumps(info.info->voltage_value_precent), "0");
}

TEST_F(IoBoardTest, GetInfoTellsBadStatusTimeoutAndUnreadableRepliesApart) {
  struct Case {
    std::vector<DeviceAction> reply;
    FunctionResult result;
  };
  // Status is compared exactly: "ok" in lower case fails, and a reply with no status fails too. An
  // empty action list gives TIMEOUT, and every unreadable body, including an OK reply padded past
  // 1100 bytes, gives FAIL.
  const std::vector<Case> cases = {
      {{{.bytes = R"({"status": "ok"})"}}, FunctionResult::FAIL},
      {{{.bytes = R"({"system_state": true})"}}, FunctionResult::FAIL},
      {{}, FunctionResult::TIMEOUT},
      // Mend: replies that cannot be read are FAIL, not an error leaving the module.
      {{{.bytes = "not json"}}, FunctionResult::FAIL},
      {{{.bytes = ""}}, FunctionResult::FAIL},
      {{{.bytes = "[1]"}}, FunctionResult::FAIL},
      {{{.bytes = testing_support::bytes_of({0xC3, 0x28})}}, FunctionResult::FAIL},
      {{{.bytes = R"({"status": "OK", "pad": ")" + std::string(1100, 'x') + "\"}"}}, FunctionResult::FAIL},
  };
  for (const auto& c : cases) {
    board_.script(PORT_io, {c.reply});
    // The failure message shows which case broke, using the first 30 bytes of the reply or
    // "silence".
    EXPECT_EQ(getInfo(ip()).result, c.result) << (c.reply.empty() ? "silence" : c.reply[0].bytes.substr(0, 30));
  }
}

// The real 2 s wait of a silent board, kept once.
TEST_F(IoBoardTest, SilentBoardTimesOutAfterTwoSeconds) {
  // The fixture destructor still restores the saved short timeout afterwards.
  set_timeout(DEFAULT_TIMEOUT);
  silent();
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(getInfo(ip()).result, FunctionResult::TIMEOUT);
  const auto took = std::chrono::steady_clock::now() - begin;
  // The upper bound leaves room for scheduling delays.
  EXPECT_GE(took, 1990ms);
  EXPECT_LT(took, 2500ms);
}

// Mend: a late reply of an earlier exchange, a stranger's datagram and junk from elsewhere
// never answer a request; the board's own reply (from any port) does.
TEST_F(IoBoardTest, OnlyTheAskedBoardAnswers) {
  // The reply comes 100 ms (scaled) late, past the 60 ms (scaled) timeout, so this call times out
  // and its reply arrives afterwards.
  board_.script(PORT_io, {{{.bytes = R"({"status": "OK", "voltage_value": 1.0})", .delay = scaled(100ms)}}});
  EXPECT_EQ(getInfo(ip()).result, FunctionResult::TIMEOUT);
  std::this_thread::sleep_for(scaled(60ms));  // the late reply is queued now
  const std::string stranger = testing_support::free_loopback_host();
  // The next request meets a valid-looking reply and junk from another host, then the board's own
  // reply 3 ms later; only 3.0 may be taken.
  board_.script(PORT_io, {{{.bytes = R"({"status": "OK", "voltage_value": 2.0})", .from_host = stranger},
                           {.bytes = "junk", .from_host = stranger},
                           {.bytes = R"({"status": "OK", "voltage_value": 3.0})", .delay = 3ms}}});
  InfoResult info = printing([&] { return getInfo(ip()); });
  ASSERT_EQ(info.result, FunctionResult::SUCCESS);
  EXPECT_EQ(info.info->voltage_value, 3.0);
  EXPECT_EQ(info.info->address, ip());
  // One line is printed for each datagram from the stranger, junk included; the late 1.0 reply
  // prints nothing.
  EXPECT_EQ(printed_, "zq_ioboard_typea receive wrong ip address ('" + stranger + "', 2335)\n" +
                          "zq_ioboard_typea receive wrong ip address ('" + stranger + "', 2335)\n");
  // A request to the limited broadcast address takes whoever answers first.
  EXPECT_TRUE(zq_mvk::answers_request("255.255.255.255", stranger));
  // A request to a specific address accepts only that host.
  EXPECT_FALSE(zq_mvk::answers_request(ip(), stranger));
}

TEST_F(IoBoardTest, SingleValueReadsPrintAndReturnTheirMember) {
  using Read = std::function<std::optional<Json>(std::string_view)>;
  struct Case {
    Read read;
    std::string target;
    std::string reply;
    std::optional<Json> value;
    std::string value_text;
  };
  // Each case names the reader, its target, the reply member, the expected value and its printed
  // form. The driver prints true as "True", null as "None" and the duration with an "ms" suffix.
  // getOTAState does not take ota_running_state, so it returns nothing and prints "None".
  const std::vector<Case> cases = {
      {getVoltage, "READ_VOLTAGE", R"("voltage_value": 37.5)", Json(37.5), "37.5"},
      {getBrakingVoltage, "READ_BRAKING_VOLTAGE", R"("braking_voltage_value": 48)", Json(48), "48"},
      {getEmergencyState, "READ_EMERGENCY_STATE", R"("emergency_state": true)", Json(true), "True"},
      {getSystemState, "READ_SYSTEM_STATE", R"("system_state": "run")", Json("run"), "run"},
      {getRelay5VState, "READ_RELAY_5V_STATE", R"("relay_5v_state": null)", Json(nullptr), "None"},
      {getRelay5VDuration, "READ_RELAY_5V_DURATION", R"("relay_5v_duration": 5000)", Json(5000), "5000ms"},
      {getRelay38VState, "READ_RELAY_38V_STATE", R"("relay_38v_state": 1)", Json(1), "1"},
      {getOTAState, "READ_OTA_STATE", R"("ota_running_state": 1)", std::nullopt, "None"},
  };
  for (const auto& c : cases) {
    const std::string body = R"({"status": "OK", )" + c.reply + "}";
    reply(body);
    const std::optional<Json> value = printing([&] { return c.read(ip()); });
    EXPECT_EQ(value, c.value) << c.target;
    const std::string request = R"({"method": "READ", "cmdTarget": ")" + c.target + "\"}";
    EXPECT_EQ(last_request(), request);
    // On success three lines appear: the request, the raw reply with its sender, and then the
    // value alone.
    EXPECT_EQ(printed_, "Send JSON Obj: " + request + "\nServer received from " + address() + ":" + body +
                            "\nServer received from " + address() + ":" + c.value_text + "\n");
  }
  // A status other than OK yields no value, and the value line is not printed.
  reply(R"({"status": "FAIL", "voltage_value": 37.5})");
  EXPECT_EQ(printing([&] { return getVoltage(ip()); }), std::nullopt);
  EXPECT_EQ(printed_.find("Server received from " + address() + ":37.5"), std::string::npos);
  // On silence only the request line is printed.
  silent();
  EXPECT_EQ(printing([&] { return getVoltage(ip()); }), std::nullopt);
  EXPECT_EQ(printed_, "Send JSON Obj: {\"method\": \"READ\", \"cmdTarget\": \"READ_VOLTAGE\"}\n");
}

TEST_F(IoBoardTest, GetRootGivesSenderAndTextAndPrintsTheSerialNumber) {
  const std::string body = R"({"status": "OK", "software_serial_number": "SN-7"})";
  reply(body);
  auto root = printing([&] { return getRoot(ip()); });
  ASSERT_TRUE(root);
  // The sender is returned as a full endpoint, including the reply port 2335.
  EXPECT_EQ(root->address, (net::Endpoint{ip(), 2335}));
  EXPECT_EQ(root->reply, body);
  // Note the two spaces after "=" in the printed serial line.
  EXPECT_NE(printed_.find("\nsoftware_serial_number =  SN-7\n"), std::string::npos);
  silent();
  // Silence gives no result and prints the timeout line.
  EXPECT_EQ(printing([&] { return getRoot(ip()); }), std::nullopt);
  EXPECT_NE(printed_.find("Didn't receive anymore data! [Timeout]\n"), std::string::npos);
}

// The bounds of the braking voltage and the relay duration, and the kind each value goes out in.
TEST_F(IoBoardTest, CommandValuesAreClamped) {
  struct Case {
    std::function<void()> call;
    std::string sent_value;
  };
  // The lambdas capture this copy by reference.
  const std::string ip = this->ip();
  // Braking voltage stays within 26..56. A number already in range goes out unchanged (56, 26), a
  // clamped one goes out as a float (100 becomes 56.0, 25.9 becomes 26.0, 56.5 becomes 56.0), and
  // the default is 48.0. Duration: 4999 and 0 become 5000, 15000.5 becomes 15000, and the default
  // goes out as 5000.0.
  const std::vector<Case> cases = {
      {[&] { setBrakingVoltage(ip, 56); }, R"("braking_voltage_value": 56)"},
      {[&] { setBrakingVoltage(ip, 56.5); }, R"("braking_voltage_value": 56.0)"},
      {[&] { setBrakingVoltage(ip, 100); }, R"("braking_voltage_value": 56.0)"},
      {[&] { setBrakingVoltage(ip, 26); }, R"("braking_voltage_value": 26)"},
      {[&] { setBrakingVoltage(ip, 25.9); }, R"("braking_voltage_value": 26.0)"},
      {[&] { setBrakingVoltage(ip); }, R"("braking_voltage_value": 48.0)"},
      {[&] { setRelay5VDuration(ip, 15000); }, R"("relay_5v_duration": 15000)"},
      {[&] { setRelay5VDuration(ip, 15000.5); }, R"("relay_5v_duration": 15000)"},
      {[&] { setRelay5VDuration(ip, 4999); }, R"("relay_5v_duration": 5000)"},
      {[&] { setRelay5VDuration(ip, 0); }, R"("relay_5v_duration": 5000)"},
      {[&] { setRelay5VDuration(ip); }, R"("relay_5v_duration": 5000.0)"},
  };
  // respond answers every request, unlike script, which covers a fixed number of requests.
  board_.respond(PORT_io, [](const DeviceRequest&) { return std::vector<DeviceAction>{{.bytes = R"({"status": "OK"})"}}; });
  for (const auto& c : cases) {
    printing([&] { c.call(); return 0; });
    const std::string sent = last_request();
    // Searching for ", value}" also checks that the member is the last one in the request.
    EXPECT_NE(sent.find(", " + c.sent_value + "}"), std::string::npos) << sent << " vs " << c.sent_value;
  }
  // A value that is no number sends nothing.
  board_.clear_requests();
  EXPECT_EQ(printing([&] { return setBrakingVoltage(ip, "high"); }), std::nullopt);
  // The pause gives a stray datagram time to arrive before the check that none did.
  std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(board_.requests().empty());
}

TEST_F(IoBoardTest, CommandsSendTheirTargetsAndReadTheirMember) {
  // Default strip settings: 17 LEDs, RGB, and 5 for each colour parameter.
  reply(R"({"status": "OK", "led_strip_state": 1})");
  LedResult led = printing([&] { return setLEDStrip(ip()); });
  EXPECT_EQ(last_request(),
            R"({"method": "WRITE", "cmdTarget": "WRITE_LED_STRIP", "led_strip_state": {"led_on_number": 17, )"
            R"("led_color_type": "RGB", "led_color_param_1": 5, "led_color_param_2": 5, "led_color_param_3": 5}})");
  EXPECT_EQ(led.result, FunctionResult::SUCCESS);
  EXPECT_EQ(led.address, ip());
  EXPECT_EQ(led.led_strip_state, Json(1));
  reply(R"({"status": "OK"})");
  // Only on_number and param_3 are overridden; -3 is sent as given, not clamped.
  led = printing([&] { return setLEDStrip(ip(), {.on_number = -3, .param_3 = 255}); });
  EXPECT_NE(last_request().find(R"("led_on_number": -3, )"), std::string::npos);
  // A missing led_strip_state member gives nullopt.
  EXPECT_EQ(led.led_strip_state, std::nullopt);
  reply(R"({"status": "NO"})");
  EXPECT_EQ(printing([&] { return setLEDStrip(ip()); }).result, FunctionResult::FAIL);
  silent();
  EXPECT_EQ(printing([&] { return setLEDStrip(ip()); }).result, FunctionResult::TIMEOUT);

  // OTAupdate reads the member under the board's spelling "ota_runing_state".
  reply(R"({"status": "OK", "ota_runing_state": 2})");
  EXPECT_EQ(printing([&] { return OTAupdate(ip()); }), Json(2));
  EXPECT_EQ(last_request(), R"({"method": "WRITE", "cmdTarget": "START_OTA"})");
  reply(R"({"status": "OK", "reboot_state": 1})");
  EXPECT_EQ(printing([&] { return reboot(ip()); }), Json(1));
  EXPECT_EQ(last_request(), R"({"method": "WRITE", "cmdTarget": "REBOOT"})");
  silent();
  EXPECT_EQ(printing([&] { return reboot(ip()); }), std::nullopt);
  EXPECT_NE(printed_.find("Didn't receive anymore data! [Timeout]"), std::string::npos);
  // Unlike reboot, setBrakingVoltage prints no timeout line when the board is silent.
  silent();
  EXPECT_EQ(printing([&] { return setBrakingVoltage(ip()); }), std::nullopt);
  EXPECT_EQ(printed_.find("Timeout"), std::string::npos);
}

}  // namespace
}  // namespace tarvic_core::zq_ioboard_typea
