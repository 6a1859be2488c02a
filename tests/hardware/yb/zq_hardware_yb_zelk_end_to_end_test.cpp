// The older-line operations of the x64 platform with each protocol generation bound, end to
// end: platform -> adapter -> protocol module -> fake drives on loopback.
#include <gtest/gtest.h>

#include <functional>

#include "support/fake_zelk_drive.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v1.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeZelkDrive;

// Fixture run once per generation name; each test gets a platform whose yb_zelk operations are
// bound to that generation, plus two fake drives on loopback.
class YbZelkEndToEnd : public ::testing::TestWithParam<const char*> {
 protected:
  // The platform is built from the driver selection naming the parameter as the yb_zelk version;
  // it is declared before the drives, so it exists before them and is destroyed after them.
  YbZelkEndToEnd()
      : platform_(hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"yb_zelk", {{"version", GetParam()}}}})) {
    // The enable group's settling pause is recorded, not slept.
    for (yb::ZelkModuleState* state : {&yb_zelk_v1::module_state(), &yb_zelk_v2::module_state()}) {
      // Both generations' module states are patched whatever the parameter, so the bound one
      // always finds the no-op in place.
      state->set_sleep([](yb::ZelkSeconds) {});
    }
    for (FakeZelkDrive* drive : {&first_, &second_}) {
      // Each fake answers reads of /m1/CVP with these members; the single and group reads below
      // expect exactly 1.5, -0.25 and 0.75.
      drive->set_members("/m1/CVP", Json{{"position", 1.5}, {"velocity", -0.25}, {"current", 0.75}});
    }
  }
  ~YbZelkEndToEnd() override {
    // An empty function goes back to both module states, so no later test keeps the no-op sleep.
    for (yb::ZelkModuleState* state : {&yb_zelk_v1::module_state(), &yb_zelk_v2::module_state()}) state->set_sleep({});
  }
  // Shorthand for the platform's yb_zelk operations; the reference lives as long as the fixture.
  YbZelkOperations& yb() { return platform_.yb_zelk(); }

  HardwareX64 platform_;
  FakeZelkDrive first_, second_;
};

// Start-up runs init, comm and check on each drive in turn before any read or group call.
TEST_P(YbZelkEndToEnd, DrivesFakeDrivesThroughStartUpReadsAndGroups) {
  for (FakeZelkDrive* drive : {&first_, &second_}) {
    EXPECT_EQ(yb().yb_zelk_init({.ip = drive->ip()}), FunctionResult::SUCCESS);
    EXPECT_EQ(yb().yb_zelk_comm({.ip = drive->ip()}), FunctionResult::SUCCESS);
    EXPECT_EQ(yb().yb_zelk_check({.ip = drive->ip()}), FunctionResult::SUCCESS);
  }
  const ActuatorPvcAnswer read = yb().yb_zelk_get_pvc({.ip = first_.ip()});
  EXPECT_EQ(read.result, FunctionResult::SUCCESS);
  EXPECT_EQ(read.position, 1.5);
  EXPECT_EQ(read.current, 0.75);
  // A timeout count of 0 marks a read the drive answered.
  EXPECT_EQ(read.timeout, 0);

  // The second drive comes first; both fakes hold the same members, so the equal lists below do
  // not show the order of the answers.
  const std::vector<std::string> ips = {second_.ip(), first_.ip()};
  EXPECT_EQ(yb().yb_zelk_set_servo_on_group({.ips = ips}), FunctionResult::SUCCESS);
  const ActuatorPvcGroupAnswer group = yb().yb_zelk_get_pvc_group({.ips = ips});
  EXPECT_EQ(group.result, FunctionResult::SUCCESS);
  EXPECT_EQ(group.velocities, (std::vector<std::optional<double>>{-0.25, -0.25}));
  EXPECT_EQ(group.timeouts, (std::vector<std::optional<int>>{0, 0}));

  // An operation neither generation has: FAIL, and nothing reaches the drive.
  first_.device().clear_requests();
  EXPECT_EQ(yb().yb_zelk_set_pd_control({.ip = first_.ip(), .command_position = 1}), FunctionResult::FAIL);
  EXPECT_EQ(yb().yb_zelk_get_pvct({.ip = first_.ip()}).result, FunctionResult::FAIL);
  // wait_for_requests returning false means no request arrived within 50 ms of the two refused
  // calls; the clear before them keeps earlier traffic out of the count.
  EXPECT_FALSE(first_.wait_for_requests(1, 50ms));
}

