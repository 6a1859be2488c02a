// Protocol v2 group operations against three fake drives, each on its own loopback address.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include "support/captured_log.hpp"
#include "support/fake_zelk_drive.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"

namespace tarvic_core::testing_support {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace yb_zelk_v2_group_test {
namespace {

namespace v2 = tarvic_core::yb_zelk_v2;
using yb::FunctionResult;
using yb::ZelkValue;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// Tests the v2 group calls, which send one request per listed address and return one result per
// address in list order. The fixture gives three fake drives their own loopback addresses and
// preset members for the position, error and encoder readiness targets, with drive 1 reporting not
// ready. It also replaces the module's sleep with a recorder, so pauses are checked without
// waiting. Cases cover reply order, a silent drive, stray and duplicate datagrams, lists refused
// before any send, refused statuses, per-drive input modes, repeated addresses and the real pause.
// Most checks compare log lines above DEBUG severity, because those show which path a call took.
constexpr auto kCtrl = FakeZelkDrive::kCtrlPort;
constexpr auto kComm = FakeZelkDrive::kCommPort;
// Short names keep the expected result lists readable.
constexpr auto S = FunctionResult::SUCCESS;
constexpr auto F = FunctionResult::FAIL;

// Wraps a Json in the optional value that group reads return; std::nullopt stands for a slot with
// no value.
ZelkValue value(Json json) { return ZelkValue(std::move(json)); }

class YbZelkV2Group : public ::testing::Test {
 protected:
  void SetUp() override {
    v2::module_state().set_zelk_debug(false);
    v2::module_state().set_sleep([this](yb::ZelkSeconds duration) { pauses.push_back(duration.count()); });
    for (std::size_t i = 0; i < drives.size(); ++i) {
      ips.push_back(drives[i].ip());
      // Drive i reports position 1 + i, so drive 0 gives 1.0 and drive 2 gives 3.0, and its axis
      // error is i.
      drives[i].set_members("/m1/CVP", {{"position", 1.0 + i}, {"velocity", 0}, {"current", 0.5}});
      drives[i].set_members("/m1/error", {{"axis", i}, {"motor", 0}});
      // Only drive 1 reports false, which gives the expected [true, false, true].
      drives[i].set_members("/m1/encoder/is_ready", {{"property", i != 1}});
    }
  }
  void TearDown() override {
    v2::module_state().set_sleep({});
    v2::module_state().set_zelk_debug(false);
  }
  // Keeps each non-DEBUG entry as "SEVERITY: message", the form the expected lines are written in.
  std::vector<std::string> not_debug() const {
    std::vector<std::string> out;
    for (const auto& entry : log.entries()) {
      if (entry.severity != "DEBUG") out.push_back(entry.severity + ": " + entry.message);
    }
    return out;
  }
  // Counts the requests seen on all ports of every drive; a count of zero shows that nothing was
  // sent.
  std::size_t requests_everywhere() {
    std::size_t count = 0;
    for (auto& drive : drives) count += drive.device().requests().size();
    return count;
  }

