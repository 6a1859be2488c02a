// The smart actuator group driver against the recording platform.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "support/recording_actuator.hpp"
#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_mvk_group.hpp"

namespace tarvic_core {
namespace {

using Strings = std::vector<std::string>;
using U = ActuatorControlMode;
using Values = std::vector<std::optional<double>>;

// Each test gets a fresh recording platform installed for its lifetime; members are built by the
// test itself, so a group can be given any mix, order or repetition of them.
class ZqMvkGroupTest : public testing::Test {
 protected:
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed{platform};

  std::vector<std::shared_ptr<ActuatorZQMVK>> make(int count) {
    std::vector<std::shared_ptr<ActuatorZQMVK>> members;
    for (int i = 0; i < count; ++i) members.push_back(std::make_shared<ActuatorZQMVK>("10.0.1." + std::to_string(i + 1)));
    return members;
  }
  // Converts to the group's ActuatorList, keeping order and any repeated member.
  static ActuatorList list(const std::vector<std::shared_ptr<ActuatorZQMVK>>& members) {
    return ActuatorList(members.begin(), members.end());
  }
};

// --- construction and start-up --------------------------------------------------------------

TEST_F(ZqMvkGroupTest, HoldsTheOwnersMembersAndTheirAddresses) {
  auto members = make(2);
  // The same member listed twice stays two entries with two addresses, and the address list is
  // taken at construction.
  ActuatorZQMVKGroup group(list({members[0], members[1], members[0]}));
  ASSERT_EQ(group.actuators.size(), 3u);
  EXPECT_EQ(group.actuators[0].get(), members[0].get());
  EXPECT_EQ(group.ips, (Strings{"10.0.1.1", "10.0.1.2", "10.0.1.1"}));
  EXPECT_FALSE(group.flag_use_fast);
  EXPECT_EQ(group.flag_upload_measured_error, FlagState::CLEAR);
  members[1]->ip = "10.0.9.9";  // the list is fixed at construction
  EXPECT_EQ(group.ips[1], "10.0.1.2");

  // The second constructor argument sets flag_use_fast, even with no members.
  EXPECT_TRUE(ActuatorZQMVKGroup({}, true).flag_use_fast);
}

// Both a member of another actuator type and a null entry make the constructor throw
// std::invalid_argument with the same message; reaching ADD_FAILURE means it returned instead.
TEST_F(ZqMvkGroupTest, AMemberThatIsNoSmartActuatorFailsConstruction) {
  auto members = make(2);
  for (const ActuatorList& bad : {ActuatorList{members[0], members[1], std::make_shared<RecordingMotor>("x")},
                                  ActuatorList{members[0], nullptr}}) {
    try {
      ActuatorZQMVKGroup group(bad);
      ADD_FAILURE() << "constructed";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Actuator is not instance of ActuatorBase");
    }
  }
}

// The group's start-up steps pass each member defaults rather than the options given: comm with
// enable false still sends enable true and turns member 1's flag_use_fast off while the group's
// own flag stays on, and subscribe with enable true sends enable false.
TEST_F(ZqMvkGroupTest, StartUpRunsEachMembersStepWithItsDefaultsAndStopsAtAFailure) {
  auto members = make(3);
  ActuatorZQMVKGroup group(list(members), true);
  members[1]->flag_use_fast = true;
  EXPECT_EQ(group.comm({.enable = false, .use_fast = true}), FunctionResult::SUCCESS);
  EXPECT_FALSE(members[1]->flag_use_fast);
  EXPECT_TRUE(group.flag_use_fast);
  for (const auto& call : platform->calls_of("zq_mvk_comm")) EXPECT_EQ(call.arguments["enable"], true);
  EXPECT_EQ(group.subscribe({.enable = true}), FunctionResult::SUCCESS);
  for (const auto& call : platform->calls_of("zq_mvk_subscribe")) EXPECT_EQ(call.arguments["enable"], false);

  platform->clear_calls();
  // Member 1 succeeds and member 2 times out: check returns FAIL after two calls, and member 3 is
  // never asked.
  platform->answer_next("zq_mvk_check", FunctionResult::SUCCESS);
  platform->answer_next("zq_mvk_check", FunctionResult::TIMEOUT);
  EXPECT_EQ(group.check({}), FunctionResult::FAIL);
  const auto checks = platform->calls_of("zq_mvk_check");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[1].arguments["ip"], "10.0.1.2");