// A silent fake gives TIMEOUT, an empty position and a timeout count of 1, the counterpart of the
// 0 in the answered read.
TEST_P(YbZelkEndToEnd, ASilentDriveReadsAsNoReading) {
  first_.set_silent(true);
  const ActuatorPvcAnswer read = yb().yb_zelk_get_pvc({.ip = first_.ip()});
  EXPECT_EQ(read.result, FunctionResult::TIMEOUT);  // the drive did not answer
  EXPECT_EQ(read.position, std::nullopt);
  EXPECT_EQ(read.timeout, 1);
}

// Mend: the single-drive set-points ask for no reply in either generation, so a silent drive
// costs a control period nothing; the torque set-point goes as a current set-point.
TEST_P(YbZelkEndToEnd, SetPointsToASilentDriveGoOutWithoutWaiting) {
  first_.set_silent(true);
  // Each case names the target path expected in the sent JSON, the member that must carry 1.5, and
  // the call that sends it.
  struct Case {
    const char* target;
    const char* member;
    std::function<FunctionResult()> send;
  };
  // The address is held once so the lambdas, which capture by reference, all send to the same
  // first drive.
  const std::string ip = first_.ip();
  const Case cases[] = {
      {"/m1/setPosition", "position", [&] { return yb().yb_zelk_set_position_control({.ip = ip, .command_position = 1.5}); }},
      {"/m1/setVelocity", "velocity", [&] { return yb().yb_zelk_set_velocity_control({.ip = ip, .command_velocity = 1.5}); }},
      {"/m1/setCurrent", "current", [&] { return yb().yb_zelk_set_current_control({.ip = ip, .command_current = 1.5}); }},
      {"/m1/setCurrent", "current", [&] { return yb().yb_zelk_set_torque_control({.ip = ip, .command_torque = 1.5}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Clearing per case makes at(0) below the request of this case and not of the one before.
    first_.device().clear_requests();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.send(), FunctionResult::SUCCESS);
    // A reply awaited from the silent drive would take the whole 0.2 s time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    // The send returns before the fake need have recorded the datagram, so the check waits up to 1
    // s for it.
    ASSERT_TRUE(first_.wait_for_requests(1, 1000ms));
    const Json sent = Json::parse(first_.requests_on(FakeZelkDrive::kCtrlPort).at(0));
    EXPECT_EQ(sent.at("reqTarget"), c.target);
    EXPECT_EQ(sent.at(c.member), 1.5);
    // reply_enable false is what the drive is told, matching a send that returned without awaiting
    // any reply.
    EXPECT_EQ(sent.at("reply_enable"), false);
  }
  // An address no request can go to is refused, not reported sent.
  EXPECT_EQ(yb().yb_zelk_set_velocity_control({.ip = "not an address", .command_velocity = 1}), FunctionResult::FAIL);
  EXPECT_EQ(yb().yb_zelk_set_current_control({.ip = "not an address", .command_current = 1}), FunctionResult::FAIL);
}

// v1 only: the control-port request is compared as a whole string, so member order, spacing and
// the 0.0 spelling of both feed-forwards all have to match.
TEST(YbZelkEndToEndV1, SetPointsCarryZeroFeedForwards) {
  HardwareX64 platform(hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"yb_zelk", {{"version", "v1"}}}}));
  FakeZelkDrive drive;
  EXPECT_EQ(platform.yb_zelk().yb_zelk_set_position_control({.ip = drive.ip(), .command_position = 1.5}),
            FunctionResult::SUCCESS);
  ASSERT_TRUE(drive.wait_for_requests(1, 1000ms));
  EXPECT_EQ(drive.requests_on(FakeZelkDrive::kCtrlPort),
            std::vector<std::string>{R"({"method": "SET", "reqTarget": "/m1/setPosition", "reply_enable": false, )"
                                     R"("position": 1.5, "velocity_ff": 0.0, "current_ff": 0.0})"});
}

