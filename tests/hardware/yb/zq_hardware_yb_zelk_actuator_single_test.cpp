// The older-line single-drive actuators on the connected platform against a fake drive that
// stays silent: a control period's set-point goes out without waiting on the drive, every
// period, and the time-out mark follows what the drive answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/fake_zelk_drive.hpp"
#include "support/recording_platform.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v1.hpp"
#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_fast.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::FakeZelkDrive;

constexpr int kPeriods = 3;
// A reply awaited from the silent drive would cost its whole 0.2 s time-out.
constexpr auto kNoWait = 100ms;

std::shared_ptr<HardwareBase> connected_platform(const char* version) {
  return std::make_shared<HardwareX64>(
      hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"yb_zelk", {{"version", version}}}}));
}

// Runs `period` and tells how long it took.
Clock::duration timed(const std::function<void()>& period) {
  const auto start = Clock::now();
  period();
  return Clock::now() - start;
}

TEST(YbZelkV1SingleEndToEnd, SetPointsToASilentDriveGoOutEveryPeriodWithoutWaiting) {
  ScopedHardwarePlatform installed(connected_platform("v1"));
  FakeZelkDrive drive;
  drive.set_members("/m1/CVP", Json{{"position", 1.5}, {"velocity", 0.5}, {"current", 0.25}});
  drive.set_silent(true);
  ActuatorYBZELKV1 actuator(drive.ip());
  actuator.init({});
  actuator.comm({});

  struct Case {
    const char* name;
    std::function<void()> period;
    const char* target;  // the request each period sends
    const char* member;
    double value;
  };
  const Case cases[] = {
      {"VELOCITY",
       [&] {
         actuator.set_target_velocity_control(2.0, std::nullopt);
         EXPECT_EQ(actuator.download({}), FunctionResult::SUCCESS);
       },
       "/m1/setVelocity", "velocity", 2.0},
      // A current set-point reaches the drive through the drive's own current mode.
      {"CURRENT",
       [&] {
         actuator.output_control_mode_line = ActuatorYBZELKV1ControlMode::CURRENT;
         actuator.output_current = -0.5;
         EXPECT_EQ(actuator.download_request(), FunctionResult::SUCCESS);
       },
       "/m1/setCurrent", "current", -0.5},
      // The drive has no torque set-point: torque goes as a current set-point.
      {"KINETIC",
       [&] {
         actuator.set_target_kinetic_control(0.75);
         EXPECT_EQ(actuator.download({}), FunctionResult::SUCCESS);
       },
       "/m1/setCurrent", "current", 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive.device().clear_requests();
    for (int k = 0; k < kPeriods; ++k) EXPECT_LT(timed(c.period), kNoWait) << "period " << k;
    ASSERT_TRUE(drive.wait_for_requests(kPeriods, 1000ms));
    const auto requests = drive.requests_on(FakeZelkDrive::kCtrlPort);
    ASSERT_EQ(requests.size(), std::size_t(kPeriods));
    for (const std::string& text : requests) {
      const Json sent = Json::parse(text);
      EXPECT_EQ(sent.at("reqTarget"), c.target);
      EXPECT_EQ(sent.at(c.member), c.value);
      EXPECT_EQ(sent.at("reply_enable"), false);
    }
  }
  EXPECT_EQ(actuator.download_command_torque_control(), FunctionResult::SUCCESS);

  // The time-out mark follows the readings: silent, then answering; a set-point leaves it.
  EXPECT_EQ(actuator.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.flag_timeout, FlagState::SET);
  actuator.download({});
  EXPECT_EQ(actuator.flag_timeout, FlagState::SET);
  // Every request so far taken while silent (the last case's, the torque set-point, this
  // reading and set-point), so no answer to them comes late.
  ASSERT_TRUE(drive.wait_for_requests(kPeriods + 3, 1000ms));
  drive.set_silent(false);
  actuator.upload({});
  EXPECT_EQ(actuator.flag_timeout, FlagState::CLEAR);
  EXPECT_EQ(actuator.measured_position, 1.5);
  EXPECT_EQ(actuator.measured_kinetic, 0.25);
}

TEST(YbZelkV2SingleEndToEnd, FastSetPointsToASilentDriveGoOutEveryPeriodWithoutWaiting) {
  ScopedHardwarePlatform installed(connected_platform("v2"));
  FakeZelkDrive drive;
  drive.set_silent(true);
  ActuatorYBZELKV2 actuator(drive.ip());
  actuator.init({});
  actuator.comm({});

  struct Case {
    const char* name;
    std::function<void()> target;
    std::string frame;  // the byte frame each period sends
  };
  const Case cases[] = {
      {"POSITION", [&] { actuator.set_target_position_control(1.0, std::nullopt, std::nullopt); },
       *yb::zelk_fast_position_frame(1.0, 0.0, 0.0).bytes},
      {"VELOCITY", [&] { actuator.set_target_velocity_control(-2.0, std::nullopt); },
       *yb::zelk_fast_velocity_frame(-2.0, 0.0).bytes},
      {"KINETIC", [&] { actuator.set_target_kinetic_control(0.5); }, *yb::zelk_fast_torque_frame(0.5).bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive.device().clear_requests();
    c.target();
    // The first period changes the drive's mode, which asks for its answer (the silent drive's
    // time-out); the set-points after it wait for nothing.
    EXPECT_EQ(actuator.download({}), FunctionResult::SUCCESS);
    for (int k = 1; k < kPeriods; ++k) {
      EXPECT_LT(timed([&] { EXPECT_EQ(actuator.download({}), FunctionResult::SUCCESS); }), kNoWait) << "period " << k;
    }
    const auto frames = [&] { return drive.requests_on(FakeZelkDrive::kFastPort); };
    EXPECT_TRUE(testing_support::eventually([&] { return frames().size() >= std::size_t(kPeriods); }, 1000ms));
    EXPECT_EQ(frames(), std::vector<std::string>(kPeriods, c.frame));
  }

  // The time-out mark follows the fast readings.
  EXPECT_EQ(actuator.upload({}), FunctionResult::SUCCESS);
  EXPECT_EQ(actuator.flag_timeout, FlagState::SET);
  const std::string reply = testing_support::zelk_fast_feedback_reply(4.0f);
  drive.device().respond(FakeZelkDrive::kFastPort, [reply](const DeviceRequest& request) {
    // Only the feedback request is answered; set-points stay unanswered as before.
    if (request.bytes != yb::zelk_fast_feedback_request()) return std::vector<DeviceAction>{};
    return std::vector<DeviceAction>{{.bytes = reply}};
  });
  actuator.upload({});
  EXPECT_EQ(actuator.flag_timeout, FlagState::CLEAR);
  EXPECT_EQ(actuator.measured_position, 4.0);
  EXPECT_LT(timed([&] { actuator.download({}); }), kNoWait);
  EXPECT_EQ(actuator.flag_timeout, FlagState::CLEAR);
}

}  // namespace
}  // namespace tarvic_core