  // With no members, every step succeeds without touching the platform.
  ActuatorZQMVKGroup empty;
  platform->clear_calls();
  // All five steps take the same options argument, so one pointer-to-member loop covers them.
  for (auto step : {&ActuatorZQMVKGroup::init, &ActuatorZQMVKGroup::comm, &ActuatorZQMVKGroup::check,
                    &ActuatorZQMVKGroup::subscribe, &ActuatorZQMVKGroup::download})
    EXPECT_EQ((empty.*step)({}), FunctionResult::SUCCESS);
  EXPECT_TRUE(platform->calls().empty());
}

// --- per-period download -----------------------------------------------------------------------

TEST_F(ZqMvkGroupTest, FirstPeriodInPositionThenOnlySetPoints) {
  auto members = make(3);
  ActuatorZQMVKGroup group(list(members));
  for (int i = 0; i < 3; ++i) {
    members[i]->target_control_mode = U::POSITION;
    members[i]->target_position = 0.5 * i;
  }
  CapturedLog log;
  // The first period logs the mode block, each member line ending in a space, asks for control
  // mode 1 for all three, then sends positions 0.0, 0.5 and 1.0; each member records
  // mode_of_operation 4 and download_control_mode 1. With targets unchanged, the second period
  // logs nothing and sends only the set-points.
  group.download({});
  EXPECT_EQ(log.messages(), (Strings{"ActuatorZQMVKGroup update control_modes = [", "10.0.1.1 : POSITION ",
                                     "10.0.1.2 : POSITION ", "10.0.1.3 : POSITION ", "]"}));
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_control_mode_group", "zq_mvk_set_position_control_group"}));
  EXPECT_EQ(platform->calls()[0].arguments,
            (Json{{"ips", {"10.0.1.1", "10.0.1.2", "10.0.1.3"}}, {"control_modes", {1, 1, 1}}}));
  EXPECT_EQ(platform->calls()[1].arguments,
            (Json{{"ips", {"10.0.1.1", "10.0.1.2", "10.0.1.3"}}, {"command_positions", {0.0, 0.5, 1.0}}}));
  for (const auto& member : members) {
    EXPECT_EQ(member->mode_of_operation, 4);
    EXPECT_EQ(member->download_control_mode, 1);
  }
  log.clear();
  platform->clear_calls();
  group.download({});
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_position_control_group"}));
}

// A is already in POSITION from the first period. In the second, only B, entering VELOCITY, is
// logged and asked for mode 3; C's SERVO_OFF goes out as its own batch between the mode request
// and the set-points, and leaves C with mode_of_operation 0 and download_control_mode 17.
TEST_F(ZqMvkGroupTest, AMixedPeriod) {
  auto members = make(3);  // A, B, C
  ActuatorZQMVKGroup group(list(members));
  members[0]->target_control_mode = U::POSITION;
  members[0]->target_position = 0.25;
  group.download({});
  platform->clear_calls();

  members[1]->target_control_mode = U::VELOCITY;
  members[1]->target_velocity = -1.5;
  members[2]->target_control_mode = U::SERVO_OFF;
  CapturedLog log;
  group.download({});
  EXPECT_EQ(log.messages(), (Strings{"ActuatorZQMVKGroup update control_modes = [", "10.0.1.2 : VELOCITY ", "]"}));
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_control_mode_group", "zq_mvk_set_servo_off_group",
                                             "zq_mvk_set_position_control_group", "zq_mvk_set_velocity_control_group"}));
  const auto calls = platform->calls();
  EXPECT_EQ(calls[0].arguments, (Json{{"ips", {"10.0.1.2"}}, {"control_modes", {3}}}));
  EXPECT_EQ(calls[1].arguments, (Json{{"ips", {"10.0.1.3"}}}));
  EXPECT_EQ(calls[2].arguments, (Json{{"ips", {"10.0.1.1"}}, {"command_positions", {0.25}}}));
  EXPECT_EQ(calls[3].arguments, (Json{{"ips", {"10.0.1.2"}}, {"command_velocities", {-1.5}}}));
  EXPECT_EQ(members[2]->mode_of_operation, 0);
  EXPECT_EQ(members[2]->download_control_mode, 17);
}

