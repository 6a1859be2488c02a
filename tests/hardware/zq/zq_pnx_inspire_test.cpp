// InspireHand against a fake hand on its own loopback address at the real ports: every
// operation's request frame, reply checks and decoding, failures as results, and the
// exchange mends (foreign senders ignored, late replies never taken, nothing sent for an
// argument that cannot be encoded).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "hardware/zq/pnx_test_support.hpp"
#include "support/captured_log.hpp"
#include "support/scripted_udp_device.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_Inspire.hpp"

namespace tarvic_core::pnx {
namespace {

using namespace std::chrono_literals;
using testing::from_hex;
using testing::to_hex;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::ScriptedUdpDevice;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kCtrl = PNXPort::PORT_CTRL;
constexpr std::uint16_t kComm = PNXPort::PORT_COMM;

// The hand's reply to a request: its head, the request's command and register, `data`, and a
// checksum.
std::string reply_frame(std::string_view request, std::string_view data) {
  // The reply echoes the request's command and both register bytes (indices 4 to 6), and its
  // length is 3 plus the data size; twelve data bytes give 0F. The checksum is the low byte of the
  // sum from index 2 on. A request shorter than four bytes makes substr throw std::out_of_range.
  std::string reply = "\x90\xEB\x01";
  reply.push_back(static_cast<char>(3 + data.size()));
  reply.append(request.substr(4, 3));
  reply.append(data);
  unsigned sum = 0;
  for (std::size_t k = 2; k < reply.size(); ++k) sum += static_cast<unsigned char>(reply[k]);
  reply.push_back(static_cast<char>(sum & 0xFF));
  return reply;
}

// An independent spelling of a request frame, to check each operation's register and command.
std::string request_hex(int command, int reg, std::string_view data) {
  // The register is written low byte first, so 0x03ED goes out as ED 03. Hex is returned so it
  // compares directly with to_hex of the sent frame.
  std::string frame = "\xEB\x90\x01";
  frame.push_back(static_cast<char>(3 + data.size()));
  frame.push_back(static_cast<char>(command));
  frame.push_back(static_cast<char>(reg & 0xFF));
  frame.push_back(static_cast<char>(reg >> 8));
  frame.append(data);
  unsigned sum = 0;
  for (std::size_t k = 2; k < frame.size(); ++k) sum += static_cast<unsigned char>(frame[k]);
  frame.push_back(static_cast<char>(sum & 0xFF));
  return to_hex(frame);
}

class InspireHandTest : public ::testing::Test {
 protected:
  // The fake listens on both the control and the comm port. It is declared before hand_, so its
  // host exists when the hand is built.
  InspireHandTest() : device_("", {kCtrl, kComm}), hand_(device_.host()) {}

  // The hand confirms writes and answers reads with `data`.
  void answer_with(std::string data) {
    device_.respond(kCtrl, [data](const DeviceRequest& request) {
      // A command byte of 0x11 at index 4 marks a read. Writes get the single confirmation byte 01
      // as their data.
      const bool read = request.bytes.size() > 4 && request.bytes[4] == 0x11;
      return std::vector<DeviceAction>{{.bytes = reply_frame(request.bytes, read ? data : "\x01")}};
    });
  }

