// DexHand against a fake hand on its own loopback address at the real ports: status queries
// and their parsing, control frames, configuration datagrams, failures as results and the
// query mends (foreign senders ignored, late replies never taken).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "hardware/zq/pnx_test_support.hpp"
#include "support/captured_log.hpp"
#include "support/scripted_udp_device.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_krt.hpp"

namespace tarvic_core::pnx {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_pnx_krt_test {
namespace {

using namespace std::chrono_literals;
using testing::to_hex;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::ScriptedUdpDevice;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kCtrl = PNXPort::PORT_CTRL;
constexpr std::uint16_t kComm = PNXPort::PORT_COMM;
constexpr double kInf = std::numeric_limits<double>::infinity();

class DexHandTest : public ::testing::Test {
 protected:
  // device_ is declared before hand_, so it is constructed first and its host() is ready when
  // hand_ is built from it. The empty host string asks the fake device for its own address, with
  // one listener on each of the two ports.
  DexHandTest() : device_("", {kCtrl, kComm}), hand_(device_.host()) {}

  // The hand answers every query with `text`.
  void answer_with(std::string text) {
    // The lambda holds its own copy of text, so the responder stays valid after answer_with
    // returns. It ignores the request's contents and answers with a single datagram.
    device_.respond(kComm, [text](const DeviceRequest&) { return std::vector<DeviceAction>{{.bytes = text}}; });
  }