// Sixteen members, one per mode, downloaded in one period. The mode request carries only the five
// continuous modes in member order (PD 7, CURRENT 4, KINETIC 6, VELOCITY 3, POSITION 1);
// servo-zero and absolute-zero go out per member rather than as batches; NONE, SET_HOME,
// TRAJECTORY, SET_PARAM and SET_PID produce no call.
TEST_F(ZqMvkGroupTest, SendOrderAndRowsOfEveryKind) {
  // One member per row, in the reverse of the send order.
  const std::vector<ActuatorControlMode> modes{U::PD,         U::CURRENT,   U::KINETIC,    U::VELOCITY,
                                               U::POSITION,   U::ABSOLUTE_ZERO, U::SET_PARAM, U::SET_PID,
                                               U::SERVO_ZERO, U::CLEAR_FAULT, U::SERVO_REBOOT, U::SERVO_OFF,
                                               U::SERVO_ON,   U::NONE,      U::SET_HOME,   U::TRAJECTORY};
  auto members = make(static_cast<int>(modes.size()));
  for (std::size_t i = 0; i < modes.size(); ++i) {
    members[i]->target_control_mode = modes[i];
    members[i]->target_kinetic = 7.0;
    members[i]->target_position = 3.0;
    members[i]->download_control_mode = 99;  // whatever came before: every member is rewritten
    members[i]->mode_of_operation = 99;
  }
  ActuatorZQMVKGroup group(list(members));
  CapturedLog log;
  group.download({});
  EXPECT_EQ(platform->operations(),
            (Strings{"zq_mvk_set_control_mode_group", "zq_mvk_set_servo_on_group", "zq_mvk_set_servo_off_group",
                     "zq_mvk_set_servo_reboot_group", "zq_mvk_set_clear_fault_group", "zq_mvk_set_servo_zero",
                     "zq_mvk_set_absolute_zero", "zq_mvk_set_position_control_group",
                     "zq_mvk_set_velocity_control_group", "zq_mvk_set_torque_control_group",
                     "zq_mvk_set_current_control_group", "zq_mvk_set_pd_control_group"}));
  const auto calls = platform->calls();
  EXPECT_EQ(calls[0].arguments["control_modes"], (Json{7, 4, 6, 3, 1}));
  EXPECT_EQ(calls[9].arguments, (Json{{"ips", {"10.0.1.3"}}, {"command_torques", {7.0}}}));
  EXPECT_EQ(calls[11].arguments, (Json{{"ips", {"10.0.1.1"}}, {"command_positions", {3.0}}}));
  // The two commands the group does not send warn instead.
  int warnings = 0;
  for (const auto& entry : log.entries()) warnings += entry.severity == "WARNING";
  EXPECT_EQ(warnings, 2);
  // Both tables are in member order: KINETIC (index 2) is sent as mode 6 but records
  // mode_of_operation 2 and download_control_mode 2, and only the five continuous modes get a
  // non-zero mode_of_operation.
  const std::vector<int> mode_of_operation{6, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<int> downloaded{7, 4, 2, 3, 1, 64, 50, 35, 19, 49, 18, 17, 16, 0, 0, 0};
  for (std::size_t i = 0; i < modes.size(); ++i) {
    SCOPED_TRACE(enum_name(modes[i]));
    EXPECT_EQ(members[i]->mode_of_operation, mode_of_operation[i]);
    EXPECT_EQ(members[i]->download_control_mode, downloaded[i]);
  }
}

// The mode is asked for once and each SERVO_ON period resends servo-on; because the one-shot
// overwrites download_control_mode, the return to POSITION asks for the mode again.
TEST_F(ZqMvkGroupTest, OneShotModesNeverUpdateTheModeButTheReturnDoes) {
  auto members = make(1);
  ActuatorZQMVKGroup group(list(members));
  for (ActuatorControlMode mode : {U::POSITION, U::SERVO_ON, U::SERVO_ON, U::SERVO_ON, U::POSITION}) {
    members[0]->target_control_mode = mode;
    group.download({});
  }
  EXPECT_EQ(platform->operations(),
            (Strings{"zq_mvk_set_control_mode_group", "zq_mvk_set_position_control_group", "zq_mvk_set_servo_on_group",
                     "zq_mvk_set_servo_on_group", "zq_mvk_set_servo_on_group", "zq_mvk_set_control_mode_group",
                     "zq_mvk_set_position_control_group"}));
  // A SET_CONFIG output sends nothing.
  platform->clear_calls();
  // download_request works from output_control_mode, set directly here, and copies it into
  // download_control_mode even when nothing is sent.
  members[0]->output_control_mode = 51;
  group.download_request();
  EXPECT_TRUE(platform->calls().empty());
  EXPECT_EQ(members[0]->download_control_mode, 51);
}

// Both gain calls go out before the mode request and the PD command; member 1 sends no command of
// its own.
TEST_F(ZqMvkGroupTest, GainsOfEveryMemberBeforeAnyCommand) {
  auto members = make(2);
  ActuatorZQMVKGroup group(list(members));
  members[0]->target_pd_control_kp = 5.0;
  members[0]->target_control_mode = U::PD;
  members[1]->target_position_control_kp = 3.0;
  group.download({});
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_set_control_pd", "zq_mvk_set_control_pid",
                                             "zq_mvk_set_control_mode_group", "zq_mvk_set_pd_control_group"}));
}

