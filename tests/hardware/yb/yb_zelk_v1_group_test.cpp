// Protocol v1 group operations against three fake drives, each on its own loopback address.
#include <array>
#include <functional>

#include "yb_zelk_test_support.hpp"

namespace tarvic_core::testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
constexpr auto kCtrl = FakeZelkDrive::kCtrlPort;
constexpr auto kComm = FakeZelkDrive::kCommPort;
// Short names keep the expected result lists on one line.
constexpr auto S = FunctionResult::SUCCESS;
constexpr auto F = FunctionResult::FAIL;

// Each of the three drives gets member values offset by its index, so every slot of a result shows
// which drive filled it.
class YbZelkV1Group : public YbZelkV1Fixture {
 protected:
  void SetUp() override {
    YbZelkV1Fixture::SetUp();
    for (std::size_t i = 0; i < drives.size(); ++i) {
      ips.push_back(drives[i].ip());
      // For drive 2 this gives position 3.0, velocity 12 and current 0.5.
      drives[i].set_members("/m1/CVP", {{"position", 1.0 + i}, {"velocity", 10 + i}, {"current", 0.5}});
      drives[i].set_members("/m1/error", {{"axis", i}, {"motor", 0}, {"encoder", 0}});
      for (const char* target : {"/m1/setPosition", "/m1/setVelocity", "/m1/setCurrent"}) {
        // All three set targets echo position 100 plus the index, so set results can be matched to
        // their drive.
        drives[i].set_members(target, {{"position", 100.0 + i}, {"velocity", 0}, {"current", 0.25}});
      }
    }
  }
  // Replies arrive in reverse list order.
  void reverse_replies() {
    // Drive 2 has no delay, so replies come from drives 2, 1 and 0 in that order.
    drives[0].set_delay(milliseconds(40));
    drives[1].set_delay(milliseconds(20));
  }
  // Requests on every port of every drive; zero means nothing was sent anywhere.
  std::size_t requests_everywhere() {
    std::size_t count = 0;
    for (auto& drive : drives) count += drive.device().requests().size();
    return count;
  }

  std::array<FakeZelkDrive, 3> drives;
  std::vector<std::string> ips;
};

// Builds a Json list from a braced list of mixed numbers.
std::vector<Json> values(std::initializer_list<Json> list) { return std::vector<Json>(list); }