  ScriptedUdpDevice device_;
  InspireHand hand_;
};

TEST_F(InspireHandTest, ConstructionKeepsAddressPortsAndFrameFieldsAndSendsNothing) {
  EXPECT_EQ(hand_.ip, device_.host());
  EXPECT_EQ(hand_.ctrl_port, 2333);
  EXPECT_EQ(hand_.comm_port, 2334);
  // The receive timeout defaults to 0.1 s. A second constructor argument overrides it, as with
  // 0.25 for slow.
  EXPECT_EQ(hand_.s.timeout_time, 0.1);
  EXPECT_EQ(hand_.kSend_Frame_Head1, 0xEB);
  EXPECT_EQ(hand_.kSend_Frame_Head2, 0x90);
  EXPECT_EQ(hand_.ID, 1);
  EXPECT_EQ(hand_.kRcv_Frame_Head1, 0x90);
  EXPECT_EQ(hand_.kRcv_Frame_Head2, 0xEB);
  EXPECT_EQ(hand_.kCmd_Handg3_Read, 0x11);
  EXPECT_EQ(hand_.kCmd_Handg3_Write, 0x12);
  InspireHand slow(device_.host(), 0.25);
  EXPECT_EQ(slow.s.timeout_time, 0.25);
  // Building either hand sends nothing; no request arrives within 50 ms.
  EXPECT_FALSE(device_.wait_for_requests(1, 50ms));
}

TEST_F(InspireHandTest, WritesSendTheirRegisterFrameAndTakeTheConfirmation) {
  // Empty data is enough here because this test only confirms writes.
  answer_with({});
  const std::vector<double> six{1, 2, 3, 4, 5, 6};
  const std::string six_bytes = from_hex("01 00 02 00 03 00 04 00 05 00 06 00");
  struct Case {
    const char* name;
    std::function<std::optional<FunctionResult>()> call;
    std::string expected;
  };
  // Frames with fixed hex are spelled out. The rest are rebuilt by request_hex from a command and
  // a register number. 1500 truncates to 0x05DC, written DC 05.
  const Case cases[] = {
      {"clean_error", [&] { return hand_.clean_error(); }, "EB 90 01 04 12 EC 03 01 07"},
      {"save_config_flash", [&] { return hand_.save_config_flash(); }, request_hex(0x12, 0x03ED, "\x01")},
      {"reset", [&] { return hand_.reset(); }, request_hex(0x12, 0x03EE, "\x01")},
      {"calibration", [&] { return hand_.calibration(); }, "EB 90 01 04 12 F1 03 01 0C"},
      {"set_current_limit", [&] { return hand_.set_current_limit(six); }, request_hex(0x12, 1020, six_bytes)},
      {"set_default_speed", [&] { return hand_.set_default_speed(six); }, request_hex(0x12, 1032, six_bytes)},
      {"set_default_force", [&] { return hand_.set_default_force(six); }, request_hex(0x12, 1044, six_bytes)},
      {"set_pos", [&] { return hand_.set_pos({0, 0, 0, 0, 0, 0}); },
       "EB 90 01 0F 12 C2 05 00 00 00 00 00 00 00 00 00 00 00 00 E9"},
      {"set_angle", [&] { return hand_.set_angle({1000, 1000, 1000, 1000, 1000, -1}); },
       "EB 90 01 0F 12 CE 05 E8 03 E8 03 E8 03 E8 03 E8 03 FF FF 8A"},
      {"set_force_limit", [&] { return hand_.set_force_limit(six); }, request_hex(0x12, 1498, six_bytes)},
      {"set_speed", [&] { return hand_.set_speed(six); }, request_hex(0x12, 1522, six_bytes)},
      {"seven values send six", [&] { return hand_.set_speed({1, 2, 3, 4, 5, 6, 7}); },
       request_hex(0x12, 1522, six_bytes)},
      {"truncated toward zero", [&] { return hand_.set_angle({2.9, -2.9, 1500, 0, 0, 0}); },
       request_hex(0x12, 1486, from_hex("02 00 FE FF DC 05 00 00 00 00 00 00"))},
  };
  for (const auto& c : cases) {
    // Cleared per case, so requests_on(kCtrl) holds only this call's frame.
    device_.clear_requests();
    EXPECT_EQ(c.call(), FunctionResult::SUCCESS) << c.name;
    ASSERT_EQ(device_.requests_on(kCtrl).size(), 1u) << c.name;
    EXPECT_EQ(to_hex(device_.requests_on(kCtrl)[0]), c.expected) << c.name;
  }
  // No write uses the comm port.
  EXPECT_TRUE(device_.requests_on(kComm).empty());
}

TEST_F(InspireHandTest, ReadsSendTheirRegisterFrameAndDecodeTheReply) {
  struct Case {
    const char* name;
    std::function<HandValues()> call;
    std::string expected;
    std::string data;
    std::vector<double> values;
  };
  const std::string shorts = from_hex("E8 03 00 00 FF FF 01 00 10 27 00 80");
  const std::vector<double> short_values{1000, 0, -1, 1, 10000, -32768};
  const std::string bytes = from_hex("00 01 02 03 FF 05");
  const std::vector<double> byte_values{0, 1, 2, 3, 255, 5};
  // The first four operations read 12 bytes (0x0C) and decode six shorts. The last three read 6
  // bytes and decode them as unsigned bytes, so FF comes back as 255.
  const Case cases[] = {
      {"get_pos", [&] { return hand_.get_pos(); }, "EB 90 01 04 11 FE 05 0C 25", shorts, short_values},
      {"get_angle", [&] { return hand_.get_angle(); }, request_hex(0x11, 1546, "\x0C"), shorts, short_values},
      {"get_force", [&] { return hand_.get_force(); }, request_hex(0x11, 1582, "\x0C"), shorts, short_values},
      {"get_current", [&] { return hand_.get_current(); }, request_hex(0x11, 1594, "\x0C"), shorts, short_values},
      {"get_error_code", [&] { return hand_.get_error_code(); }, request_hex(0x11, 1606, "\x06"), bytes,
       byte_values},
      {"get_status", [&] { return hand_.get_status(); }, "EB 90 01 04 11 4C 06 06 6E", bytes, byte_values},
      {"get_temperature", [&] { return hand_.get_temperature(); }, request_hex(0x11, 1618, "\x06"), bytes,
       byte_values},
  };
  for (const auto& c : cases) {
    // Re-installed per case because each read expects different data.
    answer_with(c.data);
    device_.clear_requests();
    const HandValues read = c.call();
    EXPECT_EQ(read.result, FunctionResult::SUCCESS) << c.name;
    EXPECT_EQ(read.values, c.values) << c.name;
    ASSERT_EQ(device_.requests_on(kCtrl).size(), 1u) << c.name;
    EXPECT_EQ(to_hex(device_.requests_on(kCtrl)[0]), c.expected) << c.name;
  }
}

TEST_F(InspireHandTest, GetMessagesDecodesBySelectorAndRefusesAnUnknownOneAfterTheExchange) {
  const std::string request = hand_.read_frame(inspire::Register::POS_ACT, 12);
  const std::string data = from_hex("E8 03 00 00 FF FF 01 00 10 27 00 80");
  device_.respond(kCtrl, [&](const DeviceRequest& r) {
    return std::vector<DeviceAction>{{.bytes = reply_frame(r.bytes, data)}};
  });
  // "6byte" turns the twelve data bytes into twelve values.
  EXPECT_EQ(hand_.get_messages(request, "6byte").values->size(), 12u);

  CapturedLog log;
  // The selector is checked only after the exchange, so this call also sends its request, making
  // two on the control port.
  const HandMessage unknown = hand_.get_messages(request, "6long");
  EXPECT_EQ(unknown.result, FunctionResult::FAIL);
  EXPECT_FALSE(unknown.values.has_value());
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"get_message failed: Unsupported type: 6long"}));
  EXPECT_EQ(device_.requests_on(kCtrl).size(), 2u) << "the request still went out";
}

