// The older line's protocol-v1 group over a recording platform: batches per period, reads
// handed out by position, set-point replies by address, and short replies writing nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1_group.hpp"

namespace tarvic_core {
namespace {

using Unified = ActuatorControlMode;

// Drives an ActuatorYBZELKV1Group of three members over a RecordingPlatform that is installed for
// each test, and checks the operations it records. The period helper writes per-member targets,
// runs one download and returns the recorded calls as key-sorted strings, so each period is
// compared as exact text. Downloads group members by mode and send one batch per operation,
// carrying only those members' addresses. Uploads hand out reply entries by list position, and
// set-point replies go to members by address. A reply whose lists are shorter than the member list
// writes nobody. mark_values seeds every measured field so that untouched members stay
// recognisable.
class YbZelkV1GroupTest : public ::testing::Test {
 protected:
  // This member is declared before installed, so it already exists when ScopedHardwarePlatform is
  // constructed from it. Members initialise in declaration order.
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed{platform};
  std::shared_ptr<ActuatorYBZELKV1List> members = std::make_shared<ActuatorYBZELKV1List>(ActuatorYBZELKV1List{
      std::make_shared<ActuatorYBZELKV1>("10.0.0.1"), std::make_shared<ActuatorYBZELKV1>("10.0.0.2"),
      std::make_shared<ActuatorYBZELKV1>("10.0.0.3")});
  // The group is built from the shared list, and it keeps that same pointer (checked below).
  // Changes made through member() are therefore the ones the group sees.
  ActuatorYBZELKV1Group group{members};

  ActuatorYBZELKV1& member(std::size_t i) { return *(*members)[i]; }

  // Member i gets targets 1+i, 10+i and 20+i. For example, member 1 carries position 2.0, velocity
  // 11.0 and kinetic 21.0. Calls are cleared first, so only this period's calls are returned.
  std::vector<std::string> period(std::vector<Unified> modes) {
    platform->clear_calls();
    for (std::size_t i = 0; i < modes.size(); ++i) {
      member(i).target_control_mode = modes[i];
      member(i).target_position = 1.0 + static_cast<double>(i);
      member(i).target_velocity = 10.0 + static_cast<double>(i);
      member(i).target_kinetic = 20.0 + static_cast<double>(i);
    }
    // download_command_control_mode prints its arguments (see below), so stdout is captured and
    // discarded here.
    testing::internal::CaptureStdout();
    EXPECT_EQ(group.download(), FunctionResult::SUCCESS);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> calls;
    // Re-parsing orders the object keys alphabetically, which is why every expected string lists
    // "ips" after the command list.
    for (const auto& call : platform->calls()) calls.push_back(call.operation + " " + nlohmann::json::parse(call.arguments.dump()).dump());  // keys sorted
    return calls;
  }