TEST_F(YbZelkV1Group, ResultsComeInListOrderWhateverOrderRepliesArrive) {
  reverse_replies();
  EXPECT_EQ(v1::enable_group(ips), (std::vector<FunctionResult>{S, S, S}));
  // Enabling takes one 1.0 s pause after its replies.
  EXPECT_EQ(pauses, std::vector<double>{1.0});
  EXPECT_EQ(v1::disable_group(ips), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(v1::clear_error_group(ips), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(v1::reboot_group(ips), (std::vector<FunctionResult>{S, S, S}));

  auto pvc = v1::get_pvc_group(ips);
  // Positions 1.0, 2.0 and 3.0 come back in list order despite reversed arrival, so results are
  // placed by address and not by arrival.
  EXPECT_EQ(pvc.positions, (std::vector<ZelkValue>{value(1.0), value(2.0), value(3.0)}));
  EXPECT_EQ(pvc.velocitys, (std::vector<ZelkValue>{value(10), value(11), value(12)}));
  EXPECT_EQ(pvc.outcomes, (std::vector<FunctionResult>{S, S, S}));

  const auto positions = values({0.5, 1, -2.25});
  const auto zeros = values({0, 0.0, 0.1});
  auto set = v1::set_position_group(
      {.server_ips = ips, .positions = positions, .velocity_ffs = zeros, .current_ffs = zeros});
  EXPECT_EQ(set.positions, (std::vector<ZelkValue>{value(100.0), value(101.0), value(102.0)}));
  // Drive 2 gets the third entry of every list. Numbers go out as given: the integer 1 stays 1 and
  // 0.0 keeps its decimal.
  EXPECT_EQ(drives[2].requests_on(kCtrl).back(),
            R"({"method": "SET", "reqTarget": "/m1/setPosition", "reply_enable": true, "position": -2.25, "velocity_ff": 0.1, "current_ff": 0.1})");
  EXPECT_EQ(drives[1].requests_on(kCtrl).back(),
            R"({"method": "SET", "reqTarget": "/m1/setPosition", "reply_enable": true, "position": 1, "velocity_ff": 0.0, "current_ff": 0.0})");
  // The positions list serves as velocities here, so drive 0 gets 0.5 with the integer current_ff
  // 0.
  v1::set_velocity_group({.server_ips = ips, .velocitys = positions, .current_ffs = zeros});
  EXPECT_EQ(drives[0].requests_on(kCtrl).back(),
            R"({"method": "SET", "reqTarget": "/m1/setVelocity", "reply_enable": true, "velocity": 0.5, "current_ff": 0})");
  auto current = v1::set_current_group({.server_ips = ips, .currents = positions});
  EXPECT_EQ(current.currents, (std::vector<ZelkValue>{value(0.25), value(0.25), value(0.25)}));
  EXPECT_EQ(drives[0].requests_on(kCtrl).back(),
            R"({"method": "SET", "reqTarget": "/m1/setCurrent", "reply_enable": true, "current": 0.5})");
  // Clearing errors and rebooting go to the comm port, while enabling and set points go to the
  // control port.
  EXPECT_EQ(drives[0].requests_on(kComm).front(), R"({"method": "SET", "reqTarget": "/m1/error", "clear_error": true})");
  EXPECT_EQ(drives[0].requests_on(kComm).back(), R"({"method": "SET", "reqTarget": "/", "property": "reboot"})");
  // Property 8 is AXIS_STATE_ENABLE.
  EXPECT_EQ(drives[0].requests_on(kCtrl).front(), R"({"method": "SET", "reqTarget": "/m1/requested_state", "property": 8})");

  // Reading errors logs three summary lines of per-drive values even with tracing off.
  auto errors = v1::get_error_group(ips);
  EXPECT_EQ(errors.axis, (std::vector<ZelkValue>{value(0), value(1), value(2)}));
  // The only lines with the debug switch off: the error read's three summaries.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"axis= [0, 1, 2]", "motor= [0, 0, 0]", "encoder= [0, 0, 0]"}));
}

TEST_F(YbZelkV1Group, SilentDriveCostsOneTimeoutAndFailsAtItsPlace) {
  drives[1].set_silent(true);
  const std::string silent = ips[1];
  struct Case {
    std::string name;
    std::function<std::vector<FunctionResult>()> call;
    std::vector<std::string> lines;  // warnings and errors, in order
  };
  const std::vector<Case> cases = {
      {"enable_group", [&] { return v1::enable_group(ips); },
       {"zelk_v1.enable_group() Didn't receive enough data! [Timeout]", "zelk_v1.enable_group() except"}},
      {"disable_group", [&] { return v1::disable_group(ips); },
       {"zelk_v1.disable_group() Didn't receive enough data! [Timeout]", silent + "  receive value is None!"}},
      {"clear_error_group", [&] { return v1::clear_error_group(ips); },
       {"zelk_v1.clear_error_group() Didn't receive enough data! [Timeout]", silent + " zelk_v1.clear_error_group() except"}},
      {"reboot_group", [&] { return v1::reboot_group(ips); },
       {"zelk_v1.reboot_group() Didn't receive enough data! [Timeout]", silent + " zelk_v1.reboot_group() except"}},
      {"set_linear_count_group", [&] { return v1::set_linear_count_group({.server_ips = ips}); },
       {"zelk_v1.set_linear_count_group() Didn't receive enough data! [Timeout]", silent + "  receive data decode error!"}},
      {"get_pvc_group", [&] { return v1::get_pvc_group(ips).outcomes; },
       {"{'" + ips[0] + "': {'data': b'{\"status\": \"OK\", \"reqTarget\": \"/m1/CVP\", \"position\": 1.0, \"velocity\": 10, "
        "\"current\": 0.5}'}, '" + ips[1] + "': {}, '" + ips[2] + "': {'data': b'{\"status\": \"OK\", \"reqTarget\": "
        "\"/m1/CVP\", \"position\": 3.0, \"velocity\": 12, \"current\": 0.5}'}}",
        "zelk_v1.get_pvc_group() Didn't receive enough data! [Timeout]", silent + " zelk_v1.get_pvc_group() except 2"}},
      {"get_error_group", [&] { return v1::get_error_group(ips).outcomes; },
       {"zelk_v1.get_error_group() Didn't receive enough data! [Timeout]", silent + " zelk_v1.get_error_group() except"}},
  };
  // Each case ends in S, F, S. Taking at least 190 ms, close to one 200 ms time-out, shows the
  // silent drive was waited for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const auto start = Clock::now();
    EXPECT_EQ(c.call(), (std::vector<FunctionResult>{S, F, S}));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, milliseconds(190));
    EXPECT_LT(elapsed, milliseconds(1500));  // the lines below show that one turn waited
    // Trace lines are dropped because their contents vary. The rest must match the case's lines
    // exactly and in order.
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
      if (entry.severity != "DEBUG") lines.push_back(entry.message);
    }
    EXPECT_EQ(lines, c.lines);
  }
  const auto zeros = values({0, 0, 0});
  log.clear();
  // Drive 1's slot is empty and the only line is the time-out, logged under the torque name.
  auto set = v1::set_current_group({.server_ips = ips, .currents = zeros});
  EXPECT_EQ(set.currents, (std::vector<ZelkValue>{value(0.25), std::nullopt, value(0.25)}));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"zelk_v1.set_input_torque_pt_group() Didn't receive enough data! [Timeout]"});
}