// A program that holds the hand as a Hand& reaches its exchanges too.
TEST_F(InspireHandTest, TheExchangesOfTheInterfaceReachTheHand) {
  // Calls through the base reference reach InspireHand's exchanges.
  Hand& hand = hand_;
  const std::string data = from_hex("E8 03 00 00 FF FF 01 00 10 27 00 80");
  device_.respond(kCtrl, [&](const DeviceRequest& r) {
    return std::vector<DeviceAction>{{.bytes = reply_frame(r.bytes, data)}};
  });
  const std::string write = hand_.command_frame(inspire::Register::CLEAN_ERROR);
  EXPECT_EQ(hand.send_messages(write, kCtrl), FunctionResult::SUCCESS);
  const std::string read = hand_.read_frame(inspire::Register::POS_ACT, 12);
  const HandMessage message = hand.get_messages(read);
  EXPECT_EQ(message.result, FunctionResult::SUCCESS);
  EXPECT_EQ(message.reply, reply_frame(read, data));
  EXPECT_EQ(message.values, (std::vector<int>{1000, 0, -1, 1, 10000, -32768}));  // "6short"
  EXPECT_EQ(device_.requests_on(kCtrl), (std::vector<std::string>{write, read}));

  // Register frames go to the control port only: another port is refused, nothing is sent.
  device_.clear_requests();
  CapturedLog log;
  // A register frame aimed at the comm port is refused before sending.
  EXPECT_EQ(hand.send_messages(write, kComm), FunctionResult::FAIL);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"send_message failed: register frames go to port 2333, not 2334"}));
  EXPECT_FALSE(device_.wait_for_requests(1, 100ms));
}