  ScriptedUdpDevice device_;
  DexHand hand_;
};

TEST_F(DexHandTest, ConstructionUsesTheFixedPortsAndSendsNothing) {
  EXPECT_EQ(hand_.ip, device_.host());
  EXPECT_EQ(hand_.ctrl_port, 2333);
  EXPECT_EQ(hand_.comm_port, 2334);
  EXPECT_EQ(hand_.s.timeout_time, 0.1);
  EXPECT_EQ(DexHand(device_.host(), 0.3).s.timeout_time, 0.3);
  // Construction alone must not put anything on the wire; 50 ms is long enough for any stray
  // datagram to reach the device.
  EXPECT_FALSE(device_.wait_for_requests(1, 50ms));
}

TEST_F(DexHandTest, QueriesSendTheirCodeAndParseTheReply) {
  struct Case {
    const char* name;
    std::function<HandValues()> call;
    int code;
  };
  // Each query sends one datagram whose only byte is its code; the reply text is shared by all
  // cases, so they differ only in the byte that is sent.
  const Case cases[] = {
      {"get_angle", [&] { return hand_.get_angle(); }, 2},
      {"get_velocity", [&] { return hand_.get_velocity(); }, 3},
      {"get_current", [&] { return hand_.get_current(); }, 4},
      {"get_status", [&] { return hand_.get_status(); }, 5},
      {"get_error_code", [&] { return hand_.get_error_code(); }, 6},
      {"get_pos_pid", [&] { return hand_.get_pos_pid(); }, 8},
      {"get_velocity_pid", [&] { return hand_.get_velocity_pid(); }, 9},
      {"get_current_pid", [&] { return hand_.get_current_pid(); }, 10},
      {"get_pos_limited", [&] { return hand_.get_pos_limited(); }, 11},
      {"get_velocity_limited", [&] { return hand_.get_velocity_limited(); }, 12},
      {"get_current_limited", [&] { return hand_.get_current_limited(); }, 13},
  };
  // The reply ends with a space followed by CRLF; all six numbers still parse, and the trailing
  // CRLF adds no value.
  answer_with("1 -2 0 12 30 7 \r\n");
  for (const auto& c : cases) {
    // Requests are cleared before each case so that the single-request check counts only this
    // query.
    device_.clear_requests();
    const HandValues read = c.call();
    EXPECT_EQ(read.result, FunctionResult::SUCCESS) << c.name;
    EXPECT_EQ(read.values, (std::vector<double>{1, -2, 0, 12, 30, 7})) << c.name;
    ASSERT_EQ(device_.requests_on(kComm).size(), 1u) << c.name;
    EXPECT_EQ(device_.requests_on(kComm)[0], std::string(1, static_cast<char>(c.code))) << c.name;
  }
  // Queries use the communication port only, so the control port must stay silent through all
  // eleven cases.
  EXPECT_TRUE(device_.requests_on(kCtrl).empty());

  // Decimal forms such as a leading point (.25) and an exponent (3e1) are accepted for real-valued
  // queries.
  answer_with("1.5 -0.5 0 12 3e1 .25 ");
  EXPECT_EQ(hand_.get_angle().values, (std::vector<double>{1.5, -0.5, 0.0, 12.0, 30.0, 0.25}));

  answer_with("100 200 300 400 500 600 ");
  // get_cnt returns 64-bit integers rather than doubles, and its request byte is 0x01.
  const HandCounts counts = hand_.get_cnt();
  EXPECT_EQ(counts.result, FunctionResult::SUCCESS);
  EXPECT_EQ(counts.values, (std::vector<std::int64_t>{100, 200, 300, 400, 500, 600}));
  EXPECT_EQ(device_.requests_on(kComm).back(), "\x01");

  // Without a trailing space the last number is dropped: six numbers in, five values out. A value
  // is taken only when a space follows it.
  answer_with("100 200 300 400 500 600");
  EXPECT_EQ(hand_.get_cnt().values, (std::vector<std::int64_t>{100, 200, 300, 400, 500}));
  // An empty reply is not a failure: the result is SUCCESS with an empty list.
  answer_with("");
  EXPECT_EQ(hand_.get_angle().result, FunctionResult::SUCCESS);
  EXPECT_TRUE(hand_.get_angle().values.empty());
}

TEST_F(DexHandTest, FirmwareVersionIsTheReplyAsItCame) {
  // The reply contains trailing spaces and CRLF, which must come back unchanged.
  answer_with("KRT v1.2.3  \r\n");
  const HandMessage version = hand_.get_firmware_version();
  EXPECT_EQ(version.result, FunctionResult::SUCCESS);
  EXPECT_EQ(version.reply, "KRT v1.2.3  \r\n");
  EXPECT_EQ(device_.requests_on(kComm).back(), "\x0E");
}

TEST_F(DexHandTest, AMalformedReplyAnswersFailWithAnEmptyListAndALine) {
  struct Case {
    const char* name;
    const char* reply;
    std::function<std::optional<FunctionResult>()> call;
  };
  // Each case breaks the parse in a different way: a point in an integer-valued reply, a leading
  // space, a doubled space, a letter, and a point in the integer counts.
  const Case cases[] = {
      {"point in an integer", "0 1.0 ", [&] { return hand_.get_error_code().result; }},
      {"leading space", " 1 2 ", [&] { return hand_.get_angle().result; }},
      {"two spaces", "1  2 ", [&] { return hand_.get_status().result; }},
      {"a letter", "1 x 3 ", [&] { return hand_.get_current().result; }},
      {"counts with a point", "1 2.5 ", [&] { return hand_.get_cnt().result; }},
  };
  for (const auto& c : cases) {
    answer_with(c.reply);
    // The log is captured inside each iteration, so every case must produce exactly one ERROR line
    // of its own.
    CapturedLog log;
    EXPECT_EQ(c.call(), FunctionResult::FAIL) << c.name;
    ASSERT_EQ(log.entries().size(), 1u) << c.name;
    EXPECT_EQ(log.entries()[0].severity, "ERROR");
  }
  answer_with("1 x 3 ");
  // A malformed reply leaves the list empty; the numbers parsed before the bad token are not kept.
  EXPECT_TRUE(hand_.get_angle().values.empty());
  // Here "ok" has no space after it, so it is not read as a value at all and the reply succeeds
  // with two values. In "1 x 3 ", by contrast, the "x" is followed by a space and makes the parse
  // fail.
  answer_with("1 2 ok");
  EXPECT_EQ(hand_.get_angle().values, (std::vector<double>{1, 2}));
}

// No responder is set up, so every query here goes unanswered.
TEST_F(DexHandTest, SilenceAnswersFailAfterTheTimeOutWithOneLineAndTheHandStaysUsable) {
  CapturedLog log;
  const auto start = Clock::now();
  const HandValues read = hand_.get_angle();
  const auto waited = Clock::now() - start;
  EXPECT_EQ(read.result, FunctionResult::FAIL);
  EXPECT_TRUE(read.values.empty());
  // The wait must cover the 0.1 s time-out; the 95 ms bound allows for clock granularity, and the
  // 600 ms bound shows the query does not hang.
  EXPECT_GE(waited, 95ms);
  EXPECT_LT(waited, 600ms);
  const HandMessage version = hand_.get_firmware_version();
  EXPECT_EQ(version.result, FunctionResult::FAIL);
  // On a time-out the version reply is absent (nullopt) rather than an empty string.
  EXPECT_FALSE(version.reply.has_value());
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"get_message failed: timed out", "get_message failed: timed out"}));