// A stranger's datagram, a drive's second reply and a junk datagram each must not take a
// turn, or the last drive's reply is left unread and judged a failure.
TEST_F(YbZelkV1Group, StrangerDuplicateAndJunkSpendNoTurn) {
  // A loopback host no drive uses, the source of the forged reply.
  const std::string stranger = free_loopback_host();
  drives[2].set_delay(milliseconds(120));  // the noise comes first, even on a loaded machine
  const auto noisy_first_drive = [&](std::uint16_t port) {
    // Drive 0 answers each request with its true reply sent from the stranger's host, then a junk
    // datagram, then its true reply twice. None of these may count as one of the three replies
    // waited for.
    drives[0].device().respond(port, [&](const DeviceRequest& request) {
      const std::string reply = drives[0].reply_to(request.bytes);
      return std::vector<DeviceAction>{{.bytes = reply, .from_host = stranger},
                                       {.bytes = "garbage"},
                                       {.bytes = reply, .repeat = 2}};
    });
  };
  noisy_first_drive(kCtrl);
  noisy_first_drive(kComm);
  const auto zeros = values({0, 0, 0});
  // Every call must still succeed.
  const auto all_ok = std::vector<FunctionResult>{S, S, S};
  struct Case {
    std::string name;
    std::function<std::vector<FunctionResult>()> call;
    std::vector<std::string> lines;
  };
  // The start of the stranger's address as the log writes it. 2333 is the control port.
  const std::string wrong = "('" + stranger + "', ";
  const std::vector<Case> cases = {
      {"enable_group", [&] { return v1::enable_group(ips); },
       {"zelk_v1.enable_group() receive wrong ip address  " + wrong + "2333)", "zelk_v1.enable_group() except"}},
      {"disable_group", [&] { return v1::disable_group(ips); },
       {"zelk_v1.disable_group() receive wrong ip address  " + wrong + "2333)",
        "zelk_v1.disable_group() except reply is not JSON"}},
      {"clear_error_group", [&] { return v1::clear_error_group(ips); }, {"zelk_v1.clear_error_group() except"}},
      {"set_linear_count_group", [&] { return v1::set_linear_count_group({.server_ips = ips}); },
       {"zelk_v1.set_linear_count_group() except"}},
      {"get_error_group", [&] { return v1::get_error_group(ips).outcomes; }, {"zelk_v1.get_error_group() except"}},
      {"get_pvc_group", [&] { return v1::get_pvc_group(ips).outcomes; },
       {"zelk_v1.get_pvc_group() except 1", "zelk_v1.get_pvc_group() except 1"}},
      {"set_position_group",
       [&] { return v1::set_position_group({.server_ips = ips, .positions = zeros, .velocity_ffs = zeros, .current_ffs = zeros}).outcomes; },
       {"zelk_v1.set_input_position_pt_group() except reply is not JSON"}},
  };
  // Each operation reports the noise in its own words, and some report only part of it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(c.call(), all_ok);
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
      if (entry.severity != "DEBUG") lines.push_back(entry.message);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(YbZelkV1Group, JunkFromADriveLeavesTheSetPointListsWhole) {
  // Drive 1 answers with cut-off JSON.
  drives[1].device().respond(kCtrl, [](const DeviceRequest&) { return std::vector<DeviceAction>{{.bytes = "{\"status\""}}; });
  const auto zeros = values({0, 0, 0});
  auto lists = v1::set_velocity_group({.server_ips = ips, .velocitys = zeros, .current_ffs = zeros});
  // All three slots stay in place, with nullopt and F at drive 1. The junk gives one except line,
  // and one time-out follows because no good reply came.
  EXPECT_EQ(lists.positions, (std::vector<ZelkValue>{value(100.0), std::nullopt, value(102.0)}));
  EXPECT_EQ(lists.outcomes, (std::vector<FunctionResult>{S, F, S}));
  EXPECT_EQ(lines_with("zelk_v1.set_input_velocity_pt_group() except"), 1u);
  EXPECT_EQ(lines_with("Didn't receive enough data"), 1u);
}

TEST_F(YbZelkV1Group, ShortListOrBadAddressFailsBeforeAnythingIsSent) {
  const auto two = values({1.0, 2.0});
  const auto three = values({1.0, 2.0, 3.0});
  // velocity_ffs has two entries for three drives, so every slot is empty and every result F. The
  // warning names the drive left without an entry.
  auto lists = v1::set_position_group({.server_ips = ips, .positions = three, .velocity_ffs = two, .current_ffs = three});
  EXPECT_EQ(lists.positions, std::vector<ZelkValue>(3));
  EXPECT_EQ(lists.outcomes, (std::vector<FunctionResult>{F, F, F}));
  // Two counts for three drives fail the same way.
  EXPECT_EQ(v1::set_linear_count_group({.server_ips = ips, .set_linear_counts = std::span<const Json>(two)}),
            (std::vector<FunctionResult>{F, F, F}));
  const auto warnings = lines_at("WARNING");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], ips[2] + " ZELKV1 set_position_group() velocity_ffs has no entry for it, nothing was sent; returns empty entries");
  EXPECT_EQ(warnings[1].rfind(ips[2] + " ZELKV1 set_linear_count_group() set_linear_counts", 0), 0u);

  log.clear();
  // A name that is not an address fails the whole group, and enabling then skips its pause.
  std::vector<std::string> with_bad = {ips[0], "drive-2", ips[2]};
  EXPECT_EQ(v1::enable_group(with_bad), (std::vector<FunctionResult>{F, F, F}));
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(v1::get_pvc_group(with_bad).positions, std::vector<ZelkValue>(3));
  EXPECT_EQ(lines_at("WARNING"),
            (std::vector<std::string>{
                "drive-2 zelk_v1.enable_group() is not a dotted-decimal IPv4 address, nothing was sent",
                "drive-2 zelk_v1.get_pvc_group() is not a dotted-decimal IPv4 address, nothing was sent"}));
  // The wait lets any late datagram land before the requests are counted.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(requests_everywhere(), 0u);
}