  std::array<FakeZelkDrive, 3> drives;
  std::vector<std::string> ips;
  CapturedLog log;
  std::vector<double> pauses;
};

TEST_F(YbZelkV2Group, ResultsComeInListOrderWhateverOrderRepliesArrive) {
  // Drive 0 answers last and drive 1 before it, so reply order differs from list order.
  drives[0].set_delay(milliseconds(40));
  drives[1].set_delay(milliseconds(20));
  EXPECT_EQ(v2::enable_group({.server_ips = ips}), (std::vector<FunctionResult>{S, S, S}));
  // Enabling a group is followed by one pause of 1.0 second, recorded by the hook and not slept.
  EXPECT_EQ(pauses, std::vector<double>{1.0});
  // Group enable is sent on the comm port, while the single-drive test expects single enable on
  // the control port.
  EXPECT_EQ(drives[0].requests_on(kComm).back(), R"({"method": "SET", "reqTarget": "/m1/requested_state", "property": 8})");
  const std::vector<int> motors{0, 1, 0};
  // The motor list picks a motor per drive: drive 2 gets motor 0, and its disable goes to /m0 on
  // the control port.
  EXPECT_EQ(v2::disable_group({.server_ips = ips, .motor_numbers = std::span<const int>(motors)}),
            (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(drives[2].requests_on(kCtrl).back(), R"({"method": "SET", "reqTarget": "/m0/requested_state", "property": 1})");
  EXPECT_EQ(v2::clear_error_group({.server_ips = ips}), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(drives[1].requests_on(kComm).back(), R"({"method": "SET", "reqTarget": "/m1/error", "clear_error": true})");
  EXPECT_EQ(v2::reboot_group(ips), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(v2::get_root_group(ips), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(v2::get_state_group({.server_ips = ips}), (std::vector<std::optional<FunctionResult>>{S, S, S}));
  EXPECT_EQ(v2::set_linear_count_group({.server_ips = ips}), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(drives[0].requests_on(kComm).back(), R"({"method": "SET", "reqTarget": "/m1/encoder", "set_linear_count": 0})");

  auto pvc = v2::get_pvc_group({.server_ips = ips});
  EXPECT_EQ(pvc.positions, (std::vector<ZelkValue>{value(1.0), value(2.0), value(3.0)}));
  EXPECT_EQ(pvc.outcomes, (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(drives[0].requests_on(kCtrl).back(), R"({"method": "GET", "reqTarget": "/m1/CVP"})");
  auto errors = v2::get_error_group({.server_ips = ips});
  EXPECT_EQ(errors.axis, (std::vector<ZelkValue>{value(0), value(1), value(2)}));
  // No encoder member is set on the error target, so every encoder slot is nullopt.
  EXPECT_EQ(errors.encoders, (std::vector<ZelkValue>{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(v2::encoder_is_ready_group({.server_ips = ips}), (std::vector<ZelkValue>{value(true), value(false), value(true)}));
  EXPECT_TRUE(not_debug().empty());
}

TEST_F(YbZelkV2Group, SilentDriveCostsOneTimeoutAndFailsAtItsPlace) {
  // Drive 1 never answers on any port.
  drives[1].set_silent(true);
  const std::string silent = ips[1];
  struct Case {
    std::string name;
    std::function<std::vector<FunctionResult>()> call;
    std::vector<std::string> lines;
  };
  // Each case gives the time-out line and a second line for drive 1's failure; the second line
  // differs between calls, so it pins down each call's own failure path.
  const std::vector<Case> cases = {
      {"enable_group", [&] { return v2::enable_group({.server_ips = ips}); },
       {"ERROR: ZELKV2 enable_group() Didn't receive enough data! [Timeout]", "WARNING: ZELKV2 enable_group() except"}},
      {"disable_group", [&] { return v2::disable_group({.server_ips = ips}); },
       {"ERROR: ZELKV2 disable_group() Didn't receive enough data! [Timeout]", "ERROR: " + silent + "  receive value is None!"}},
      {"reboot_group", [&] { return v2::reboot_group(ips); },
       {"ERROR: ZELKV2 reboot_group() Didn't receive enough data! [Timeout]", "WARNING: " + silent + " ZELKV2 reboot_group() except"}},
      {"get_root_group", [&] { return v2::get_root_group(ips); },
       {"ERROR: ZELKV2 get_root_group() Didn't receive enough data! [Timeout]", "WARNING: ZELKV2 get_root_group() except"}},
      {"set_linear_count_group", [&] { return v2::set_linear_count_group({.server_ips = ips}); },
       {"ERROR: ZELKV2 set_linear_count_group() Didn't receive enough data! [Timeout]", "ERROR: " + silent + " receive data decode error!"}},
      {"get_error_group", [&] { return v2::get_error_group({.server_ips = ips}).outcomes; },
       {"ERROR: ZELKV2 get_error_group() Didn't receive enough data! [Timeout]", "WARNING: " + silent + " ZELKV2 get_error_group() except"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // Timing the whole call shows that the silent drive does not keep the call waiting once per
    // drive.
    const auto start = Clock::now();
    EXPECT_EQ(c.call(), (std::vector<FunctionResult>{S, F, S}));
    EXPECT_LT(Clock::now() - start, milliseconds(1500));  // the lines show that one turn waited
    EXPECT_EQ(not_debug(), c.lines);
  }
  log.clear();
  // get_state_group marks the silent drive with nullopt, not FAIL.
  EXPECT_EQ(v2::get_state_group({.server_ips = ips}), (std::vector<std::optional<FunctionResult>>{S, std::nullopt, S}));
  auto pvc = v2::get_pvc_group({.server_ips = ips});
  EXPECT_EQ(pvc.positions, (std::vector<ZelkValue>{value(1.0), std::nullopt, value(3.0)}));
  const auto lines = not_debug();
  // Five lines in all: two from get_state_group, then three from get_pvc_group, whose reply table
  // comes before its time-out line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2].rfind("ERROR: {'" + ips[0] + "': {'data': b'", 0), 0u);  // the table before the time-out
  EXPECT_EQ(lines[3], "ERROR: ZELKV2 get_pvc_group() Didn't receive enough data! [Timeout]");
  EXPECT_EQ(lines[4], "WARNING: " + silent + " ZELKV2 get_pvc_group() except");
}

// A stranger's datagram, a second reply of one drive and a junk datagram must not take a
// turn, or the last drive's reply is left queued and judged a failure.
TEST_F(YbZelkV2Group, StrangerDuplicateAndJunkSpendNoTurn) {
  // An unused loopback address whose datagrams carry drive 0's reply.
  const std::string stranger = free_loopback_host();
  drives[2].set_delay(milliseconds(120));  // the noise comes first, even on a loaded machine
  // On both ports drive 0 sends its reply once from the stranger's address and twice from its own,
  // so every exchange sees a stranger and a duplicate.
  for (std::uint16_t port : {kCtrl, kComm}) {
    drives[0].device().respond(port, [&](const DeviceRequest& request) {
      const std::string reply = drives[0].reply_to(request.bytes);
      return std::vector<DeviceAction>{{.bytes = reply, .from_host = stranger}, {.bytes = reply, .repeat = 2}};
    });
  }
  // Only the stranger is logged; the duplicate passes without a line.
  EXPECT_EQ(v2::enable_group({.server_ips = ips}), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(not_debug(), std::vector<std::string>{"WARNING: ZELKV2 enable_group() receive wrong ip address ('" + stranger +
                                                  "', 2334)"});
  log.clear();
  EXPECT_EQ(v2::clear_error_group({.server_ips = ips}), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(v2::get_pvc_group({.server_ips = ips}).outcomes, (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(v2::disable_group({.server_ips = ips}), (std::vector<FunctionResult>{S, S, S}));
  // Leftover datagrams from earlier exchanges show up as two except lines and one wrong-address
  // line on port 2333, yet every group still succeeds for all three drives.
  EXPECT_EQ(not_debug(), (std::vector<std::string>{"WARNING: ZELKV2 clear_error_group() except",
                                                   "WARNING: ZELKV2 get_pvc_group() except",
                                                   "WARNING: ZELKV2 receive wrong ip address  ('" + stranger + "', 2333)"}));
  // Junk from a listed drive is kept until its real reply replaces it.
  drives[1].device().respond(kComm, [&](const DeviceRequest& request) {
    return std::vector<DeviceAction>{{.bytes = "garbage"}, {.bytes = drives[1].reply_to(request.bytes), .delay = milliseconds(10)}};
  });
  log.clear();
  // Drive 1's garbage datagram is followed 10 ms later by its real reply, and all three drives
  // still succeed.
  EXPECT_EQ(v2::get_root_group(ips), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(not_debug(), std::vector<std::string>{"WARNING: ZELKV2 get_root_group() except"});  // the stranger
}

TEST_F(YbZelkV2Group, BadListsFailBeforeAnythingIsSent) {
  // Each list is wrong for one drive: too short, a motor of 2, a name that is not an address, too
  // few counts; the warning names that drive and the whole group fails.
  const std::vector<int> short_motors{1, 1};
  const std::vector<int> motor_two{1, 2, 1};
  const std::vector<std::string> with_bad{ips[0], "drive-2", ips[2]};
  const std::vector<Json> two_counts{5, 6};
  EXPECT_EQ(v2::enable_group({.server_ips = ips, .motor_numbers = std::span<const int>(short_motors)}),
            (std::vector<FunctionResult>{F, F, F}));
  EXPECT_EQ(v2::get_pvc_group({.server_ips = ips, .motor_numbers = std::span<const int>(motor_two)}).positions,
            std::vector<ZelkValue>(3));
  EXPECT_EQ(v2::reboot_group(with_bad), (std::vector<FunctionResult>{F, F, F}));
  EXPECT_EQ(v2::set_linear_count_group({.server_ips = ips, .set_linear_counts = std::span<const Json>(two_counts)}),
            (std::vector<FunctionResult>{F, F, F}));
  v2::input_mode_group({.input_modes = two_counts, .server_ips = ips});
  EXPECT_EQ(not_debug(),
            (std::vector<std::string>{
                "WARNING: " + ips[2] + " ZELKV2 enable_group() motor_numbers has no entry for it, nothing was sent",
                "WARNING: " + ips[1] + " ZELKV2 get_pvc_group() motor_number 2 is neither 0 nor 1, nothing was sent",
                "WARNING: drive-2 ZELKV2 reboot_group() is not a dotted-decimal IPv4 address, nothing was sent",
                "WARNING: " + ips[2] + " ZELKV2 set_linear_count_group() set_linear_counts has no entry for it, nothing was sent",
                "WARNING: " + ips[2] + " ZELKV2 input_mode_group() input_modes has no entry for it, nothing was sent"}));
  // No recorded pause and, after a 50 ms wait, no request on any drive show that every check ran
  // before sending.
  EXPECT_TRUE(pauses.empty());
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(requests_everywhere(), 0u);
}

TEST_F(YbZelkV2Group, RefusalsAndReadinessTraces) {
  // Drive 1 replies with a status other than "OK", which get_state_group reports as FAIL and logs.
  drives[1].set_status("FAIL");
  EXPECT_EQ(v2::get_state_group({.server_ips = ips}), (std::vector<std::optional<FunctionResult>>{S, F, S}));
  EXPECT_EQ(not_debug(), std::vector<std::string>{"ERROR: " + ips[1] + " receive status is not OK!"});
  log.clear();
  // The readiness read traces every request and reply, and its result, whatever the switch holds.
  EXPECT_EQ(v2::encoder_is_ready_group({.server_ips = ips}), (std::vector<ZelkValue>{value(true), std::nullopt, value(true)}));
  EXPECT_EQ(not_debug(), std::vector<std::string>{"ERROR: " + ips[1] + " : Recv Data Error !"});
  // Counting by line prefix, the readiness read must log one send trace and one receive trace per
  // drive, with debug off.
  std::size_t sends = 0, receives = 0;
  for (const auto& line : log.messages()) {
    sends += line.rfind("ZELKV2 Send JSON Obj {", 0) == 0;
    receives += line.rfind("Server received from ('", 0) == 0;
  }
  EXPECT_EQ(sends, 3u);
  EXPECT_EQ(receives, 3u);
  // The last line lists the results in Python notation, with None for the missing slot.
  EXPECT_EQ(log.messages().back(), "is_readys = [True, None, True]");
}

TEST_F(YbZelkV2Group, InputModeGroupSetsEachDriveInTurn) {
  // Each drive gets its own mode and motor, and each request names that motor's config target.
  const std::vector<Json> modes{1, 5, 6};
  const std::vector<int> motors{0, 1, 1};
  v2::input_mode_group({.input_modes = modes, .server_ips = ips, .motor_numbers = std::span<const int>(motors)});
  EXPECT_EQ(drives[0].requests_on(kComm).at(0), R"({"method": "SET", "reqTarget": "/m0/controller/config", "input_mode": 1})");
  EXPECT_EQ(drives[2].requests_on(kComm).at(0), R"({"method": "SET", "reqTarget": "/m1/controller/config", "input_mode": 6})");
  EXPECT_TRUE(not_debug().empty());
}

TEST_F(YbZelkV2Group, RepeatedAddressIsAskedTwiceAndJudgedOnce) {
  const std::vector<std::string> twice{ips[0], ips[1], ips[0]};
  auto pvc = v2::get_pvc_group({.server_ips = twice});
  // Drive 0 appears twice: both requests reach it, both slots get its value, and nothing above
  // DEBUG is logged.
  EXPECT_EQ(pvc.positions, (std::vector<ZelkValue>{value(1.0), value(2.0), value(1.0)}));
  EXPECT_EQ(drives[0].requests_on(kCtrl).size(), 2u);
  EXPECT_EQ(v2::reboot_group(twice), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_TRUE(not_debug().empty());
}

TEST_F(YbZelkV2Group, EnablePauseIsRealWithoutTheSeam) {
  // With the sleep hook cleared and an empty address list, the call still waits at least one real
  // second and returns an empty list.
  v2::module_state().set_sleep({});
  const auto start = Clock::now();
  EXPECT_TRUE(v2::enable_group({}).empty());
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace yb_zelk_v2_group_test
}  // namespace tarvic_core::testing_support