  // After two time-outs the same object still queries normally once the device answers.
  answer_with("4 5 ");
  EXPECT_EQ(hand_.get_angle().values, (std::vector<double>{4, 5}));
}

TEST_F(DexHandTest, AReplyFromAnotherAddressIsIgnoredAndTheHandsTaken) {
  // The stranger's datagram is sent first from a different loopback host, and the real reply
  // follows 20 ms later. The query must skip the first and return the second.
  const std::string stranger = testing_support::free_loopback_host();
  device_.respond(kComm, [&](const DeviceRequest&) {
    return std::vector<DeviceAction>{{.bytes = "9 9 ", .from_host = stranger}, {.bytes = "1 2 ", .delay = 20ms}};
  });
  EXPECT_EQ(hand_.get_angle().values, (std::vector<double>{1, 2}));
}

TEST_F(DexHandTest, AReplyThatCameAfterItsTimeOutIsNotTakenByTheNextQuery) {
  answer_with("1 2 ");
  // The scripted reply arrives 150 ms after the request, past the 100 ms time-out, so the first
  // query fails. The expectation below shows that the second query is answered by the responder
  // set on the line before.
  device_.script(kComm, {{{.bytes = "9 9 ", .delay = 150ms}}});
  CapturedLog log;
  EXPECT_EQ(hand_.get_angle().result, FunctionResult::FAIL);
  // The first query already waited about 100 ms, and this sleep adds 120 ms. The late "9 9 " reply
  // has therefore arrived before the second query is sent, and it must not be taken as that
  // query's answer.
  std::this_thread::sleep_for(120ms);  // the late reply is queued now
  EXPECT_EQ(hand_.get_angle().values, (std::vector<double>{1, 2}));
}