TEST_F(InspireHandTest, OnlyCommandAndRegisterLowByteOfTheReplyAreChecked) {
  const std::string request = hand_.command_frame(inspire::Register::CLEAN_ERROR);
  struct Case {
    const char* name;
    std::string reply;
    FunctionResult result;
  };
  std::string good = reply_frame(request, "\x01");
  // Flips bit 0x40 of one byte. Index 0 is the head, 4 the command, 5 and 6 the register bytes,
  // and the last byte the checksum.
  auto changed = [&](std::size_t at) {
    std::string r = good;
    r[at] = static_cast<char>(r[at] ^ 0x40);
    return r;
  };
  // Only the command and the register low byte are compared. A reply shorter than six bytes has no
  // index 5 and fails. Each failure logs one line.
  const Case cases[] = {
      {"matching", good, FunctionResult::SUCCESS},
      {"head differs", changed(0), FunctionResult::SUCCESS},
      {"register high byte differs", changed(6), FunctionResult::SUCCESS},
      {"checksum differs", changed(good.size() - 1), FunctionResult::SUCCESS},
      {"command differs", changed(4), FunctionResult::FAIL},
      {"register low byte differs", changed(5), FunctionResult::FAIL},
      {"shorter than six bytes", good.substr(0, 5), FunctionResult::FAIL},
      {"empty", "", FunctionResult::FAIL},
  };
  for (const auto& c : cases) {
    // Scripts this case's reply for the exchange that follows.
    device_.script(kCtrl, {{{.bytes = c.reply}}});
    CapturedLog log;
    EXPECT_EQ(hand_.send_messages(request), c.result) << c.name;
    if (c.result == FunctionResult::FAIL) {
      EXPECT_EQ(log.messages(), (std::vector<std::string>{"send_message failed: ReceiveData failed"})) << c.name;
    } else {
      EXPECT_TRUE(log.messages().empty()) << c.name;
    }
  }
}

