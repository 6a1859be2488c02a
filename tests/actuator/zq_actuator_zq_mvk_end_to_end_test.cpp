// The smart actuator group on the connected platform (v2 generation) against 12 fake
// actuators on loopback, each on its own 127.x.y.z at the actuators' ports 2333 to 2336.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_smart_actuator.hpp"
#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_mvk_group.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {
namespace {

using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::FakeSmartActuator;

constexpr std::size_t kActuators = 12;

// The JSON requests of one target that a fake got on its control port.
std::vector<Json> requests_of(const FakeSmartActuator& fake, std::string_view target) {
  std::vector<Json> found;
  for (const Json& request : fake.json_requests(FakeSmartActuator::PORT_CTRL)) {
    if (request.is_object() && request.value("reqTarget", "") == target) found.push_back(request);
  }
  return found;
}

class ZqMvkGroupEndToEnd : public testing::Test {
 protected:
  ZqMvkGroupEndToEnd()
      : json_timeout_(zq_mvk::gl_mvk_socket()->json_socket_timeout),
        byte_timeout_(zq_mvk::gl_mvk_socket()->byte_socket_timeout) {
    // Long enough for a loaded machine, short enough for the silent case.
    zq_mvk::gl_mvk_socket()->json_socket_timeout = 0.5;
    zq_mvk::gl_mvk_socket()->byte_socket_timeout = 0.5;
    for (std::size_t k = 0; k < kActuators; ++k) {
      fakes.push_back(std::make_unique<FakeSmartActuator>());
      fakes.back()->set_measured(float(k), 0.5f, 0.25f, 0.125f * float(k));
      members.push_back(std::make_shared<ActuatorZQMVK>(fakes.back()->host()));
    }
  }
  ~ZqMvkGroupEndToEnd() override {
    zq_mvk::gl_mvk_socket()->json_socket_timeout = json_timeout_;
    zq_mvk::gl_mvk_socket()->byte_socket_timeout = byte_timeout_;
  }

  std::optional<double> json_timeout_, byte_timeout_;
  std::shared_ptr<HardwareX64> platform = std::make_shared<HardwareX64>(
      hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"zq_mvk", {{"version", "v2"}}}}));
  ScopedHardwarePlatform installed{platform};
  std::vector<std::unique_ptr<FakeSmartActuator>> fakes;
  std::vector<std::shared_ptr<ActuatorZQMVK>> members;
};

TEST_F(ZqMvkGroupEndToEnd, APositionGroupAsksTheModeOnceThenSendsSetPointsAndReads) {
  ActuatorZQMVKGroup group(ActuatorList(members.begin(), members.end()));
  EXPECT_EQ(group.init({}), FunctionResult::SUCCESS);
  EXPECT_EQ(group.comm({}), FunctionResult::SUCCESS);
  EXPECT_EQ(group.check({}), FunctionResult::SUCCESS);
  EXPECT_EQ(group.subscribe({}), FunctionResult::SUCCESS);

  constexpr int kPeriods = 3;
  for (int period = 0; period < kPeriods; ++period) {
    EXPECT_EQ(group.upload({}), FunctionResult::SUCCESS);
    for (std::size_t k = 0; k < kActuators; ++k) members[k]->set_target_position_control(0.5 * double(k), {}, {});
    EXPECT_EQ(group.download({}), FunctionResult::SUCCESS);
  }

  for (std::size_t k = 0; k < kActuators; ++k) {
    SCOPED_TRACE(fakes[k]->host());
    const auto modes = requests_of(*fakes[k], "/mode_of_operation");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].value("mode_of_operation", -1), 1);
    const auto set_points = requests_of(*fakes[k], "/position_control");
    ASSERT_EQ(set_points.size(), std::size_t(kPeriods));
    EXPECT_EQ(set_points.back().value("position", -1.0), 0.5 * double(k));
    // The measured layer holds the fake's values.
    EXPECT_EQ(members[k]->measured_position, double(k));
    EXPECT_EQ(members[k]->measured_velocity, 0.5);
    EXPECT_EQ(members[k]->measured_current, 0.25);
    EXPECT_EQ(members[k]->measured_kinetic, 0.125 * double(k));
    EXPECT_EQ(members[k]->flag_timeout, FlagState::CLEAR);
    EXPECT_EQ(members[k]->download_control_mode, 1);
  }

  // A silent actuator times out alone; the others keep being read.
  constexpr std::size_t kSilent = 5;
  fakes[kSilent]->device().respond(FakeSmartActuator::PORT_CTRL,
                                   [](const auto&) { return std::vector<DeviceAction>{}; });
  fakes[0]->set_measured(9.0f, 0.5f, 0.25f, 0.0f);
  group.upload({});
  for (std::size_t k = 0; k < kActuators; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(members[k]->flag_timeout, k == kSilent ? FlagState::SET : FlagState::CLEAR);
  }
  EXPECT_EQ(members[kSilent]->measured_position, double(kSilent));  // the last value stays
  EXPECT_EQ(members[0]->measured_position, 9.0);
}