  void mark_values(double value) {
    // The chained assignment gives all four measured fields the same marker value.
    for (auto& m : *members) m->measured_position = m->measured_velocity = m->measured_current = m->measured_kinetic = value;
  }
};

TEST_F(YbZelkV1GroupTest, HoldsTheCallersListAndAddresses) {
  // The ips list is taken from the members in list order.
  EXPECT_EQ(group.actuators, members);
  EXPECT_EQ(group.ips, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
  group.init();
  EXPECT_EQ(platform->calls_of("yb_zelk_v1_init_group").at(0).arguments, (Json{{"ips", group.ips}}));
  const std::vector<FlagState> enables{FlagState::SET, FlagState::CLEAR, FlagState::SET};
  // Each FlagState becomes a JSON boolean, with SET as true and CLEAR as false, one per member in
  // order.
  group.comm(enables);
  EXPECT_EQ(platform->calls_of("yb_zelk_v1_comm_group").at(0).arguments["enables"], (Json{true, false, true}));
}

TEST_F(YbZelkV1GroupTest, PeriodsSendBatchesInOrder) {
  const std::string ips3 = R"(["10.0.0.1","10.0.0.2","10.0.0.3"])";
  struct Step {
    std::vector<Unified> modes;
    std::vector<std::string> calls;
  };
  // Within a period the mode-change batch comes first, then the position, velocity and torque
  // batches, then the one-shot commands. Period 1 repeats period 0's modes, so only positions go
  // out. In period 2 only member 1 changes mode; SERVO_ON sends no mode change but a batch of its
  // own. Member 1's velocity is 11.0 (10+1) and member 2's position in period 3 is 3.0 (1+2).
  const std::vector<Step> steps{
      {{Unified::POSITION, Unified::POSITION, Unified::POSITION},
       {"yb_zelk_v1_set_control_mode_group {\"control_modes\":[3,3,3],\"ips\":" + ips3 + "}",
        "yb_zelk_v1_set_position_control_group {\"command_positions\":[1.0,2.0,3.0],\"ips\":" + ips3 + "}"}},
      {{Unified::POSITION, Unified::POSITION, Unified::POSITION},
       {"yb_zelk_v1_set_position_control_group {\"command_positions\":[1.0,2.0,3.0],\"ips\":" + ips3 + "}"}},
      {{Unified::POSITION, Unified::VELOCITY, Unified::SERVO_ON},
       {R"(yb_zelk_v1_set_control_mode_group {"control_modes":[2],"ips":["10.0.0.2"]})",
        R"(yb_zelk_v1_set_position_control_group {"command_positions":[1.0],"ips":["10.0.0.1"]})",
        R"(yb_zelk_v1_set_velocity_control_group {"command_velocitys":[11.0],"ips":["10.0.0.2"]})",
        R"(yb_zelk_v1_set_servo_on_group {"ips":["10.0.0.3"]})"}},
      // Back from a one-shot mode: the mode change again. KINETIC goes as torque.
      {{Unified::KINETIC, Unified::SERVO_REBOOT, Unified::POSITION},
       {R"(yb_zelk_v1_set_control_mode_group {"control_modes":[1,3],"ips":["10.0.0.1","10.0.0.3"]})",
        R"(yb_zelk_v1_set_position_control_group {"command_positions":[3.0],"ips":["10.0.0.3"]})",
        R"(yb_zelk_v1_set_torque_control_group {"command_torques":[20.0],"ips":["10.0.0.1"]})",
        R"(yb_zelk_v1_set_servo_reboot_group {"ips":["10.0.0.2"]})"}},
      {{Unified::SERVO_OFF, Unified::CLEAR_FAULT, Unified::SERVO_ZERO},
       {R"(yb_zelk_v1_set_servo_off_group {"ips":["10.0.0.1"]})", R"(yb_zelk_v1_set_clear_fault_group {"ips":["10.0.0.2"]})",
        R"(yb_zelk_v1_set_servo_zero_group {"ips":["10.0.0.3"]})"}},
      // No line mode, or one the group does not send: nothing.
      {{Unified::NONE, Unified::SET_PARAM, Unified::SET_CONFIG}, {}},
      {{Unified::CURRENT, Unified::TRAPEZOIDAL, Unified::TRAJECTORY}, {}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("period " + std::to_string(i));
    EXPECT_EQ(period(steps[i].modes), steps[i].calls);
  }
  // After all periods each member's mode_of_operation is still 0 and mode_of_operation_output is
  // still NONE, so the group's download is expected not to update these per-member fields.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(member(i).mode_of_operation, 0);
    EXPECT_EQ(member(i).mode_of_operation_output, ActuatorYBZELKV1ControlMode::NONE);
  }
}

TEST_F(YbZelkV1GroupTest, ControlModeCommandPrintsAndMapsCodes) {
  const std::vector<std::string> ips{"10.0.0.1", "10.0.0.2"};
  using L = ActuatorYBZELKV1ControlMode;
  // The third printed line gives the codes sent: POSITION 3, CURRENT 0, KINETIC 1, VELOCITY 2,
  // SERVO_ON 0. CURRENT and SERVO_ON therefore share code 0.
  const std::vector<L> modes{L::POSITION, L::CURRENT, L::KINETIC, L::VELOCITY, L::SERVO_ON};
  testing::internal::CaptureStdout();
  // A TIMEOUT from the batch is reported as FAIL. The arguments are still printed and the call is
  // still recorded.
  platform->answer_next("yb_zelk_v1_set_control_mode_group", FunctionResult::TIMEOUT);
  EXPECT_EQ(group.download_command_control_mode(ips, modes), FunctionResult::FAIL);
  // Addresses print as a quoted list, modes by name and codes as numbers, one line each.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "['10.0.0.1', '10.0.0.2']\n[POSITION, CURRENT, KINETIC, VELOCITY, SERVO_ON]\n[3, 0, 1, 2, 0]\n");
  EXPECT_EQ(platform->calls_of("yb_zelk_v1_set_control_mode_group").at(0).arguments["control_modes"], (Json{3, 0, 1, 2, 0}));
}

TEST_F(YbZelkV1GroupTest, UploadReadsByPositionAndSkipsMissingEntries) {
  mark_values(7.0);
  // Entry i of each list goes to member i. Member 1's velocity is missing, so that member is
  // skipped entirely and even its position keeps 7.0. measured_kinetic takes the current value,
  // 1.5 for member 0.
  platform->answer_next("yb_zelk_v1_get_pvc_group",
                        ActuatorPvcGroupAnswer{.has_values = true,
                                               .positions = {1.0, 2.0, 3.0},
                                               .velocities = {0.1, std::nullopt, 0.3},
                                               .currents = {1.5, 2.5, 3.5}});
  EXPECT_EQ(group.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(member(0).measured_position, 1.0);
  EXPECT_EQ(member(0).measured_kinetic, 1.5);
  EXPECT_EQ(member(1).measured_position, 7.0);
  EXPECT_EQ(member(2).measured_current, 3.5);
}

// A reply whose lists are shorter than the members is no reply: nobody is written and
// nothing reads past its end.
TEST_F(YbZelkV1GroupTest, ShortReplyListsWriteNoMember) {
  mark_values(7.0);
  // Two entries for three members: each list must cover every member, otherwise nothing is
  // written.
  platform->answer_next("yb_zelk_v1_get_pvc_group", ActuatorPvcGroupAnswer{.has_values = true,
                                                                             .positions = {1.0, 2.0},
                                                                             .velocities = {1.0, 2.0},
                                                                             .currents = {1.0, 2.0}});
  EXPECT_EQ(group.upload_measured_position_velocity_current(), FunctionResult::FAIL);
  // The error and encoder-ready reads follow the same rule, here with one entry for three members.
  platform->answer_next("yb_zelk_v1_get_error_group",
                        YbZelkErrorGroupAnswer{.has_values = true, .axis_errors = {1}, .motor_errors = {1}, .encoder_errors = {1}});
  EXPECT_EQ(group.upload_measured_error_value(), FunctionResult::FAIL);
  platform->answer_next("yb_zelk_v1_get_encoder_is_ready_group",
                        YbZelkEncoderReadyGroupAnswer{.has_values = true, .encoder_is_ready_flags = {1}});
  EXPECT_EQ(group.upload_measured_encoder_flag(), FunctionResult::FAIL);
  // An encoder-ready answer without values.
  EXPECT_EQ(group.upload_measured_encoder_flag(), FunctionResult::FAIL);
  const std::vector<std::string> ips{"10.0.0.1", "10.0.0.2"};
  const std::vector<double> positions{1.0, 2.0};
  // A set-point reply must match the addresses sent, so one entry for two addresses fails.
  platform->answer_next("yb_zelk_v1_set_position_control_group",
                        ActuatorPvcListsAnswer{.has_values = true, .positions = {5.0}, .velocities = {5.0}, .currents = {5.0}});
  EXPECT_EQ(group.download_command_position_control(ips, positions), FunctionResult::FAIL);
  // Nothing was written anywhere: the markers remain, flag_encoder stays CLEAR, and
  // measured_error_value still holds the string-list alternative.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(member(i).measured_position, 7.0);
    EXPECT_EQ(member(i).measured_current, 7.0);
    EXPECT_EQ(member(i).flag_encoder, FlagState::CLEAR);
    EXPECT_TRUE(std::holds_alternative<std::vector<std::string>>(member(i).measured_error_value));
  }
}

TEST_F(YbZelkV1GroupTest, OneShotRequestsReplaceThePositionRead) {
  // Setting either one-shot flag makes upload send those reads instead of the position read.
  // Upload then clears both flags, so the next upload sends get_pvc again.
  group.flag_enable_upload_measured_flag_encoder = FlagState::SET;
  group.flag_enable_upload_measured_error_value = FlagState::SET;
  platform->answer_next("yb_zelk_v1_get_encoder_is_ready_group",
                        YbZelkEncoderReadyGroupAnswer{.has_values = true, .encoder_is_ready_flags = {1, 0, std::nullopt}});
  platform->answer_next("yb_zelk_v1_get_error_group", YbZelkErrorGroupAnswer{.has_values = true,
                                                                             .axis_errors = {0, 5, 6},
                                                                             .motor_errors = {0, std::nullopt, 7},
                                                                             .encoder_errors = {0, 1, 8}});
  testing::internal::CaptureStdout();
  group.upload();
  // One line prints per member in order. Members 0 and 2 have all three codes and print their new
  // triples. Member 1's motor error is missing, so it is not updated and prints its unchanged
  // string-list value.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "actuator_measured_error_value (0, 0, 0)\n"
            "actuator_measured_error_value ['ERROR_NONE', 'ERROR_NONE', 'ERROR_NONE']\n"
            "actuator_measured_error_value (6, 7, 8)\n");
  EXPECT_EQ(platform->operations(),
            (std::vector<std::string>{"yb_zelk_v1_get_encoder_is_ready_group", "yb_zelk_v1_get_error_group"}));
  EXPECT_EQ(member(0).flag_encoder, FlagState::SET);
  EXPECT_EQ(member(1).flag_encoder, FlagState::CLEAR);
  EXPECT_EQ(group.flag_enable_upload_measured_flag_encoder, FlagState::CLEAR);
  EXPECT_EQ(group.flag_enable_upload_measured_error_value, FlagState::CLEAR);
  platform->clear_calls();
  group.upload();
  EXPECT_EQ(platform->operations(), std::vector<std::string>{"yb_zelk_v1_get_pvc_group"});
}

TEST_F(YbZelkV1GroupTest, SetPointRepliesGoToTheMemberOfTheAddress) {
  mark_values(7.0);
  // Replies go to members by address, not by position. The third entry belongs to member 0. The
  // first entry belongs to member 2, but its current is missing, so member 2 is skipped. The
  // middle address has no member and is ignored.
  const std::vector<std::string> ips{"10.0.0.3", "10.0.0.9", "10.0.0.1"};
  const std::vector<double> velocitys{1.0, 2.0, 3.0};
  platform->answer_next("yb_zelk_v1_set_velocity_control_group",
                        ActuatorPvcListsAnswer{.has_values = true,
                                               .positions = {3.0, 9.0, 1.0},
                                               .velocities = {0.3, 0.9, 0.1},
                                               .currents = {std::nullopt, 9.5, 1.5}});
  EXPECT_EQ(group.download_command_velocity_control(ips, velocitys), FunctionResult::SUCCESS);
  EXPECT_EQ(member(0).measured_position, 1.0);
  EXPECT_EQ(member(0).measured_kinetic, 1.5);
  EXPECT_EQ(member(1).measured_position, 7.0);
  EXPECT_EQ(member(2).measured_position, 7.0);  // its current was missing
  // A reply carrying a FAIL result makes the torque download return FAIL.
  platform->answer_next("yb_zelk_v1_set_torque_control_group", ActuatorPvcListsAnswer{.result = FunctionResult::FAIL});
  EXPECT_EQ(group.download_command_torque_control(ips, velocitys), FunctionResult::FAIL);
  // With no answer queued, set_param and set_config are both expected to report SUCCESS.
  EXPECT_EQ(group.download_command_set_param(ips), FunctionResult::SUCCESS);
  EXPECT_EQ(group.download_command_set_config(ips), FunctionResult::SUCCESS);
  // servo_on reports SUCCESS even though the platform answers FAIL.
  platform->answer_next("yb_zelk_v1_set_servo_on_group", FunctionResult::FAIL);
  EXPECT_EQ(group.download_command_servo_on(ips), FunctionResult::SUCCESS);
}

TEST(YbZelkV1GroupEmptyTest, EmptyGroupSendsNothingOnDownload) {
  auto platform = std::make_shared<RecordingPlatform>();
  ScopedHardwarePlatform installed(platform);
  // With no members, download records no calls at all. An upload whose lists are empty matches the
  // zero members and succeeds.
  ActuatorYBZELKV1Group group(std::make_shared<ActuatorYBZELKV1List>());
  EXPECT_EQ(group.download(), FunctionResult::SUCCESS);
  EXPECT_TRUE(platform->calls().empty());
  platform->answer_next("yb_zelk_v1_get_pvc_group", ActuatorPvcGroupAnswer{.has_values = true});
  EXPECT_EQ(group.upload_measured_position_velocity_current(), FunctionResult::SUCCESS);
}

}  // namespace
}  // namespace tarvic_core
