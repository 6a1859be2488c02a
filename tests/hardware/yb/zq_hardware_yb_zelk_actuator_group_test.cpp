// The older-line actuator groups and the operations added for them, end to end: group ->
// connected platform -> adapter -> selected protocol module -> fake drives on loopback.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "support/fake_zelk_drive.hpp"
#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1_group.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2_group.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v1.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::FakeZelkDrive;

// Builds an x64 platform whose drivers are chosen from a config naming the tarvic-core hardware
// layer and a yb_zelk protocol version, so every group call below goes through that version's
// protocol module.
std::shared_ptr<HardwareBase> connected(const char* version) {
  return std::make_shared<HardwareX64>(
      hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"yb_zelk", {{"version", version}}}}));
}


// Runs the same three fake drives under both protocol groups. Drive i is preloaded so that both
// the member read and the fast-port feedback report position i+1, and both protocols should
// therefore read 1.0, 2.0 and 3.0.
class YbZelkGroupEndToEnd : public ::testing::Test {
 protected:
  YbZelkGroupEndToEnd() {
    for (yb::ZelkModuleState* state : {&yb_zelk_v1::module_state(), &yb_zelk_v2::module_state()}) {
      // The sleep hook lives in state shared by each protocol module, so a no-op here makes any
      // pause taken through it return at once. The destructor undoes this so later tests do not
      // inherit the no-op.
      state->set_sleep([](yb::ZelkSeconds) {});
    }
    for (std::size_t i = 0; i < drives.size(); ++i) {
      // For example, drive 0 reports position 1.0 and drive 2 reports 3.0. Velocity and current
      // are the same for every drive.
      drives[i].set_members("/m1/CVP", Json{{"position", 1.0 + static_cast<double>(i)}, {"velocity", 0.5}, {"current", 0.25}});
      // The fast-port reply carries i+1 as a float, matching the member reading, so a v2 upload
      // that reads the fast port expects the same positions as v1.
      const std::string reply = testing_support::zelk_fast_feedback_reply(static_cast<float>(i + 1));
      drives[i].device().respond(FakeZelkDrive::kFastPort, [reply](const DeviceRequest&) {
        return std::vector<DeviceAction>{{.bytes = reply}};
      });
    }
  }
  ~YbZelkGroupEndToEnd() override {
    // Replaces the no-op with an empty function in both modules' shared state, paired with the
    // constructor.
    for (yb::ZelkModuleState* state : {&yb_zelk_v1::module_state(), &yb_zelk_v2::module_state()}) state->set_sleep({});
  }
  // Drops recorded requests so later counts see only the commands sent after init and the first
  // upload.
  void clear_requests() {
    for (auto& drive : drives) drive.device().clear_requests();
  }
  // Makes drive i answer nothing: member reads go silent, and the fast port returns an empty
  // action list, so no reply bytes are sent.
  void silence(std::size_t i) {
    drives[i].set_silent(true);
    drives[i].device().respond(FakeZelkDrive::kFastPort, [](const DeviceRequest&) { return std::vector<DeviceAction>{}; });
  }

  // The drive index matches the member index in each group, which the per-drive checks rely on.
  std::array<FakeZelkDrive, 3> drives;
};