TEST_F(DexHandTest, ControlCommandsSendOneFrameToTheControlPort) {
  struct Case {
    const char* name;
    std::function<std::optional<FunctionResult>()> call;
    const char* hex;
  };
  const std::vector<double> six{1, 2, 3, 4, 5, 6};
  // These bytes are the encoding the all-finger frames use for the values 1 to 6, four bytes per
  // value.
  const char* six_hex = "3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00";
  // An all-finger angle frame is its four-byte header followed by the six encoded values; id 0
  // selects all fingers.
  const std::string angle_all = std::string("01 11 00 00 ") + six_hex;
  // Notable cases: a seventh value is dropped, and the frame matches the six-value one. Id 7, an
  // out-of-range angle and infinity are all encoded as given. set_velocity turns id 2.9 into 2.
  // set_current_pid with four gains sends only the first three. The last three commands carry no
  // values.
  const Case cases[] = {
      {"set_angle one", [&] { return hand_.set_angle(2, 6.0); }, "01 02 00 02 40 C0 00 00"},
      {"set_angle all", [&] { return hand_.set_angle(0, six); }, angle_all.c_str()},
      {"set_angle seven", [&] { return hand_.set_angle(0, {1, 2, 3, 4, 5, 6, 7}); }, angle_all.c_str()},
      {"set_angle id 7", [&] { return hand_.set_angle(7, 1.0); }, "01 02 00 07 3F 80 00 00"},
      {"set_angle out of range value", [&] { return hand_.set_angle(1, 20.0); }, "01 02 00 01 41 A0 00 00"},
      {"set_angle infinity", [&] { return hand_.set_angle(1, kInf); }, "01 02 00 01 7F 80 00 00"},
      {"set_velocity fractional id", [&] { return hand_.set_velocity(2.9, 1.0); }, "01 03 00 02 3F 80 00 00"},
      {"set_velocity all", [&] { return hand_.set_velocity(0, {0, 0, 0, 0, 0, 1}); },
       "01 12 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3F 80 00 00"},
      {"set_current one", [&] { return hand_.set_current(6, 2.0); }, "01 04 00 06 40 00 00 00"},
      {"set_current all", [&] { return hand_.set_current(0, {1, 1, 1, 1, 1, 1}); },
       "01 13 00 00 3F 80 00 00 3F 80 00 00 3F 80 00 00 3F 80 00 00 3F 80 00 00 3F 80 00 00"},
      {"set_pos_pid", [&] { return hand_.set_pos_pid(3, {1.0, 0.0, 0.5}); },
       "01 05 00 03 3F 80 00 00 00 00 00 00 3F 00 00 00"},
      {"set_velocity_pid", [&] { return hand_.set_velocity_pid(1, {1, 1, 1}); },
       "01 06 00 01 3F 80 00 00 3F 80 00 00 3F 80 00 00"},
      {"set_current_pid id 0", [&] { return hand_.set_current_pid(0, {0, 0, 0, 9}); },
       "01 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"set_pos_limit", [&] { return hand_.set_pos_limit(1, {0.0, 12.0}); }, "01 08 00 01 00 00 00 00 41 40 00 00"},
      {"set_velocity_limit", [&] { return hand_.set_velocity_limit(4, 100.0); }, "01 09 00 04 42 C8 00 00"},
      {"set_current_limit", [&] { return hand_.set_current_limit(5, 2.0); }, "01 0A 00 05 40 00 00 00"},
      {"set_pwm", [&] { return hand_.set_pwm({-200, 0, 0, 0, 0, 200}); },
       "01 14 00 00 C3 48 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 43 48 00 00"},
      {"set_force", [&] { return hand_.set_force(six); }, "01 15 00 00 3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00"},
      {"set_pd_control", [&] { return hand_.set_pd_control(1, 5.5, 2.7); }, "01 21 00 01 40 B0 00 00 40 00 00 00"},
      {"set_pd_control negative w", [&] { return hand_.set_pd_control(1, 5.5, -2.7); },
       "01 21 00 01 40 B0 00 00 C0 00 00 00"},
      {"calibration", [&] { return hand_.calibration(); }, "01 01"},
      {"reset_pid_default", [&] { return hand_.reset_pid_default(); }, "01 0B"},
      {"clean_error", [&] { return hand_.clean_error(); }, "01 F1 00 00"},
  };
  for (const auto& c : cases) {
    device_.clear_requests();
    EXPECT_EQ(c.call(), FunctionResult::SUCCESS) << c.name;
    // The device records datagrams on its own, so the test waits for the frame to arrive before
    // inspecting it.
    ASSERT_TRUE(device_.wait_for_requests(1, 1s)) << c.name;
    ASSERT_EQ(device_.requests_on(kCtrl).size(), 1u) << c.name;
    EXPECT_EQ(to_hex(device_.requests_on(kCtrl)[0]), c.hex) << c.name;
    // Control commands never use the communication port.
    EXPECT_TRUE(device_.requests_on(kComm).empty()) << c.name;
  }
}

TEST_F(DexHandTest, ArgumentsThatCannotBeEncodedAnswerFailWithALineAndSendNothing) {
  struct Case {
    const char* name;
    std::function<FunctionResult()> call;
  };
  // Contrasts with the accepted cases: id 0 needs exactly six values, and a single finger takes
  // exactly one. Fractional ids fail for tuning and limit commands even though set_velocity
  // truncates them. Gains need at least three. Values too large for float32 fail, although
  // infinity passes. "Right" fails even though "left" is accepted.
  const Case cases[] = {
      {"id 0 with one value", [&] { return hand_.set_angle(0, 1.0); }},
      {"one finger with six values", [&] { return hand_.set_velocity(2, {1, 2, 3, 4, 5, 6}); }},
      {"five values", [&] { return hand_.set_angle(0, {1, 2, 3, 4, 5}); }},
      {"id 256", [&] { return hand_.set_angle(256, 1.0); }},
      {"negative id", [&] { return hand_.set_current(-1, 1.0); }},
      {"fractional tuning id", [&] { return hand_.set_pos_pid(2.9, {1, 2, 3}); }},
      {"fractional limit id", [&] { return hand_.set_velocity_limit(1.5, 1.0); }},
      {"two gains", [&] { return hand_.set_current_pid(1, {1, 2}); }},
      {"one limit", [&] { return hand_.set_pos_limit(1, {1}); }},
      {"beyond float32", [&] { return hand_.set_angle(1, 1e300); }},
      {"beyond float32 in six", [&] { return hand_.set_pwm({0, 0, 0, 0, 0, -1e300}); }},
      {"w beyond float32", [&] { return hand_.set_pd_control(1, 0.0, 1e300); }},
      {"w not a number", [&] { return hand_.set_pd_control(1, 0.0, std::nan("")); }},
      {"five forces", [&] { return hand_.set_force({1, 2, 3, 4, 5}); }},
      {"side", [&] { return hand_.set_type("Right"); }},
      {"name not UTF-8", [&] { return hand_.set_hand("\xFF\xFE"); }},
  };
  for (const auto& c : cases) {
    // A fresh log per case, so each rejection must log exactly one ERROR line.
    CapturedLog log;
    EXPECT_EQ(c.call(), FunctionResult::FAIL) << c.name;
    ASSERT_EQ(log.entries().size(), 1u) << c.name;
    EXPECT_EQ(log.entries()[0].severity, "ERROR") << c.name;
  }
  // Every rejection happens before sending: none of the sixteen calls reached the device.
  EXPECT_FALSE(device_.wait_for_requests(1, 100ms));
}

TEST_F(DexHandTest, ConfigurationDatagramsGoToTheCommunicationPort) {
  struct Case {
    const char* name;
    std::function<std::optional<FunctionResult>()> call;
    std::string bytes;
  };
  // The explicit lengths keep embedded NUL bytes that a plain literal would end on. set_hand
  // always sends 16 name bytes after its code: NUL padding for shorter names, truncation for
  // longer ones. The leading zeros in "010" are read as decimal, which is why the first address
  // byte is 0x0A.
  const Case cases[] = {
      {"set_type default", [&] { return hand_.set_type(); }, "\x22\x01"},
      {"set_type left", [&] { return hand_.set_type("left"); }, std::string("\x22\x00", 2)},
      {"set_hand", [&] { return hand_.set_hand("abc"); }, std::string("\x21" "abc") + std::string(13, '\0')},
      {"set_hand empty", [&] { return hand_.set_hand(""); }, "\x21" + std::string(16, '\0')},
      {"set_hand long", [&] { return hand_.set_hand("abcdefghijklmnopqrst"); }, "\x21" "abcdefghijklmnop"},
      {"set_ip", [&] { return hand_.set_ip("192.168.1.10"); }, "\x23\xC0\xA8\x01\x0A"},
      {"set_ip leading zeros", [&] { return hand_.set_ip("010.001.000.255"); }, std::string("\x23\x0A\x01\x00\xFF", 5)},
      {"set_SN", [&] { return hand_.set_SN("1.2.3.4"); }, "\x25\x01\x02\x03\x04"},
      {"set_mac", [&] { return hand_.set_mac("0.0.0.0"); }, std::string("\x24\x00\x00\x00\x00", 5)},
      {"reset", [&] { return hand_.reset(); }, "\x26"},
  };
  for (const auto& c : cases) {
    device_.clear_requests();
    EXPECT_EQ(c.call(), FunctionResult::SUCCESS) << c.name;
    ASSERT_TRUE(device_.wait_for_requests(1, 1s)) << c.name;
    ASSERT_EQ(device_.requests_on(kComm).size(), 1u) << c.name;
    // Both sides are converted to hex so that a mismatch shows readable bytes, NULs included.
    EXPECT_EQ(to_hex(device_.requests_on(kComm)[0]), to_hex(c.bytes)) << c.name;
    EXPECT_TRUE(device_.requests_on(kCtrl).empty()) << c.name;
  }
  // set_ip only tells the hand its new address; the object keeps sending to the old one.
  EXPECT_EQ(hand_.ip, device_.host()) << "set_ip leaves the object's address alone";
}

// These failures are reported on standard output as a single line beginning "An error occurred: ",
// not through the log, and nothing is sent.
TEST_F(DexHandTest, DottedValuesThatCannotBeEncodedPrintOneLineAndSendNothing) {
  struct Case {
    const char* name;
    std::function<std::optional<FunctionResult>()> call;
  };
  const Case cases[] = {
      {"three parts", [&] { return hand_.set_ip("1.2.3"); }},
      {"five parts", [&] { return hand_.set_ip("1.2.3.4.5"); }},
      {"256", [&] { return hand_.set_ip("1.2.3.256"); }},
      {"negative", [&] { return hand_.set_SN("1.2.3.-1"); }},
      {"trailing dot", [&] { return hand_.set_ip("1.2.3."); }},
      {"colons", [&] { return hand_.set_mac("AA:BB:CC:DD:EE:FF"); }},
  };
  for (const auto& c : cases) {
    CapturedLog log;  // keeps log lines off standard output
    ::testing::internal::CaptureStdout();
    const auto result = c.call();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, FunctionResult::FAIL) << c.name;
    EXPECT_TRUE(printed.starts_with("An error occurred: ")) << c.name << ": " << printed;
    // Exactly one newline means exactly one printed line per failure.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << c.name;
  }
  EXPECT_FALSE(device_.wait_for_requests(1, 100ms));
}