// Mend: a mode of operation the actuators did not take is asked for again.
TEST_F(ZqMvkGroupTest, AFailedModeRequestIsRepeatedNextPeriod) {
  auto members = make(3);
  ActuatorZQMVKGroup group(list(members));
  members[0]->target_control_mode = U::VELOCITY;
  group.download({});
  members[1]->target_control_mode = U::POSITION;
  members[2]->target_control_mode = U::KINETIC;
  platform->clear_calls();
  // Member 0 has already settled in VELOCITY. A bare FAIL to this request resets
  // download_control_mode to 0 for the two members asked, leaving member 0 at 3 and member 1's
  // mode_of_operation at 4. The next period asks those two again, the fourth asks nobody, and
  // set-points go out in all three periods.
  platform->answer_next("zq_mvk_set_control_mode_group", ActuatorGroupResultsAnswer{.result = FunctionResult::FAIL});
  group.download({});
  EXPECT_EQ(members[0]->download_control_mode, 3);
  EXPECT_EQ(members[1]->download_control_mode, 0);
  EXPECT_EQ(members[2]->download_control_mode, 0);
  EXPECT_EQ(members[1]->mode_of_operation, 4);
  group.download({});
  group.download({});
  const auto modes = platform->calls_of("zq_mvk_set_control_mode_group");
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[1].arguments, (Json{{"ips", {"10.0.1.2", "10.0.1.3"}}, {"control_modes", {1, 6}}}));
  EXPECT_EQ(platform->count("zq_mvk_set_position_control_group"), 3u);  // the set-points went out all along
}

