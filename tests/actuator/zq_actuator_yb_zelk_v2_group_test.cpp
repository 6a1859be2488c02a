// The older line's protocol-v2 group over a recording platform: batches per period over the
// fast group frames, the fast read with its time-out marks, and short replies writing nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2_group.hpp"

namespace tarvic_core {
namespace {

using Unified = ActuatorControlMode;

class YbZelkV2GroupTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  // Declared before members and group, so the recording platform is in place when they are built
  // and, by reverse destruction order, still in place when they are torn down.
  ScopedHardwarePlatform installed{platform};
  std::shared_ptr<ActuatorYBZELKV2List> members = std::make_shared<ActuatorYBZELKV2List>(ActuatorYBZELKV2List{
      std::make_shared<ActuatorYBZELKV2>("10.0.0.1"), std::make_shared<ActuatorYBZELKV2>("10.0.0.2"),
      std::make_shared<ActuatorYBZELKV2>("10.0.0.3")});
  ActuatorYBZELKV2Group group{members};

  // i must be 0, 1 or 2, the list's three entries.
  ActuatorYBZELKV2& member(std::size_t i) { return *(*members)[i]; }

  // Runs one download period: only the first modes.size() members get new targets, member i taking
  // position 1+i, velocity 10+i and kinetic 20+i (member 1: 2.0, 11.0, 21.0), and the calls
  // recorded during it come back as "operation json" strings.
  std::vector<std::string> period(std::vector<Unified> modes) {
    // Only this period's calls are returned, while the group keeps what it learned in earlier
    // periods.
    platform->clear_calls();
    for (std::size_t i = 0; i < modes.size(); ++i) {
      member(i).target_control_mode = modes[i];
      member(i).target_position = 1.0 + static_cast<double>(i);
      member(i).target_velocity = 10.0 + static_cast<double>(i);
      member(i).target_kinetic = 20.0 + static_cast<double>(i);
    }
    // Swallows what download prints; GetCapturedStdout below ends the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(group.download(), FunctionResult::SUCCESS);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> calls;
    // nlohmann::json keeps object keys in alphabetical order, so the expected strings can put the
    // command list before "ips" however the driver built the arguments.
    for (const auto& call : platform->calls()) calls.push_back(call.operation + " " + nlohmann::json::parse(call.arguments.dump()).dump());  // keys sorted
    return calls;
  }
};

// init and comm each reach the platform as a single group call, with no per-member calls; the
// enables SET, CLEAR, SET travel as true, false, true.
TEST_F(YbZelkV2GroupTest, InitAndCommCallTheGroupForms) {
  group.init();
  const std::vector<FlagState> enables{FlagState::SET, FlagState::CLEAR, FlagState::SET};
  group.comm(enables);
  EXPECT_EQ(platform->operations(), (std::vector<std::string>{"yb_zelk_init_group", "yb_zelk_comm_group"}));
  EXPECT_EQ(platform->calls_of("yb_zelk_comm_group").at(0).arguments["enables"], (Json{true, false, true}));
}

TEST_F(YbZelkV2GroupTest, PeriodsSendBatchesInOrder) {
  const std::string ips3 = R"(["10.0.0.1","10.0.0.2","10.0.0.3"])";
  struct Step {
    std::vector<Unified> modes;
    std::vector<std::string> calls;
  };
  // TRAJECTORY, CURRENT, TRAPEZOIDAL, SET_PARAM and NONE produce no call here, while CLEAR_FAULT
  // and the servo commands send a batch without any mode request.
  const std::vector<Step> steps{
      {{Unified::POSITION, Unified::POSITION, Unified::POSITION},
       {"yb_zelk_set_control_mode_group {\"control_modes\":[3,3,3],\"ips\":" + ips3 + "}",
        "yb_zelk_set_position_control_pt_group {\"command_positions\":[1.0,2.0,3.0],\"ips\":" + ips3 + "}"}},
      {{Unified::POSITION, Unified::POSITION, Unified::POSITION},
       {"yb_zelk_set_position_control_pt_group {\"command_positions\":[1.0,2.0,3.0],\"ips\":" + ips3 + "}"}},
      {{Unified::KINETIC, Unified::VELOCITY, Unified::SERVO_ON},
       {R"(yb_zelk_set_control_mode_group {"control_modes":[1,2],"ips":["10.0.0.1","10.0.0.2"]})",
        R"(yb_zelk_set_velocity_control_pt_group {"command_velocitys":[11.0],"ips":["10.0.0.2"]})",
        R"(yb_zelk_set_torque_control_pt_group {"command_torques":[20.0],"ips":["10.0.0.1"]})",
        R"(yb_zelk_set_servo_on_group {"ips":["10.0.0.3"]})"}},
      {{Unified::SERVO_OFF, Unified::SERVO_REBOOT, Unified::SERVO_ZERO},
       {R"(yb_zelk_set_servo_off_group {"ips":["10.0.0.1"]})", R"(yb_zelk_set_servo_reboot_group {"ips":["10.0.0.2"]})",
        R"(yb_zelk_set_servo_zero_group {"ips":["10.0.0.3"]})"}},
      {{Unified::CLEAR_FAULT, Unified::TRAJECTORY, Unified::CURRENT}, {R"(yb_zelk_set_clear_fault_group {"ips":["10.0.0.1"]})"}},
      {{Unified::TRAPEZOIDAL, Unified::SET_PARAM, Unified::NONE}, {}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("period " + std::to_string(i));
    EXPECT_EQ(period(steps[i].modes), steps[i].calls);
  }
}

// Member 1 comes back with time-out mark 1 and no values, member 2 with values but no mark; only
// member 0 is written, so member 2 keeps 7.0 although 3.0 came for it.
TEST_F(YbZelkV2GroupTest, FastReadWritesTimeoutMarksApart) {
  for (auto& m : *members) m->measured_position = 7.0;
  // Already SET, so the mark 1 is seen to leave it SET.
  member(1).flag_timeout = FlagState::SET;
  platform->answer_next("yb_zelk_get_pvc_pt_group", ActuatorPvcGroupAnswer{.has_values = true,
                                                                            .positions = {1.0, std::nullopt, 3.0},
                                                                            .velocities = {0.1, std::nullopt, 0.3},
                                                                            .currents = {1.5, std::nullopt, 3.5},
                                                                            .timeouts = {0, 1, std::nullopt}});
  EXPECT_EQ(group.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(member(0).measured_position, 1.0);
  EXPECT_EQ(member(0).flag_timeout, FlagState::CLEAR);
  EXPECT_EQ(member(1).measured_position, 7.0);
  EXPECT_EQ(member(1).flag_timeout, FlagState::SET);
  EXPECT_EQ(member(2).measured_position, 7.0);  // no time-out mark: untouched
  EXPECT_EQ(platform->operations(), std::vector<std::string>{"yb_zelk_get_pvc_pt_group"});

  // Three values per list but only two time-out marks: the read returns FAIL and writes nothing,
  // so member 0 keeps 1.0 rather than 5.0.
  platform->answer_next("yb_zelk_get_pvc_pt_group", ActuatorPvcGroupAnswer{.has_values = true,
                                                                            .positions = {5.0, 5.0, 5.0},
                                                                            .velocities = {5.0, 5.0, 5.0},
                                                                            .currents = {5.0, 5.0, 5.0},
                                                                            .timeouts = {0, 0}});
  EXPECT_EQ(group.upload_measured_position_velocity_current_fast(), FunctionResult::FAIL);
  EXPECT_EQ(member(0).measured_position, 1.0);
  EXPECT_EQ(member(1).flag_timeout, FlagState::SET);
}

TEST_F(YbZelkV2GroupTest, ShortSetPointReplyWritesNoMember) {
  for (auto& m : *members) m->measured_position = 7.0;
  const std::vector<std::string> ips{"10.0.0.3", "10.0.0.1"};
  const std::vector<double> positions{3.0, 1.0};
  platform->answer_next("yb_zelk_set_position_control_pt_group",
                        ActuatorPvcListsAnswer{.has_values = true, .positions = {3.5}, .velocities = {0.0}, .currents = {0.0}});
  EXPECT_EQ(group.download_command_position_control_fast(ips, positions), FunctionResult::FAIL);
  EXPECT_EQ(member(2).measured_position, 7.0);
  platform->answer_next("yb_zelk_set_position_control_pt_group",
                        ActuatorPvcListsAnswer{.has_values = true, .positions = {3.5, 1.5}, .velocities = {0.0, 0.0},
                                               .currents = {0.0, 0.0}});
  EXPECT_EQ(group.download_command_position_control_fast(ips, positions), FunctionResult::SUCCESS);
  EXPECT_EQ(member(2).measured_position, 3.5);
  EXPECT_EQ(member(0).measured_position, 1.5);
  EXPECT_EQ(member(1).measured_position, 7.0);
}

}  // namespace
}  // namespace tarvic_core