TEST(YbZelkEndToEndV1, GroupSetPointsCarryZeroFeedForwardListsAndHandBackTheReadings) {
  HardwareX64 platform(hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"yb_zelk", {{"version", "v1"}}}}));
  FakeZelkDrive first, second;
  for (FakeZelkDrive* drive : {&first, &second}) {
    // Both fakes reply to /m1/setPosition with these members, which come back per drive in the
    // answer's lists.
    drive->set_members("/m1/setPosition", Json{{"position", 0.5}, {"velocity", 0.0}, {"current", 0.125}});
  }
  const std::vector<std::string> ips = {first.ip(), second.ip()};
  const ActuatorPvcListsAnswer answer =
      platform.yb_zelk().yb_zelk_set_position_control_group({.ips = ips, .command_positions = std::vector<double>{0.5, -1.0}});
  EXPECT_EQ(answer.result, FunctionResult::SUCCESS);
  EXPECT_EQ(answer.currents, (std::vector<std::optional<double>>{0.125, 0.125}));
  const Json sent = Json::parse(second.requests_on(FakeZelkDrive::kCtrlPort).at(0));
  // value() falls back to 0.0 when position is absent, which still fails against -1.0.
  EXPECT_EQ(sent.value("position", 0.0), -1.0);
  EXPECT_EQ(sent.at("velocity_ff"), 0.0);
  EXPECT_EQ(sent.at("current_ff"), 0.0);
}

// Mend: the fast set-points wait for no feedback; a silent drive costs nothing.
TEST(YbZelkEndToEndV2, FastSetPointsToASilentDriveGoOutWithoutWaiting) {
  HardwareX64 platform(hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"yb_zelk", {{"version", "v2"}}}}));
  FakeZelkDrive drive;
  drive.set_silent(true);
  YbZelkOperations& yb = platform.yb_zelk();
  // The fast position, velocity and torque set-points, each timed against the silent drive.
  const std::function<FunctionResult()> sends[] = {
      [&] { return yb.yb_zelk_set_position_control_fast({.ip = drive.ip(), .command_position = 1.0}); },
      [&] { return yb.yb_zelk_set_velocity_control_fast({.ip = drive.ip(), .command_velocity = 1.0}); },
      [&] { return yb.yb_zelk_set_torque_control_fast({.ip = drive.ip(), .command_torque = 1.0}); },
  };
  for (std::size_t i = 0; i < std::size(sends); ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sends[i](), FunctionResult::SUCCESS) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms) << i;
  }
  ASSERT_TRUE(drive.wait_for_requests(3, 1000ms));
  // The wait counts three requests; this checks that all three are on the fast port.
  EXPECT_EQ(drive.requests_on(FakeZelkDrive::kFastPort).size(), 3u);
  // An address no frame can go to is refused.
  EXPECT_EQ(yb.yb_zelk_set_position_control_fast({.ip = "not an address", .command_position = 1.0}),
            FunctionResult::FAIL);
}

TEST(YbZelkEndToEndV2, TheFastSetPointGoesAsTheByteFrameOfProtocolTwo) {
  HardwareX64 platform(hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"yb_zelk", {{"version", "v2"}}}}));
  FakeZelkDrive drive;
  EXPECT_EQ(platform.yb_zelk().yb_zelk_set_position_control_fast({.ip = drive.ip(), .command_position = 1.0}),
            FunctionResult::SUCCESS);
  ASSERT_TRUE(drive.wait_for_requests(1, 1000ms));
  const auto frames = drive.requests_on(FakeZelkDrive::kFastPort);
  ASSERT_EQ(frames.size(), 1u);
  // The whole frame is compared byte for byte, so any change in its layout fails here.
  EXPECT_EQ(frames[0], testing_support::bytes_of({0x0C, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00}));
  // Protocol two has no fast current set-point: FAIL, nothing sent.
  drive.device().clear_requests();
  EXPECT_EQ(platform.yb_zelk().yb_zelk_set_current_control_fast({.ip = drive.ip(), .command_current = 1.0}),
            FunctionResult::FAIL);
  // No request within 50 ms after the clear shows the refused call sent nothing.
  EXPECT_FALSE(drive.wait_for_requests(1, 50ms));
}

// Instantiates the fixture for v1 and v2; the name generator appends the version string to each
// test name.
INSTANTIATE_TEST_SUITE_P(Generations, YbZelkEndToEnd, ::testing::Values("v1", "v2"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tarvic_core