// Mend: of a mode request with each actuator's own result, only those without SUCCESS are
// asked again; the ones that took their mode are not.
TEST_F(ZqMvkGroupTest, OnlyTheMembersWithoutSuccessAreAskedAgain) {
  auto members = make(4);
  ActuatorZQMVKGroup group(list(members));
  for (const auto& member : members) member->target_control_mode = U::POSITION;
  using Results = std::vector<std::optional<FunctionResult>>;
  platform->answer_next("zq_mvk_set_control_mode_group",
                        ActuatorGroupResultsAnswer{.result = FunctionResult::FAIL,
                                                   .has_values = true,
                                                   .results = Results{FunctionResult::SUCCESS, FunctionResult::FAIL,
                                                                      std::nullopt, FunctionResult::SUCCESS}});
  // With per-member results, only SUCCESS counts: the FAIL and the missing entry both reset to 0
  // and are asked again, while members 0 and 3 keep download_control_mode 1 although the overall
  // result was FAIL.
  group.download({});
  EXPECT_EQ(members[0]->download_control_mode, 1);
  EXPECT_EQ(members[1]->download_control_mode, 0);
  EXPECT_EQ(members[2]->download_control_mode, 0);
  EXPECT_EQ(members[3]->download_control_mode, 1);
  EXPECT_EQ(members[1]->mode_of_operation, 4);
  group.download({});
  group.download({});
  const auto modes = platform->calls_of("zq_mvk_set_control_mode_group");
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[1].arguments, (Json{{"ips", {"10.0.1.2", "10.0.1.3"}}, {"control_modes", {1, 1}}}));
  EXPECT_EQ(platform->count("zq_mvk_set_position_control_group"), 3u);
}

// --- batched commands ---------------------------------------------------------------------------

TEST_F(ZqMvkGroupTest, CommandsTakeTheirFormFromTheFlag) {
  const Strings ips{"10.0.1.1", "10.0.1.2", "10.0.1.3"};
  const std::vector<double> values{1.0, 2.0, 3.0};
  // Runs once without and once with the fast flag on a group without members, passing addresses
  // directly. Most commands switch to their _fast_group name; servo reboot always uses the plain
  // group form, servo zero goes out as one call per address, and absolute zero with no addresses
  // sends nothing.
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    ActuatorZQMVKGroup group({}, fast);
    platform->clear_calls();
    platform->answer_always("zq_mvk_set_servo_on_fast_group", FunctionResult::FAIL);
    // Returns SUCCESS although the fast servo-on always answers FAIL.
    EXPECT_EQ(group.download_command_servo_on(ips), FunctionResult::SUCCESS);
    group.download_command_servo_off(ips);
    group.download_command_clear_fault(ips);
    group.download_command_servo_reboot(ips);
    group.download_command_servo_zero(ips);
    group.download_command_absolute_zero(Strings{});
    group.download_command_position_control(ips, values);
    group.download_command_velocity_control(ips, values);
    group.download_command_torque_control(ips, values);
    group.download_command_current_control(ips, values);
    group.download_command_pd_control(ips, values);
    // Takes download_control_mode numbers and translates them for the request: 1 stays 1, 2
    // becomes 6 and 16 becomes 0.
    group.download_command_control_mode(ips, std::vector<int>{1, 2, 16});
    const std::string f = fast ? "_fast" : "";
    EXPECT_EQ(platform->operations(),
              (Strings{"zq_mvk_set_servo_on" + f + "_group", "zq_mvk_set_servo_off" + f + "_group",
                       "zq_mvk_set_clear_fault" + f + "_group", "zq_mvk_set_servo_reboot_group",
                       "zq_mvk_set_servo_zero", "zq_mvk_set_servo_zero", "zq_mvk_set_servo_zero",
                       "zq_mvk_set_position_control" + f + "_group", "zq_mvk_set_velocity_control" + f + "_group",
                       "zq_mvk_set_torque_control" + f + "_group", "zq_mvk_set_current_control" + f + "_group",
                       "zq_mvk_set_pd_control" + f + "_group", "zq_mvk_set_control_mode" + f + "_group"}));
    const auto calls = platform->calls();
    // Index 5 is the second per-address servo-zero call, for 10.0.1.2.
    EXPECT_EQ(calls[5].arguments, (Json{{"ip", "10.0.1.2"}}));
    // The fast velocity form names its list command_velocitys.
    EXPECT_EQ(calls[8].arguments[fast ? "command_velocitys" : "command_velocities"], (Json{1.0, 2.0, 3.0}));
    EXPECT_EQ(calls[12].arguments["control_modes"], (Json{1, 6, 0}));
  }
  ActuatorZQMVKGroup group;
  // A failed mode request, plain or fast, comes back as FAIL, while a failed position batch still
  // returns SUCCESS.
  platform->answer_next("zq_mvk_set_control_mode_group", ActuatorGroupResultsAnswer{.result = FunctionResult::FAIL});
  EXPECT_EQ(group.download_command_control_mode(ips, std::vector<int>{1, 1, 1}), FunctionResult::FAIL);
  platform->answer_next("zq_mvk_set_control_mode_fast_group", FunctionResult::FAIL);
  EXPECT_EQ(ActuatorZQMVKGroup({}, true).download_command_control_mode(ips, std::vector<int>{1, 1, 1}),
            FunctionResult::FAIL);
  platform->answer_next("zq_mvk_set_position_control_group", FunctionResult::FAIL);
  EXPECT_EQ(group.download_command_position_control(ips, values), FunctionResult::SUCCESS);
}

