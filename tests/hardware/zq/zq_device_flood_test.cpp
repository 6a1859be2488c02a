// Every device family of hardware/zq against a stranger's flood and a silent device: each
// call returns within its time-out plus kMargin, and the log holds a few lines of each kind
// and device, then how many were left out. The same families keep a pass phrase out of every
// line, however the device spells it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "support/pass_phrase_spellings.hpp"
#include "support/scripted_udp_device.hpp"
#include "support/stranger_flood.hpp"
#include "tarvic_core/hardware/zq/zq_ioboard_typea.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_byte.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_Inspire.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_krt.hpp"
#include "tarvic_core/hardware/zq/zq_sensor_ethernet.hpp"
#include "zq_mvj_test_support.hpp"
#include "zq_mvk_test_support.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::ScriptedUdpDevice;

// What a call may take beyond its time-outs on a loaded machine; a call that lets the flood
// hold it takes as long as the flood lasts (seconds).
constexpr auto kMargin = 100ms;
constexpr int kCalls = 6;  // one more than the lines a kind and device may write per window
// kTimeout is the 0.05 s given in seconds to the socket sets and hands; kTimeoutMs is the same
// span as a duration, for deadlines and the boards' set_timeout.
constexpr double kTimeout = 0.05;
constexpr auto kTimeoutMs = 50ms;

using Row = testing_support::FloodRow;
using testing_support::run_flood_rows;

// Splits printed text at newlines: a final piece without a newline still counts as a line, and
// empty text gives no lines.
std::vector<std::string> stdout_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- smart actuators -----------------------------------------------------------------------

class SilentActuators : public ::testing::Test {
 protected:
  // Registers both scripted devices in one socket set built with kTimeout; ips_ holds their hosts
  // in the order a_, b_. The body runs after every member is built, so the hosts exist by then.
  SilentActuators() : set_(zq_mvk_test::make_set(kTimeout)) {
    for (auto* device : {&a_, &b_}) {
      ips_.push_back(device->host());
      zq_mvk_test::register_actuator(ips_.back(), set_);
    }
  }
  ScriptedUdpDevice a_{"", {2333, 2334, 2335}};
  ScriptedUdpDevice b_{"", {2333, 2334, 2335}};
  std::shared_ptr<zq_mvk::MVKSocket> set_;
  std::vector<std::string> ips_;
  CapturedLog log_;
};