TEST_F(YbZelkV1Group, LinearCountGroupSendsCountsAndAcceptsEitherEcho) {
  // Drive 0 echoes /home_offset and is accepted. Drive 2 echoes /m1/error and fails.
  drives[0].set_reply_target("/home_offset");
  drives[2].set_reply_target("/m1/error");
  EXPECT_EQ(v1::set_linear_count_group({.server_ips = ips}), (std::vector<FunctionResult>{S, S, F}));
  // With no counts given, each drive is sent 0.
  EXPECT_EQ(drives[1].requests_on(kCtrl).at(0), R"({"method": "SET", "reqTarget": "/m1/encoder", "set_linear_count": 0})");
  EXPECT_EQ(lines_at("ERROR"), (std::vector<std::string>{ips[2] + "  receive data reqTarget error!",
                                                         "zelk_v1.set_linear_count_group() Didn't receive enough data! [Timeout]",
                                                         ips[2] + "  receive data decode error!"}));
  // Drive 1 is sent 8.5 as its second request.
  const auto counts = values({7, 8.5, 9});
  // nullopt gives drive 2 its normal echo back.
  drives[2].set_reply_target(std::nullopt);
  EXPECT_EQ(v1::set_linear_count_group({.server_ips = ips, .set_linear_counts = std::span<const Json>(counts)}),
            (std::vector<FunctionResult>{S, S, S}));
  EXPECT_EQ(drives[1].requests_on(kCtrl).at(1), R"({"method": "SET", "reqTarget": "/m1/encoder", "set_linear_count": 8.5})");
}