TEST_F(ZqMvkGroupTest, SpreadingByAddress) {
  auto members = make(2);  // m1 = a (10.0.1.1), m2 = b (10.0.1.2)
  auto twin = std::make_shared<ActuatorZQMVK>("10.0.1.1");
  ActuatorZQMVKGroup group(list({members[0], members[1], twin}));
  const Strings ips{"10.0.1.2", "10.0.1.1", "10.0.7.7"};
  auto lists = [] {
    return ActuatorZQMVKGroupControlLists{.positions = Values{1.5, 2.5, 9.0},
                                          .velocities = Values{std::nullopt, 0.2, 9.0},
                                          .currents = Values{3.0, 4.0, 9.0},
                                          .torques = Values{0.7, 0.8, 9.0}};
  };
  // Set so the empty velocity at index 0 is seen to keep the old value.
  members[1]->measured_velocity = -4.0;
  EXPECT_EQ(group._parse_control_command_result(ips, lists()), FunctionResult::SUCCESS);
  EXPECT_EQ(members[1]->measured_position, 1.5);
  EXPECT_EQ(members[1]->measured_velocity, -4.0);  // no value: kept
  EXPECT_EQ(members[1]->measured_current, 3.0);
  // Torques go into measured_kinetic.
  EXPECT_EQ(members[1]->measured_kinetic, 0.7);
  EXPECT_EQ(members[0]->measured_position, 2.5);
  EXPECT_EQ(members[0]->measured_velocity, 0.2);
  EXPECT_EQ(members[0]->measured_kinetic, 0.8);
  EXPECT_EQ(twin->measured_position, 0.0);  // only the first member of an address
  EXPECT_EQ(members[0]->flag_timeout, FlagState::CLEAR);

  // Absent or short lists: FAIL, nothing written.
  auto absent = lists();
  // A missing list and a one-entry list both return FAIL before any member is written.
  absent.torques.reset();
  auto short_list = lists();
  short_list.currents = Values{5.0};
  for (const auto& bad : {absent, short_list}) {
    members[0]->measured_position = -1.0;
    EXPECT_EQ(group._parse_control_command_result(ips, bad), FunctionResult::FAIL);
    EXPECT_EQ(members[0]->measured_position, -1.0);
  }
  // Bare results.
  EXPECT_EQ(group._parse_control_command_result(ips, FunctionResult::SUCCESS), FunctionResult::SUCCESS);
  // A TIMEOUT result becomes FAIL, while no addresses with four empty lists succeed.
  EXPECT_EQ(group._parse_control_command_result(ips, FunctionResult::TIMEOUT), FunctionResult::FAIL);
  EXPECT_EQ(group._parse_control_command_result(
                Strings{}, ActuatorZQMVKGroupControlLists{Values{}, Values{}, Values{}, Values{}}),
            FunctionResult::SUCCESS);
}

