// The recording platform that other areas' tests stand on: it must see what callers pass
// and hand back what the test scripted, also through the process-wide platform.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>
#include <vector>

#include "support/recording_platform.hpp"

namespace tarvic_core {
namespace {

TEST(RecordingPlatform, RecordsArgumentsAsCallersPassedThem) {
  RecordingPlatform platform;
  const std::vector<std::string> ips{"10.0.0.1", "10.0.0.2"};
  // The signs and fractions must come back unchanged in the recorded arguments.
  const std::vector<double> velocities{0.5, -0.25};

  platform.zq_mvk().zq_mvk_set_position_control({.ip = "10.0.0.9", .command_position = 1.25});
  platform.zq_mvk().zq_mvk_set_velocity_control_fast_group({.ips = ips, .command_velocitys = velocities});
  platform.zq_mvk().zq_mvk_set_control_pid({.ip = "10.0.0.9", .velocity_control_kp = 2.0, .velocity_control_ki = 0.1});
  platform.usb_imu().usb_imu_hipnuc_comm({.usb = "/dev/ttyUSB0", .enable = false, .frequency = 500});
  // A platform hook is recorded alongside the device operations.
  platform.can_init();

  // Operation names are listed in call order, across families and hooks.
  EXPECT_EQ(platform.operations(),
            (std::vector<std::string>{"zq_mvk_set_position_control", "zq_mvk_set_velocity_control_fast_group",
                                      "zq_mvk_set_control_pid", "usb_imu_hipnuc_comm", "can_init"}));
  const auto calls = platform.calls();
  // Defaults of the argument structs reach the platform.
  EXPECT_EQ(calls[0].arguments,
            Json({{"ip", "10.0.0.9"}, {"command_position", 1.25}, {"velocity_ff", 0.0}, {"current_ff", 0.0}}));
  // Group lists are recorded as JSON arrays, in the order given.
  EXPECT_EQ(calls[1].arguments,
            Json({{"ips", {"10.0.0.1", "10.0.0.2"}}, {"command_velocitys", {0.5, -0.25}}}));
  // An unset field still appears in the record, as null.
  EXPECT_EQ(calls[2].arguments, Json({{"ip", "10.0.0.9"},
                                      {"position_control_kp", nullptr},
                                      {"velocity_control_kp", 2.0},
                                      {"velocity_control_ki", 0.1}}));
  EXPECT_EQ(calls[3].arguments, Json({{"usb", "/dev/ttyUSB0"}, {"enable", false}, {"frequency", 500}}));
  // A call without arguments records an empty object, not null.
  EXPECT_EQ(calls[4].arguments, Json::object());
  EXPECT_EQ(platform.count("zq_mvk_set_control_pid"), 1u);
  // After clear_calls, both calls() and operations() start again from nothing.
  platform.clear_calls();
  EXPECT_TRUE(platform.calls().empty());
}

TEST(RecordingPlatform, QueuedAnswersComeFirstThenTheStandingOneThenTheDeviceFreeOne) {
  RecordingPlatform platform;
  // Queues one answer that is used by the next call of that operation only.
  platform.answer_next("zq_mvk_get_pvct", ActuatorPvctAnswer{.has_values = true, .position = 1.5, .timeout = 0});
  // A standing answer that applies to every call of that operation.
  platform.answer_always("zq_mvk_check", FunctionResult::FAIL);

  const auto first = platform.zq_mvk().zq_mvk_get_pvct({.ip = "a"});
  EXPECT_TRUE(first.has_values);
  EXPECT_EQ(first.position, 1.5);
  const auto second = platform.zq_mvk().zq_mvk_get_pvct({.ip = "a"});  // queue used up: device-free
  EXPECT_EQ(second.result, FunctionResult::SUCCESS);
  EXPECT_FALSE(second.has_values);

  EXPECT_EQ(platform.zq_mvk().zq_mvk_check({.ip = "a"}), FunctionResult::FAIL);
  // The standing answer is not used up by the first call.
  EXPECT_EQ(platform.zq_mvk().zq_mvk_check({.ip = "a"}), FunctionResult::FAIL);
  // Unscripted: as the device-free platform, and SUCCESS where it offers nothing.
  EXPECT_EQ(platform.zq_mvk().zq_mvk_get_error_group({}).result, FunctionResult::FAIL);
  // Readers that nothing has scripted answer the device-free platform's zeros.
  EXPECT_EQ(platform.zq_mvj().zq_mvj_get_angle({.ip = "b"}).value, 0.0);
  // The device-free platform does not offer this family, so the recording platform answers
  // SUCCESS.
  EXPECT_EQ(platform.yb_zelk().yb_zelk_init({.ip = "c"}), FunctionResult::SUCCESS);
  EXPECT_EQ(platform.usb_imu().usb_imu_hipnuc_check({.usb = "d"}), FunctionResult::SUCCESS);
}

// Each rejection is a non-fatal gtest failure, and the check matches a substring of its message.
TEST(RecordingPlatform, RejectsAScriptForAnUnknownOperationOrOfTheWrongType) {
  RecordingPlatform platform;
  // A misspelt operation name.
  EXPECT_NONFATAL_FAILURE(platform.answer_next("zq_mvk_get_pvcx", FunctionResult::SUCCESS), "no platform operation");
  // A PVC answer is not the PVCT answer type that zq_mvk_get_pvct returns.
  EXPECT_NONFATAL_FAILURE(platform.answer_always("zq_mvk_get_pvct", ActuatorPvcAnswer{}), "wrong type");
  // can_init answers a FunctionResult, so no answer struct fits it.
  EXPECT_NONFATAL_FAILURE(platform.answer_next("can_init", ActuatorPvcAnswer{}), "wrong type");
}

TEST(RecordingPlatform, InstallsAsTheProcessWidePlatformAndRestoresThePreviousOne) {
  // The current platform and type are saved so the test can check they are put back afterwards.
  HardwareBase* before = &HardwareInterface::instance().platform();
  const HardwareType type_before = HardwareInterface::instance().type();
  auto platform = std::make_shared<RecordingPlatform>();
  {
    ScopedHardwarePlatform installed(platform);
    // While installed, hardware() gives back this very instance.
    EXPECT_EQ(&hardware(), platform.get());
    // The installed recording platform reports itself as X64.
    EXPECT_EQ(HardwareInterface::instance().type(), HardwareType::X64);
    // A call through the process-wide accessor lands in the recording platform.
    hardware().zq_mvk().zq_mvk_set_servo_on({.ip = "10.1.1.1"});
    EXPECT_EQ(platform->calls_of("zq_mvk_set_servo_on").at(0).arguments["ip"], "10.1.1.1");
  }
  // Leaving the scope puts the previous platform and type back.
  EXPECT_EQ(&HardwareInterface::instance().platform(), before);
  EXPECT_EQ(HardwareInterface::instance().type(), type_before);
}

}  // namespace
}  // namespace tarvic_core