TEST_F(YbZelkGroupEndToEnd, ProtocolV1GroupReadsAndCommandsThreeDrives) {
  ScopedHardwarePlatform installed(connected("v1"));
  auto members = std::make_shared<ActuatorYBZELKV1List>();
  for (auto& drive : drives) members->push_back(std::make_shared<ActuatorYBZELKV1>(drive.ip()));
  ActuatorYBZELKV1Group group(members);
  // init and one upload must both succeed before any command is issued, and the measured values
  // checked below come from that upload.
  EXPECT_EQ(group.init(), FunctionResult::SUCCESS);
  EXPECT_EQ(group.upload(), FunctionResult::SUCCESS);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*members)[i]->measured_position, 1.0 + static_cast<double>(i));
    EXPECT_EQ((*members)[i]->measured_kinetic, 0.25);
  }

  clear_requests();
  for (auto& member : *members) member->set_target_position_control(2.5, std::nullopt, std::nullopt);
  // Protocol v1's mode request goes nowhere on the wire; the one batched mode change shows
  // in the group's printed code list.
  testing::internal::CaptureStdout();
  group.download();
  group.download();
  const std::string printed = testing::internal::GetCapturedStdout();
  // find equal to rfind means the code list appears at most once across two downloads. Together
  // with the next check it appears exactly once, so the second download does not repeat the
  // batched mode change.
  EXPECT_EQ(printed.find("[3, 3, 3]"), printed.rfind("[3, 3, 3]"));
  EXPECT_NE(printed.find("[3, 3, 3]"), std::string::npos);
  for (auto& drive : drives) {
    // Two control-port requests per drive are expected, one for each download, and each must carry
    // the 2.5 target.
    ASSERT_TRUE(drive.wait_for_requests(2, 1000ms));
    const auto requests = drive.requests_on(FakeZelkDrive::kCtrlPort);
    ASSERT_EQ(requests.size(), 2u) << drive.ip();
    for (const auto& request : requests) EXPECT_NE(request.find("\"position\": 2.5"), std::string::npos) << request;
  }

  // A silent drive keeps its last reading; the others read on.
  silence(1);
  // Only drive 0's reading changes, so the next upload must pick up 9.0 there while silent drive 1
  // keeps 2.0 from the first upload.
  drives[0].set_members("/m1/CVP", Json{{"position", 9.0}, {"velocity", 0.5}, {"current", 0.25}});
  group.upload();
  EXPECT_EQ((*members)[0]->measured_position, 9.0);
  EXPECT_EQ((*members)[1]->measured_position, 2.0);
}

TEST_F(YbZelkGroupEndToEnd, ProtocolV2GroupReadsAndCommandsThreeDrives) {
  ScopedHardwarePlatform installed(connected("v2"));
  auto members = std::make_shared<ActuatorYBZELKV2List>();
  for (auto& drive : drives) members->push_back(std::make_shared<ActuatorYBZELKV2>(drive.ip()));
  ActuatorYBZELKV2Group group(members);
  EXPECT_EQ(group.init(), FunctionResult::SUCCESS);
  EXPECT_EQ(group.upload(), FunctionResult::SUCCESS);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*members)[i]->measured_position, 1.0 + static_cast<double>(i));
    EXPECT_EQ((*members)[i]->measured_current, 0.25);
    EXPECT_EQ((*members)[i]->flag_timeout, FlagState::CLEAR);
  }

  clear_requests();
  for (auto& member : *members) member->set_target_position_control(1.0, std::nullopt, std::nullopt);
  testing::internal::CaptureStdout();
  group.download();
  group.download();
  testing::internal::GetCapturedStdout();
  for (auto& drive : drives) {
    // Three requests per drive: one mode change plus one fast frame for each of the two downloads.
    ASSERT_TRUE(drive.wait_for_requests(3, 1000ms));
    const auto config = drive.requests_on(FakeZelkDrive::kCommPort);
    const auto ctrl = drive.requests_on(FakeZelkDrive::kCtrlPort);
    std::size_t mode_changes = 0;
    // The mode change is counted across both the comm and control ports, so the check holds
    // whichever port carries it, as long as it is sent exactly once.
    for (const auto& list : {config, ctrl}) {
      for (const auto& request : list) mode_changes += request.find("input_mode") != std::string::npos;
    }
    EXPECT_EQ(mode_changes, 1u) << drive.ip();
    const auto fast = drive.requests_on(FakeZelkDrive::kFastPort);
    ASSERT_EQ(fast.size(), 2u) << drive.ip();
    EXPECT_EQ(static_cast<unsigned char>(fast[0][0]), 0x0C);  // a position frame
  }

  silence(1);
  group.upload();
  EXPECT_EQ((*members)[0]->flag_timeout, FlagState::CLEAR);
  // Only the silenced drive raises its time-out flag, and its position stays at the 2.0 read
  // before it went silent.
  EXPECT_EQ((*members)[1]->flag_timeout, FlagState::SET);
  EXPECT_EQ((*members)[2]->flag_timeout, FlagState::CLEAR);
  EXPECT_EQ((*members)[1]->measured_position, 2.0);
}