// --- feedback ----------------------------------------------------------------------------------

ActuatorPvctGroupAnswer two_members(std::vector<std::optional<int>> timeouts) {
  // Two members, the second lacking position and current; the caller chooses the time-out marks.
  return {.has_values = true,
          .positions = {1.0, std::nullopt},
          .velocities = {0.1, 0.2},
          .currents = {0.5, std::nullopt},
          .torques = {3.0, 4.0},
          .timeouts = std::move(timeouts)};
}

// Values are matched by index. Member 1, marked timed out, still takes the velocity that came for
// it and keeps 8.0 and 9.0 where its entries are empty.
TEST_F(ZqMvkGroupTest, FeedbackGoesToMembersByIndex) {
  auto members = make(2);
  ActuatorZQMVKGroup group(list(members));
  members[1]->measured_position = 8.0;
  members[1]->measured_current = 9.0;
  // true converts to a time-out mark of 1.
  platform->answer_next("zq_mvk_get_pvct_group", two_members({0, true}));
  EXPECT_EQ(group.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(members[0]->measured_position, 1.0);
  EXPECT_EQ(members[0]->measured_velocity, 0.1);
  EXPECT_EQ(members[0]->measured_current, 0.5);
  EXPECT_EQ(members[0]->measured_kinetic, 3.0);
  EXPECT_EQ(members[0]->flag_timeout, FlagState::CLEAR);
  // A member that timed out still takes the values that came with one.
  EXPECT_EQ(members[1]->measured_position, 8.0);
  EXPECT_EQ(members[1]->measured_velocity, 0.2);
  EXPECT_EQ(members[1]->measured_current, 9.0);
  EXPECT_EQ(members[1]->flag_timeout, FlagState::SET);

  // Lists shorter than the group, a bare result, a platform FAIL: FAIL, nothing changes,
  // and a pending error request waits.
  group.flag_upload_measured_error = FlagState::SET;
  // Short time-out list, a default answer without values, a platform FAIL: each returns FAIL
  // before the pending error read, so flag_upload_measured_error stays SET and no error call is
  // made.
  for (const ActuatorPvctGroupAnswer& bad : {two_members({0}), ActuatorPvctGroupAnswer{},
                                             ActuatorPvctGroupAnswer{.result = FunctionResult::FAIL}}) {
    platform->answer_next("zq_mvk_get_pvct_group", bad);
    EXPECT_EQ(group.upload({}), FunctionResult::FAIL);
    EXPECT_EQ(members[1]->flag_timeout, FlagState::SET);
    EXPECT_EQ(members[0]->measured_position, 1.0);
  }
  EXPECT_EQ(group.flag_upload_measured_error, FlagState::SET);
  EXPECT_EQ(platform->count("zq_mvk_get_error_group"), 0u);

  // The fast form.
  group.flag_use_fast = true;
  group.flag_upload_measured_error = FlagState::CLEAR;
  platform->clear_calls();
  // With flag_use_fast the read switches to the fast group form, and with no error request pending
  // it is the only call.
  group.upload({});
  EXPECT_EQ(platform->operations(), (Strings{"zq_mvk_get_pvct_fast_group"}));
  EXPECT_EQ(platform->calls()[0].arguments, (Json{{"ips", {"10.0.1.1", "10.0.1.2"}}}));
}

// A pending error request makes upload read errors after the feedback, store each code, log one
// ERROR line per member and clear the flag, so the next upload reads no errors.
TEST_F(ZqMvkGroupTest, ErrorReadLogsALinePerMember) {
  auto members = make(2);
  ActuatorZQMVKGroup group(list(members));
  platform->answer_always("zq_mvk_get_pvct_group", two_members({0, 0}));
  group.flag_upload_measured_error = FlagState::SET;
  platform->answer_next("zq_mvk_get_error_group", ActuatorErrorGroupAnswer{.has_values = true, .error_codes = {0, 3}});
  CapturedLog log;
  EXPECT_EQ(group.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(group.flag_upload_measured_error, FlagState::CLEAR);
  EXPECT_EQ(std::get<long long>(members[1]->measured_error_value), 3);
  EXPECT_EQ(log.messages(), (Strings{"actuator 10.0.1.1 measured_error_value: 0", "actuator 10.0.1.2 measured_error_value: 3"}));
  EXPECT_EQ(log.entries()[0].severity, "ERROR");
  group.upload({});
  EXPECT_EQ(platform->count("zq_mvk_get_error_group"), 1u);

  // An entry without a value; a direct read does not look at the flag.
  log.clear();
  platform->answer_next("zq_mvk_get_error_group",
                        ActuatorErrorGroupAnswer{.has_values = true, .error_codes = {std::nullopt, 5}});
  // The direct error read runs without the flag; an empty entry logs None and leaves member 0's
  // stored 0.
  EXPECT_EQ(group.upload_measured_error(), FunctionResult::SUCCESS);
  EXPECT_EQ(log.messages(), (Strings{"actuator 10.0.1.1 measured_error_value: None", "actuator 10.0.1.2 measured_error_value: 5"}));
  EXPECT_EQ(std::get<long long>(members[0]->measured_error_value), 0);
  EXPECT_EQ(group.flag_upload_measured_error, FlagState::CLEAR);

  // The device-free group read (FAIL) and short lists: FAIL, no line, the request used up.
  log.clear();
  // With no error answer queued the upload itself still succeeds; the short error list that
  // follows returns FAIL, clears the flag and logs nothing.
  group.flag_upload_measured_error = FlagState::SET;
  EXPECT_EQ(group.upload({}), FunctionResult::SUCCESS);
  platform->answer_next("zq_mvk_get_error_group", ActuatorErrorGroupAnswer{.has_values = true, .error_codes = {1}});
  EXPECT_EQ(group.upload_measured_error(), FunctionResult::FAIL);
  EXPECT_EQ(group.flag_upload_measured_error, FlagState::CLEAR);
  EXPECT_TRUE(log.entries().empty());
}

// No recording platform is installed here and the member is default-constructed. Upload returns
// FAIL each time, download still succeeds, and the only log entries are the control-mode block:
// header, one member line and the closing bracket, 3 in all.
TEST(ZqMvkGroupDeviceFreeTest, UploadFailsEveryPeriodWithoutALine) {
  auto member = std::make_shared<ActuatorZQMVK>();
  ActuatorZQMVKGroup group({member});
  // Called before the log capture starts, so that line is not counted.
  HardwareInterface::instance();  // its first use logs the platform choice
  CapturedLog log;
  EXPECT_EQ(group.upload({}), FunctionResult::FAIL);
  member->target_control_mode = U::POSITION;
  EXPECT_EQ(group.download({}), FunctionResult::SUCCESS);
  EXPECT_EQ(group.upload({}), FunctionResult::FAIL);
  EXPECT_EQ(log.entries().size(), 3u);  // the control-mode block only
}

}  // namespace
}  // namespace tarvic_core