// Mend: of a JSON group, only the actuators that did not take their mode of operation are
// asked again; the healthy ones are asked once.
TEST(ZqMvkGroupModeRequest, OnlyTheMembersThatDidNotTakeTheirModeAreAskedAgain) {
  const auto& sockets = zq_mvk::gl_mvk_socket();
  const std::optional<double> json_timeout = sockets->json_socket_timeout;
  sockets->json_socket_timeout = 0.3;  // the silent member's wait, each period
  auto platform = std::make_shared<HardwareX64>(
      hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"zq_mvk", {{"version", "v2"}}}}));
  ScopedHardwarePlatform installed{platform};
  std::atomic<bool> quiet{true};  // outlives the fakes, whose responders read it
  std::vector<std::unique_ptr<FakeSmartActuator>> fakes;
  std::vector<std::shared_ptr<ActuatorZQMVK>> members;
  for (int k = 0; k < 4; ++k) {
    fakes.push_back(std::make_unique<FakeSmartActuator>());
    members.push_back(std::make_shared<ActuatorZQMVK>(fakes.back()->host()));
  }
  ActuatorZQMVKGroup group(ActuatorList(members.begin(), members.end()));
  ASSERT_EQ(group.init({}), FunctionResult::SUCCESS);
  constexpr std::size_t kOff = 1, kSilent = 2;
  // Communication switched on for all but one; that one's comm_enable stays false.
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (k != kOff) members[k]->comm({});
  }
  // Silent while `quiet`; then it answers every request that asks for a reply with "OK".
  fakes[kSilent]->device().respond(FakeSmartActuator::PORT_CTRL, [&quiet](const DeviceRequest& request) {
    const Json parsed = Json::parse(request.bytes, nullptr, false);
    if (quiet || !parsed.is_object() || parsed.value("reply_enable", false) != true) return std::vector<DeviceAction>{};
    return std::vector<DeviceAction>{{.bytes = R"({"status": "OK"})"}};
  });

  const auto modes_asked = [&](std::size_t k) {
    std::size_t count = 0;
    for (const Json& request : fakes[k]->json_requests(FakeSmartActuator::PORT_CTRL)) {
      count += request.is_object() && request.value("reqTarget", "") == "/mode_of_operation";
    }
    return count;
  };
  const auto period = [&] {
    for (const auto& member : members) member->set_target_position_control(0.5, {}, {});
    EXPECT_EQ(group.download({}), FunctionResult::SUCCESS);
  };
  constexpr std::size_t kPeriods = 3;
  for (std::size_t p = 0; p < kPeriods; ++p) period();
  EXPECT_EQ(modes_asked(0), 1u);
  EXPECT_EQ(modes_asked(3), 1u);
  EXPECT_EQ(modes_asked(kSilent), kPeriods);  // asked again every period it stays silent
  EXPECT_EQ(modes_asked(kOff), 0u);           // switched off: nothing is sent to it...
  EXPECT_EQ(members[kOff]->download_control_mode, 0);  // ...and it is due again
  EXPECT_EQ(members[kSilent]->download_control_mode, 0);
  EXPECT_EQ(members[0]->download_control_mode, 1);
  for (std::size_t k : {std::size_t(0), std::size_t(3)}) {
    EXPECT_EQ(requests_of(*fakes[k], "/position_control").size(), kPeriods) << k;
  }

  // Back in reach, each is asked once more and then left alone.
  members[kOff]->comm({});
  quiet = false;
  for (std::size_t p = 0; p < 2; ++p) period();
  EXPECT_EQ(modes_asked(kOff), 1u);
  EXPECT_EQ(modes_asked(kSilent), kPeriods + 1);
  EXPECT_EQ(modes_asked(0), 1u);
  sockets->json_socket_timeout = json_timeout;
}

}  // namespace
}  // namespace tarvic_core