// Parameterized with "v1" and "v2" below. Each test gets a fresh platform and a fresh fake drive,
// and yb() reaches the platform's yb_zelk operations.
class YbZelkAddedOperations : public ::testing::TestWithParam<const char*> {
 protected:
  std::shared_ptr<HardwareBase> platform = connected(GetParam());
  YbZelkOperations& yb() { return platform->yb_zelk(); }
  FakeZelkDrive drive;
};

// Limits no request carries, from fields nothing sets: refused, told once, nothing sent.
TEST_P(YbZelkAddedOperations, DriveLimitsAreNotSent) {
  CapturedLog log;
  for (int i = 0; i < 2; ++i) {
    // Called twice on purpose: both calls fail each time, yet the log must hold only two entries,
    // one per operation rather than one per call.
    EXPECT_EQ(yb().yb_zelk_set_control_param({.ip = drive.ip(), .motor_max_speed = 0.0}), FunctionResult::FAIL);
    EXPECT_EQ(yb().yb_zelk_set_motor_config({.ip = drive.ip(), .current_value = 0.0}), FunctionResult::FAIL);
  }
  EXPECT_EQ(log.entries().size(), 2u);
  // A 50 ms wait that must see no request proves the refusal happened before anything went on the
  // wire.
  EXPECT_FALSE(drive.wait_for_requests(1, 50ms));
}

// Parallel lists of another length than the addresses never reach a drive.
TEST_P(YbZelkAddedOperations, MismatchedListsAreRefusedBeforeSending) {
  CapturedLog log;
  // Two addresses against one-element lists; the same drive address twice is enough, since nothing
  // may be sent.
  const std::vector<std::string> ips{drive.ip(), drive.ip()};
  const std::array<bool, 1> enables{true};
  const std::vector<double> values{1.0};
  EXPECT_EQ(yb().yb_zelk_comm_group({.ips = ips, .enables = enables}), FunctionResult::FAIL);
  EXPECT_EQ(yb().yb_zelk_v1_comm_group({.ips = ips, .enables = enables}), FunctionResult::FAIL);
  EXPECT_EQ(yb().yb_zelk_v1_set_position_control_group({.ips = ips, .command_positions = values}).result, FunctionResult::FAIL);
  EXPECT_EQ(yb().yb_zelk_set_torque_control_pt_group({.ips = ips, .command_torques = values}).result, FunctionResult::FAIL);
  EXPECT_FALSE(drive.wait_for_requests(1, 50ms));
}

TEST_P(YbZelkAddedOperations, ServoZeroSetsTheLinearCountToZero) {
  const std::vector<std::string> ips{drive.ip()};
  // The single form and the group form each send one request. Each request must name the linear
  // count and carry a zero value.
  EXPECT_EQ(yb().yb_zelk_set_servo_zero({.ip = drive.ip()}), FunctionResult::SUCCESS);
  EXPECT_EQ(yb().yb_zelk_set_servo_zero_group({.ips = ips}), FunctionResult::SUCCESS);
  ASSERT_TRUE(drive.wait_for_requests(2, 1000ms));
  for (const auto& request : drive.device().requests()) {
    EXPECT_NE(request.bytes.find("inear"), std::string::npos) << request.bytes;
    EXPECT_NE(request.bytes.find(": 0"), std::string::npos) << request.bytes;
  }
}