TEST_F(DexHandTest, InterfaceOperationsItDoesNotOfferDoNothing) {
  // The calls go through the Hand interface; operations DexHand does not provide answer nullopt
  // rather than SUCCESS or FAIL, and they send nothing.
  Hand& hand = hand_;
  EXPECT_EQ(hand.get_temperature().result, std::nullopt);
  EXPECT_EQ(hand.get_pos().result, std::nullopt);
  EXPECT_EQ(hand.get_force().result, std::nullopt);
  EXPECT_EQ(hand.set_pos({1, 2, 3, 4, 5, 6}), std::nullopt);
  EXPECT_EQ(hand.set_speed({1, 2, 3, 4, 5, 6}), std::nullopt);
  EXPECT_EQ(hand.set_force_limit({1, 2, 3, 4, 5, 6}), std::nullopt);
  EXPECT_EQ(hand.save_config_flash(), std::nullopt);
  EXPECT_FALSE(device_.wait_for_requests(1, 100ms));
  // ...while the operations it offers answer through the interface too.
  answer_with("3 ");
  // A reply with a single value parses to a one-element list.
  EXPECT_EQ(hand.get_angle().values, (std::vector<double>{3}));
}

// A program that holds the hand as a Hand& reaches the hand's set-points too.
TEST_F(DexHandTest, SetPointsOfTheInterfaceReachTheHand) {
  Hand& hand = hand_;
  // Six values through the interface produce the same frame as set_angle with id 0.
  EXPECT_EQ(hand.set_angle({1, 2, 3, 4, 5, 6}), FunctionResult::SUCCESS);
  ASSERT_TRUE(device_.wait_for_requests(1, 1s));
  EXPECT_EQ(to_hex(device_.requests_on(kCtrl).at(0)),
            "01 11 00 00 3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00");
  device_.clear_requests();

  // One current limit per finger, in finger order.
  EXPECT_EQ(hand.set_current_limit({10, 20, 30, 40, 50, 60}), FunctionResult::SUCCESS);
  // The interface's all-finger current limit becomes six separate one-finger frames, ids 1 to 6 in
  // order, so the test waits for all six.
  ASSERT_TRUE(device_.wait_for_requests(6, 1s));
  std::vector<std::string> frames;
  for (const auto& frame : device_.requests_on(kCtrl)) frames.push_back(to_hex(frame));
  EXPECT_EQ(frames, (std::vector<std::string>{"01 0A 00 01 41 20 00 00", "01 0A 00 02 41 A0 00 00",
                                              "01 0A 00 03 41 F0 00 00", "01 0A 00 04 42 20 00 00",
                                              "01 0A 00 05 42 48 00 00", "01 0A 00 06 42 70 00 00"}));
  device_.clear_requests();

  // Too few limits, or one that cannot be encoded: no finger is set.
  CapturedLog log;
  // Validation runs before any frame is sent: a missing value, one value too large for float32, or
  // a short angle list each leave every finger unchanged.
  EXPECT_EQ(hand.set_current_limit({1, 2, 3, 4, 5}), FunctionResult::FAIL);
  EXPECT_EQ(hand.set_current_limit({1, 2, 3, 4, 5, 1e300}), FunctionResult::FAIL);
  EXPECT_EQ(hand.set_angle({1, 2, 3}), FunctionResult::FAIL);
  EXPECT_FALSE(device_.wait_for_requests(1, 100ms));
  // Each of the three failures logs exactly one line, naming the interface operation that failed.
  ASSERT_EQ(log.messages().size(), 3u);
  EXPECT_EQ(log.messages()[0], "set_current_limit failed: needs 6 values, got 5");
  EXPECT_TRUE(log.messages()[1].starts_with("set_current_limit failed: ")) << log.messages()[1];
  EXPECT_TRUE(log.messages()[2].starts_with("set_angle failed: ")) << log.messages()[2];
}

TEST_F(DexHandTest, AFailedSendAnswersFailAndTheHandStaysUsable) {
  CapturedLog log;
  // 70000 bytes is more than a single UDP datagram over IPv4 can carry, so the send itself fails
  // and reports the system's error.
  EXPECT_EQ(hand_.send_messages(std::string(70000, 'x'), kCtrl), FunctionResult::FAIL);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_TRUE(log.messages()[0].starts_with("send_message failed: [Errno 90]")) << log.messages()[0];
  // After the failed send, both a raw send and a regular command still succeed on the same socket.
  EXPECT_EQ(hand_.send_messages("\x01\x02\x03\x04", kCtrl), FunctionResult::SUCCESS);
  EXPECT_EQ(hand_.clean_error(), FunctionResult::SUCCESS);
  // Two frames are expected: the raw four bytes first, then clean_error's frame.
  ASSERT_TRUE(device_.wait_for_requests(2, 1s));
  EXPECT_EQ(device_.requests_on(kCtrl)[0], "\x01\x02\x03\x04");
}

}  // namespace
}  // namespace zq_pnx_krt_test
}  // namespace tarvic_core::pnx