// With no answer, each exchange waits about the 0.1 s timeout and logs one ERROR line.
TEST_F(InspireHandTest, SilenceAnswersFailAfterTheTimeOutWithOneLineAndTheHandStaysUsable) {
  CapturedLog log;
  auto start = Clock::now();
  const HandValues read = hand_.get_pos();
  auto waited = Clock::now() - start;
  EXPECT_EQ(read.result, FunctionResult::FAIL);
  EXPECT_TRUE(read.values.empty());
  EXPECT_GE(waited, 95ms);
  EXPECT_LT(waited, 600ms);
  start = Clock::now();
  EXPECT_EQ(hand_.clean_error(), FunctionResult::FAIL);
  EXPECT_GE(Clock::now() - start, 95ms);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"get_message failed: timed out", "send_message failed: timed out"}));
  EXPECT_EQ(log.entries().at(0).severity, "ERROR");

  // Once the fake answers, the same object reads normally, so a timeout leaves the hand usable.
  answer_with(from_hex("01 00 02 00 03 00 04 00 05 00 06 00"));
  EXPECT_EQ(hand_.get_pos().values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(InspireHandTest, AReplyFromAnotherAddressIsIgnoredAndTheHandsTaken) {
  const std::string stranger = testing_support::free_loopback_host();
  // The stranger's reply arrives first from another loopback address, with data 9s. The real reply
  // follows 20 ms later. Getting 1 to 6 shows that replies are filtered by sender.
  device_.respond(kCtrl, [&](const DeviceRequest& r) {
    return std::vector<DeviceAction>{
        {.bytes = reply_frame(r.bytes, from_hex("09 00 09 00 09 00 09 00 09 00 09 00")), .from_host = stranger},
        {.bytes = reply_frame(r.bytes, from_hex("01 00 02 00 03 00 04 00 05 00 06 00")), .delay = 20ms},
    };
  });
  const HandValues read = hand_.get_pos();
  EXPECT_EQ(read.result, FunctionResult::SUCCESS);
  EXPECT_EQ(read.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(InspireHandTest, AReplyThatCameAfterItsTimeOutIsNotTakenByTheNextRequest) {
  const std::string late = from_hex("09 00 09 00 09 00 09 00 09 00 09 00");
  const std::string fresh = from_hex("01 00 02 00 03 00 04 00 05 00 06 00");
  device_.respond(kCtrl, [&](const DeviceRequest& r) {
    return std::vector<DeviceAction>{{.bytes = reply_frame(r.bytes, fresh), .delay = 30ms}};
  });
  // The first get_pos is scripted to get its reply at 150 ms, after its 0.1 s timeout. Later
  // requests get the fresh reply after 30 ms.
  device_.script(kCtrl, {{{.bytes = reply_frame(hand_.read_frame(inspire::Register::POS_ACT, 12), late),
                           .delay = 150ms}}});
  CapturedLog log;
  EXPECT_EQ(hand_.get_pos().result, FunctionResult::FAIL);
  // The first get_pos returned at about 100 ms, so the late reply arrives during this pause. The
  // next exchange must discard it rather than decode its 9s.
  std::this_thread::sleep_for(120ms);  // the late reply is queued now
  const HandValues read = hand_.get_pos();
  EXPECT_EQ(read.result, FunctionResult::SUCCESS);
  EXPECT_EQ(read.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(InspireHandTest, ArgumentsThatCannotBeEncodedAnswerFailAndSendNothing) {
  answer_with({});
  struct Case {
    const char* name;
    std::function<std::optional<FunctionResult>()> call;
  };
  // Each argument is refused by the six-value encoder before anything is sent. set_default_speed
  // returns a plain FunctionResult, so it is wrapped to fit the optional signature.
  const Case cases[] = {
      {"five values", [&] { return hand_.set_angle({1, 2, 3, 4, 5}); }},
      {"no values", [&] { return hand_.set_pos({}); }},
      {"beyond 16 bits", [&] { return hand_.set_speed({40000, 0, 0, 0, 0, 0}); }},
      {"below 16 bits", [&] { return hand_.set_force_limit({0, 0, 0, 0, 0, -32769}); }},
      {"not a number", [&] { return hand_.set_current_limit({0, 0, std::nan(""), 0, 0, 0}); }},
      {"default speed", [&] { return std::optional(hand_.set_default_speed({1})); }},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    EXPECT_EQ(c.call(), FunctionResult::FAIL) << c.name;
    // Each refusal logs exactly one entry, at ERROR severity.
    ASSERT_EQ(log.entries().size(), 1u) << c.name;
    EXPECT_EQ(log.entries()[0].severity, "ERROR");
  }
  // Across all cases, nothing reached the fake.
  EXPECT_FALSE(device_.wait_for_requests(1, 100ms));
}

TEST_F(InspireHandTest, SetIpSendsTheJsonRequestAndReadsTheStatus) {
  struct Case {
    const char* name;
    std::vector<DeviceAction> reply;
    std::optional<FunctionResult> result;
  };
  // "OK" gives SUCCESS. Another status string, or a status that is not text, gives nullopt, which
  // is neither success nor failure. No reply, invalid JSON, a missing key, a non-object or invalid
  // UTF-8 gives FAIL.
  const Case cases[] = {
      {"OK", {{.bytes = R"({"status": "OK"})"}}, FunctionResult::SUCCESS},
      {"another status", {{.bytes = R"({"status": "BUSY"})"}}, std::nullopt},
      {"status not text", {{.bytes = R"({"status": 1})"}}, std::nullopt},
      {"no reply", {}, FunctionResult::FAIL},
      {"not JSON", {{.bytes = "OK"}}, FunctionResult::FAIL},
      {"no status", {{.bytes = R"({"state": "OK"})"}}, FunctionResult::FAIL},
      {"not an object", {{.bytes = R"(["status"])"}}, FunctionResult::FAIL},
      {"not UTF-8", {{.bytes = "{\"status\": \"\xFF\"}"}}, FunctionResult::FAIL},
  };
  for (const auto& c : cases) {
    device_.clear_requests();
    // Scripts this case's comm-port reply, or none at all, for the set_ip request that follows.
    device_.script(kComm, {c.reply});
    CapturedLog log;
    EXPECT_EQ(hand_.set_ip("192.168.1.20"), c.result) << c.name;
    ASSERT_EQ(device_.requests_on(kComm).size(), 1u) << c.name;
    // The request is a JSON SET to /config on the comm port, with an empty property field.
    EXPECT_EQ(device_.requests_on(kComm)[0],
              R"({"method": "SET", "reqTarget": "/config", "property": "", "static_IP": "192.168.1.20"})");
    // No case logs anything above debug level, failures included.
    EXPECT_TRUE(testing::lines_above_debug(log).empty()) << c.name;
  }
  // set_ip only asks the hand to change its address. The object's ip is left as it was.
  EXPECT_EQ(hand_.ip, device_.host()) << "the object keeps the old address";
  EXPECT_TRUE(device_.requests_on(kCtrl).empty());
}

TEST_F(InspireHandTest, SetIpTakesItsAnswerOnlyFromTheHand) {
  const std::string stranger = testing_support::free_loopback_host();
  // The stranger's "OK" comes first and the hand's "NO" 20 ms later. A nullopt shows the stranger
  // was ignored and the hand's answer was read.
  device_.script(kComm, {{{.bytes = R"({"status": "OK"})", .from_host = stranger},
                          {.bytes = R"({"status": "NO"})", .delay = 20ms}}});
  EXPECT_EQ(hand_.set_ip("10.0.0.9"), std::nullopt);
}

TEST_F(InspireHandTest, SetIpThatCannotBeSentAnswersFail) {
  // The host text is not an IPv4 address, so sending fails and the error names the bad text.
  InspireHand nowhere("not-an-address");
  CapturedLog log;
  EXPECT_EQ(nowhere.set_ip("10.0.0.9"), FunctionResult::FAIL);
  EXPECT_EQ(testing::lines_above_debug(log),
            (std::vector<std::string>{"set_ip failed: invalid IPv4 address: 'not-an-address'"}));
}

}  // namespace
}  // namespace tarvic_core::pnx