TEST_P(YbZelkAddedOperations, ErrorReadAnswersAddressAndTriple) {
  // Protocol v1 reads the three values, protocol v2 one value per motor (the axis error).
  drive.set_members("/m1/error", Json{{"axis", 4}, {"motor", 5}, {"encoder", 6}, {"value", 4}});
  const YbZelkErrorValueAnswer answer = yb().yb_zelk_v1_get_error({.ip = drive.ip()});
  ASSERT_TRUE(answer.has_values);
  EXPECT_EQ(answer.address, drive.ip());
  EXPECT_EQ(answer.error_value[0], 4);
  // Only v1 returns a third value, so that slot is checked only for v1.
  if (std::string(GetParam()) == "v1") EXPECT_EQ(answer.error_value[2], 6);
  drive.set_silent(true);
  // A silent drive yields an answer without values rather than a stale one.
  EXPECT_FALSE(yb().yb_zelk_v1_get_error({.ip = drive.ip()}).has_values);
}

// Mend: an error value that no integer holds is no reading of that value, told in one line,
// never a converted garbage value.
TEST_P(YbZelkAddedOperations, AnErrorValueOutsideTheIntegerRangeIsNoReading) {
  const bool v1 = std::string(GetParam()) == "v1";
  // 1e30 and the largest 64-bit unsigned value both lie outside the integer range. v1 reads axis,
  // motor and encoder, giving two warnings; v2 reads only value, giving one.
  drive.set_members("/m1/error", Json{{"axis", 1e30}, {"motor", 5}, {"encoder", 18446744073709551615ULL}, {"value", 1e30}});
  CapturedLog log;
  const YbZelkErrorValueAnswer answer = yb().yb_zelk_v1_get_error({.ip = drive.ip()});
  ASSERT_TRUE(answer.has_values);
  EXPECT_EQ(answer.error_value[0], std::nullopt);
  if (v1) {
    EXPECT_EQ(answer.error_value[1], 5);
    EXPECT_EQ(answer.error_value[2], std::nullopt);
  }
  std::vector<std::string> warnings;
  for (const auto& entry : log.entries()) {
    if (entry.severity == "WARNING") warnings.push_back(entry.message);
  }
  ASSERT_EQ(warnings.size(), v1 ? 2u : 1u);
  // The message names the address and the value as printed, 1e+30.
  EXPECT_EQ(warnings[0], drive.ip() + " reported 1e+30, outside the integer range: no reading");
  // In range, a real reads as its whole part, as before.
  drive.set_members("/m1/error", Json{{"axis", -3.0}, {"motor", 0}, {"encoder", 0}, {"value", -3.0}});
  // -3.0 is in range, so it truncates to -3.
  EXPECT_EQ(yb().yb_zelk_v1_get_error({.ip = drive.ip()}).error_value[0], -3);
}

// Runs every YbZelkAddedOperations test once per protocol version.
INSTANTIATE_TEST_SUITE_P(Versions, YbZelkAddedOperations, ::testing::Values("v1", "v2"));

// Each generation lacks some group forms: those answer FAIL and send nothing.
TEST(YbZelkAddedOperationsNotOffered, MissingGroupFormsSendNothing) {
  FakeZelkDrive drive;
  const std::vector<std::string> ips{drive.ip()};
  const std::vector<double> values{1.0};
  // Only v1 is checked here: it offers no pt group forms for position control or reading.
  auto v1 = connected("v1");
  EXPECT_EQ(v1->yb_zelk().yb_zelk_set_position_control_pt_group({.ips = ips, .command_positions = values}).result,
            FunctionResult::FAIL);
  EXPECT_EQ(v1->yb_zelk().yb_zelk_get_pvc_pt_group({.ips = ips}).result, FunctionResult::FAIL);
  EXPECT_FALSE(drive.wait_for_requests(1, 50ms));
  // Protocol v1 knows every encoder ready without asking.
  const auto ready = v1->yb_zelk().yb_zelk_v1_get_encoder_is_ready_group({.ips = ips});
  EXPECT_EQ(ready.encoder_is_ready_flags, (std::vector<std::optional<int>>{1}));
}

}  // namespace
}  // namespace tarvic_core