TEST_F(YbZelkV1Group, RefusalsAreAnswersThatFail) {
  // A FAIL status is an answer, so no time-out is waited. The slot fails and a position read
  // leaves it empty.
  drives[1].set_status("FAIL");
  EXPECT_EQ(v1::clear_error_group(ips), (std::vector<FunctionResult>{S, F, S}));
  EXPECT_EQ(v1::enable_group(ips), (std::vector<FunctionResult>{S, F, S}));
  auto pvc = v1::get_pvc_group(ips);
  EXPECT_EQ(pvc.positions, (std::vector<ZelkValue>{value(1.0), std::nullopt, value(3.0)}));
  auto errors = v1::get_error_group(ips);
  EXPECT_EQ(errors.outcomes, (std::vector<FunctionResult>{S, F, S}));
  // Every error line names drive 1. The warnings come from enabling and the position read.
  EXPECT_EQ(lines_at("ERROR"), (std::vector<std::string>{ips[1] + " receive status is not OK!",
                                                         ips[1] + "  receive data reqTarget error!",
                                                         ips[1] + " receive status is not OK!"}));
  EXPECT_EQ(lines_at("WARNING"), (std::vector<std::string>{"zelk_v1.enable_group() except",
                                                           ips[1] + " zelk_v1.get_pvc_group() except 2"}));
}

TEST_F(YbZelkV1Group, RepeatedAddressIsAskedTwiceAndJudgedOnce) {
  // Drive 0 is asked twice and both slots are filled. The second reply is not judged a stray, so
  // no error is logged.
  std::vector<std::string> twice = {ips[0], ips[0], ips[1]};
  auto pvc = v1::get_pvc_group(twice);
  EXPECT_EQ(pvc.positions, (std::vector<ZelkValue>{value(1.0), value(1.0), value(2.0)}));
  EXPECT_EQ(drives[0].requests_on(kCtrl).size(), 2u);
  EXPECT_EQ(v1::enable_group(twice), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_TRUE(lines_at("ERROR").empty());
}

TEST_F(YbZelkV1Group, EmptyListSendsNothing) {
  // An empty list gives an empty result, yet enabling still takes its 1.0 s pause.
  EXPECT_TRUE(v1::enable_group({}).empty());
  EXPECT_EQ(pauses, std::vector<double>{1.0});
  auto pvc = v1::get_pvc_group({});
  EXPECT_TRUE(pvc.positions.empty() && pvc.velocitys.empty() && pvc.currents.empty());
  EXPECT_TRUE(log.entries().empty());
  auto errors = v1::get_error_group({});
  // Reading errors still logs its three summaries, here with empty lists.
  EXPECT_TRUE(errors.axis.empty());
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"axis= []", "motor= []", "encoder= []"}));
}

TEST_F(YbZelkV1Group, DebugTracesFollowEachOperationsFormAndLeaveResultsAlone) {
  drives[1].set_silent(true);
  // The results with drive 1 silent are taken first with tracing off and then with it on; they
  // must match.
  const auto quiet = std::make_tuple(v1::enable_group(ips), v1::get_pvc_group(ips).positions, v1::reboot_group(ips));
  v1::module_state().set_zelk_debug(true);
  log.clear();
  const auto traced = std::make_tuple(v1::enable_group(ips), v1::get_pvc_group(ips).positions, v1::reboot_group(ips));
  EXPECT_EQ(traced, quiet);

  drives[1].set_silent(false);
  log.clear();
  // A one-drive enable traces five lines: the sent JSON, the pending map with an empty entry, the
  // received reply, the response map and the result list.
  v1::enable_group(std::span(ips).first(1));
  const std::string reply = R"({"status": "OK", "reqTarget": "/m1/requested_state"})";
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{
                R"(enable_group Send JSON Obj: {"method": "SET", "reqTarget": "/m1/requested_state", "property": 8})",
                "{'" + ips[0] + "': {}}", "Server received from " + ips[0] + ":" + reply,
                "response = {'" + ips[0] + "': {'data': b'" + reply + "'}}", "func_result =  [SUCCESS]"}));
  log.clear();
  v1::reboot_group(std::span(ips).first(1));
  // Rebooting traces the sender as a host and comm-port pair.
  EXPECT_EQ(lines_with("Server received from ('" + ips[0] + "', 2334):"), 1u);
  log.clear();
  const auto currents = values({0.5});
  // Setting currents traces one send line per drive, under the torque name.
  v1::set_current_group({.server_ips = std::span(ips).first(1), .currents = currents});
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"set_input_torque_pt_group " + ips[0] +
                                      R"( : Send Data: {"method": "SET", "reqTarget": "/m1/setCurrent", "reply_enable": true, "current": 0.5})"}));
}

TEST_F(YbZelkV1Group, EnablePauseIsRealWithoutTheSeam) {
  // With the seam cleared, enabling really sleeps, for at least 1 s.
  v1::module_state().set_sleep({});
  const auto start = Clock::now();
  EXPECT_EQ(v1::enable_group(ips), (std::vector<FunctionResult>{S, S, S}));
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace tarvic_core::testing_support