TEST_F(SilentActuators, EveryCallKeepsItsDeadlineUnderAFloodAndTheLogStaysBounded) {
  using namespace zq_mvk;
  // With both devices silent, every call below sees no reply: false for the JSON single call, a
  // return of -1 in the group table, a timeout of 1 in the fast reads.
  const std::string a = ips_[0], b = ips_[1];
  const auto json_single = [a] {
    Json request{{"method", "GET"}, {"reqTarget", "/measured"}};
    EXPECT_FALSE(json_protocol_send_recv(a, 2333, request));
  };
  const auto json_group = [this] {
    std::vector<Json> requests(2, Json{{"method", "GET"}, {"reqTarget", "/measured"}});
    const auto table = json_protocol_group_send_recv(ips_, 2333, requests);
    // Only a's entry is checked; a is the device whose asker the warm-up returns.
    EXPECT_EQ((*table)[ips_[0]]["return"], -1);
  };
  const auto fast_single = [a] { EXPECT_EQ(protocol_fast::fast_get_pvc(a).timeout, 1); };
  const auto fast_group = [this] { EXPECT_EQ(protocol_fast::fast_get_pvc_group(ips_).timeouts, (std::vector<int>{1, 1})); };
  // Flood payload of the two fast rows, a byte datagram; the JSON rows flood with a JSON status
  // text instead.
  const std::string stranger_pvc = testing_support::bytes_of({0x1A, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Builds a row's warm-up: it runs the call once, so the device has seen a request on that port,
  // then returns asker_of for a_ on that port.
  const auto warm = [this](const std::function<void()>& call, std::uint16_t port) {
    return [this, call, port] {
      call();
      return testing_support::asker_of(a_, port);
    };
  };
  // Deadlines follow the waits a call makes: a single call one time-out, 50 + 100 = 150 ms, a
  // group call over both silent devices two, 2 × 50 + 100 = 200 ms. Each expected line is paired
  // with its kind; the JSON lines spell ip, the fast ones IP.
  const std::vector<Row> rows = {
      {"JSON single", warm(json_single, 2333), R"({"status": "OK"})", json_single, kCalls, kTimeoutMs + kMargin,
       {{"zq_mvk receive wrong ip address (", "zq_mvk receive wrong ip address"},
        {a + " zq_mvk timeout{", "zq_mvk timeout"}}},
      {"JSON group", warm(json_group, 2333), R"({"status": "OK"})", json_group, kCalls, 2 * kTimeoutMs + kMargin,
       {{"zq_mvk receive wrong ip address (", "zq_mvk receive wrong ip address"},
        {a + " zq_mvk timeout", "zq_mvk timeout"},
        {b + " zq_mvk timeout", "zq_mvk timeout"}}},
      {"fast single", warm(fast_single, 2335), stranger_pvc, fast_single, kCalls, kTimeoutMs + kMargin,
       {{"zq_mvk receive wrong IP address (", "zq_mvk receive wrong IP address"},
        {a + " zq_mvk timeout. ", "zq_mvk timeout"}}},
      {"fast group", warm(fast_group, 2335), stranger_pvc, fast_group, kCalls, 2 * kTimeoutMs + kMargin,
       {{"zq_mvk receive wrong IP address (", "zq_mvk receive wrong IP address"},
        {a + " zq_mvk timeout", "zq_mvk timeout"},
        {b + " zq_mvk timeout", "zq_mvk timeout"}}},
  };
  // The reader and the clearer let run_flood_rows count and reset this fixture's captured log.
  run_flood_rows(rows, [this] { return log_.messages(); }, [this] { log_.clear(); });
}

// ---- smart encoders ------------------------------------------------------------------------

class SilentEncoders : public ::testing::Test {
 protected:
  // Same setup as the actuators, with the encoder socket set and registration.
  SilentEncoders() : set_(zq_mvj_test::make_set(kTimeout)) {
    for (auto* device : {&a_, &b_}) {
      ips_.push_back(device->host());
      zq_mvj_test::register_encoder(ips_.back(), set_);
    }
  }
  ScriptedUdpDevice a_{"", {2333, 2334, 2335}};
  ScriptedUdpDevice b_{"", {2333, 2334, 2335}};
  std::shared_ptr<zq_mvj::MVJSocket> set_;
  std::vector<std::string> ips_;
  CapturedLog log_;
};

// Only JSON calls are exercised for the encoders, so both rows warm up on port 2333 and share one
// status-and-angle flood text.
TEST_F(SilentEncoders, EveryCallKeepsItsDeadlineUnderAFloodAndTheLogStaysBounded) {
  const std::string a = ips_[0], b = ips_[1];
  const auto single = [a] {
    Json request{{"method", "GET"}, {"reqTarget", "/measured"}};
    EXPECT_FALSE(zq_mvj::json_protocol_send_recv(a, 2333, request));
  };
  const auto group = [this] {
    std::vector<Json> requests(2, Json{{"method", "GET"}, {"reqTarget", "/measured"}});
    const auto table = zq_mvj::json_protocol_group_send_recv(ips_, 2333, requests);
    // The group row checks b's entry, where the actuator test checks a's.
    EXPECT_EQ((*table)[ips_[1]]["return"], -1);
  };
  const auto warm = [this](const std::function<void()>& call) {
    return [this, call] {
      call();
      return testing_support::asker_of(a_, 2333);
    };
  };
  const std::vector<Row> rows = {
      {"single", warm(single), R"({"status": "OK", "angle": 1.0})", single, kCalls, kTimeoutMs + kMargin,
       {{"zq_mvj receive wrong ip address (", "zq_mvj receive wrong ip address"},
        {a + " zq_mvj timeout{", "zq_mvj timeout"}}},
      {"group", warm(group), R"({"status": "OK", "angle": 1.0})", group, kCalls, 2 * kTimeoutMs + kMargin,
       {{"zq_mvj receive wrong ip address (", "zq_mvj receive wrong ip address"},
        {a + " zq_mvj timeout", "zq_mvj timeout"},
        {b + " zq_mvj timeout", "zq_mvj timeout"}}},
  };
  run_flood_rows(rows, [this] { return log_.messages(); }, [this] { log_.clear(); });
}

// ---- IO board and sensor boards ------------------------------------------------------------

TEST(SilentBoards, EveryCallKeepsItsDeadlineUnderAFloodAndTheLogStaysBounded) {
  ScriptedUdpDevice io_board("", {zq_ioboard_typea::PORT_io});
  ScriptedUdpDevice sensor_board("", {zq_sensor_ethernet::BOARD_PORT});
  // set_timeout hands back the previous time-out; both are kept and restored at the end of the
  // test.
  const auto io_timeout = zq_ioboard_typea::set_timeout(kTimeoutMs);
  const auto sensor_timeout = zq_sensor_ethernet::set_timeout(kTimeoutMs);
  const std::string io = io_board.host(), sensor = sensor_board.host();

  // A silent IO board reads as TIMEOUT, while the sensor board's key-state read reports FAIL.
  const auto get_info = [io] { EXPECT_EQ(zq_ioboard_typea::getInfo(io).result, FunctionResult::TIMEOUT); };
  const auto key_state = [sensor] {
    EXPECT_EQ(zq_sensor_ethernet::ethernet_wsu_get_key_state(sensor).result, FunctionResult::FAIL);
  };
  {
    // The IO board prints its lines.
    testing::internal::CaptureStdout();
    const std::vector<Row> rows = {
        {"IO board", [&] {
           // The warm-up makes one call before asker_of is taken from the board's port.
           get_info();
           return testing_support::asker_of(io_board, zq_ioboard_typea::PORT_io);
         },
         R"({"status": "OK"})", get_info, kCalls, kTimeoutMs + kMargin,
         {{"zq_ioboard_typea receive wrong ip address (", "zq_ioboard_typea receive wrong ip address"}}},
    };
    std::string printed;
    // The reader moves what stdout holds into printed and restarts the capture, so capture stays
    // on across reads and each read sees every line printed so far.
    run_flood_rows(
        rows,
        [&] {
          printed += testing::internal::GetCapturedStdout();
          testing::internal::CaptureStdout();
          return stdout_lines(printed);
        },
        [&] {
          // The clearer throws away what was captured and starts capturing again.
          testing::internal::GetCapturedStdout();
          testing::internal::CaptureStdout();
        });
    // Ends the capture begun above, so later output goes to the real stdout again.
    testing::internal::GetCapturedStdout();
  }
  {
    CapturedLog log;
    const std::vector<Row> rows = {
        {"sensor board", [&] {
           key_state();
           return testing_support::asker_of(sensor_board, zq_sensor_ethernet::BOARD_PORT);
         },
         R"({"key_state": [1, 1, 1, 1]})", key_state, kCalls, kTimeoutMs + kMargin,
         {{"ZQ Ethernet " + sensor + " dropped a datagram from ", "ZQ Ethernet dropped a datagram"},
          {"ZQ Ethernet didn't receive anymore data! [Timeout]", "ZQ Ethernet didn't receive anymore data! [Timeout]"}}},
    };
    run_flood_rows(rows, [&] { return log.messages(); }, [&] { log.clear(); });
  }
  // Hands the saved time-outs back to both boards.
  zq_ioboard_typea::set_timeout(io_timeout);
  zq_sensor_ethernet::set_timeout(sensor_timeout);
}

// ---- hands -----------------------------------------------------------------------------------

TEST(SilentHands, EveryCallKeepsItsDeadlineUnderAFloodAndTheLogStaysBounded) {
  ScriptedUdpDevice inspire_device("", {pnx::PNXPort::PORT_CTRL, pnx::PNXPort::PORT_COMM});
  ScriptedUdpDevice dex_device("", {pnx::PNXPort::PORT_CTRL, pnx::PNXPort::PORT_COMM});
  // Each hand gets kTimeout, in seconds, as its time-out.
  pnx::InspireHand inspire(inspire_device.host(), kTimeout);
  pnx::DexHand dex(dex_device.host(), kTimeout);
  CapturedLog log;
  // A silent hand's read reports FAIL, not TIMEOUT.
  const auto get_pos = [&] { EXPECT_EQ(inspire.get_pos().result, FunctionResult::FAIL); };
  const auto get_angle = [&] { EXPECT_EQ(dex.get_angle().result, FunctionResult::FAIL); };
  // The hands drop strangers without a word: only their time-out lines are counted, one per call.
  const std::vector<Row> rows = {
      {"Inspire", [&] {
         get_pos();
         return testing_support::asker_of(inspire_device, pnx::PNXPort::PORT_CTRL);
       },
       "\x90\xEB\x01\x0F\x11\x0A\x06", get_pos, kCalls, kTimeoutMs + kMargin,
       {{"get_message failed: timed out", "get_message failed"}}},
      {"DexHand", [&] {
         get_angle();
         return testing_support::asker_of(dex_device, pnx::PNXPort::PORT_COMM);
       },
       "1.0 2.0 3.0 4.0 5.0 6.0 ", get_angle, kCalls, kTimeoutMs + kMargin,
       {{"get_message failed: timed out", "get_message failed"}}},
  };
  run_flood_rows(rows, [&] { return log.messages(); }, [&] { log.clear(); });
}

// ---- pass phrases ----------------------------------------------------------------------------

// However a device or a stranger spells the pass phrase, in a reply, a refused reply, a stranger's
// datagram or a cut reply, no line of any family shows it (debug lines included).
TEST(PassPhrase, NoLogLineOfAnyFamilyShowsIt) {
  ScriptedUdpDevice actuator("", {2333, 2334, 2335});
  ScriptedUdpDevice encoder("", {2333, 2334, 2335});
  ScriptedUdpDevice io_board("", {zq_ioboard_typea::PORT_io});
  ScriptedUdpDevice sensor_board("", {zq_sensor_ethernet::BOARD_PORT});
  auto mvk_set = zq_mvk_test::make_set(kTimeout);
  // Debug lines are switched on for both sets, so they are checked for the pass phrase too.
  mvk_set->flag_debug = true;
  auto mvj_set = zq_mvj_test::make_set(kTimeout);
  mvj_set->flag_debug = true;
  zq_mvk_test::register_actuator(actuator.host(), mvk_set);
  zq_mvj_test::register_encoder(encoder.host(), mvj_set);
  const auto io_timeout = zq_ioboard_typea::set_timeout(kTimeoutMs);
  const auto sensor_timeout = zq_sensor_ethernet::set_timeout(kTimeoutMs);
  // The stranger's datagrams come from this free loopback host.
  const std::string stranger = testing_support::free_loopback_host();

  CapturedLog log;
  for (const auto& spelling : testing_support::pass_phrase_spellings()) {
    SCOPED_TRACE(spelling.name);
    // Log and stdout start empty for each spelling, so every check below covers only that
    // spelling's lines.
    log.clear();
    testing::internal::CaptureStdout();
    // A stranger's datagram with the pass phrase before the reply, then the reply (refused,
    // accepted, cut).
    const auto replies = [&](std::string status, bool cut) {
      const std::string text = testing_support::reply_with(spelling, status, cut);
      // The stranger's datagram goes first, then the same text from the device itself 2 ms later.
      return std::vector<DeviceAction>{{.bytes = text, .from_host = stranger}, {.bytes = text, .delay = 2ms}};
    };
    for (auto* device : {&actuator, &encoder}) {
      // Each script holds one reply per call below: three on 2333 for the three single calls, two
      // on 2334 for the two group rounds, one on 2335 for the single fast call.
      device->script(2333, {replies("OK", false), replies("ERROR", false), replies("OK", true)});
      device->script(2334, {replies("OK", false), replies("ERROR", false)});
      device->script(2335, {replies("OK", false)});
    }
    // The request itself carries kSecret as its password, so lines about what is sent are checked
    // as well as lines about replies.
    const Json request{{"method", "SET"}, {"reqTarget", "/config"}, {"password", std::string(testing_support::kSecret)}};
    for (int n = 0; n < 3; ++n) {
      Json mvk_request = request, mvj_request = request;
      zq_mvk::json_protocol_send_recv(actuator.host(), 2333, mvk_request);
      zq_mvj::json_protocol_send_recv(encoder.host(), 2333, mvj_request);
    }
    for (int n = 0; n < 2; ++n) {
      std::vector<Json> mvk_requests{request}, mvj_requests{request};
      zq_mvk::json_protocol_group_send_recv(std::vector<std::string>{actuator.host()}, 2334, mvk_requests);
      zq_mvj::json_protocol_group_send_recv(std::vector<std::string>{encoder.host()}, 2334, mvj_requests);
    }
    zq_mvk::fast_protocol_send_recv(actuator.host(), 2335, zq_mvk::Bytes{0x1A});
    // The IO and sensor boards each get one accepted reply and one call.
    io_board.script(zq_ioboard_typea::PORT_io, {replies("OK", false)});
    zq_ioboard_typea::getRoot(io_board.host());
    sensor_board.script(zq_sensor_ethernet::BOARD_PORT, {replies("OK", false)});
    zq_sensor_ethernet::ethernet_wsu_get_key_state(sensor_board.host());

    const std::string printed = testing::internal::GetCapturedStdout();
    // More than ten lines shows the calls did log, so the empty results below are not met by a
    // silent log alone.
    EXPECT_GT(log.messages().size(), 10u);
    EXPECT_EQ(testing_support::lines_showing_secret(log.messages()), std::vector<std::string>{});
    // Lines printed to stdout, as the IO board does, are searched the same way.
    EXPECT_EQ(testing_support::lines_showing_secret(stdout_lines(printed)), std::vector<std::string>{});
  }
  zq_ioboard_typea::set_timeout(io_timeout);
  zq_sensor_ethernet::set_timeout(sensor_timeout);
}

}  // namespace
}  // namespace tarvic_core
