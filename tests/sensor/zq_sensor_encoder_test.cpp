/*
 * Checks the two encoder sensors against a recording platform: each test queues answers for named
 * platform operations, runs a lifecycle step or an upload, then compares the measured members and
 * the recorded calls. The smart encoder subtracts its offset from a degree reading, wraps the
 * result into [-180, 180), then applies direction and reduction ratio. Its set_home measures once
 * and keeps that reading as the new offset. The absolute encoder calibrates a single-turn reading
 * into a raw angle, then scales it about a home angle. Some tests install the device-free platform
 * for one scope to see what it answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sensor_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"
#include "tarvic_core/sensor/zq_sensor.hpp"

namespace tarvic_core {
namespace {

// Used to build the radian values of the readings and of the expected results the same way.
constexpr double kPi = 3.141592653589793;

// Builds a usable answer: values present, no timeout, and a radian field that agrees with the
// degree angle, so one number per case is enough to check both raw members.
ZqMvjMeasuredAnswer encoder_reading(double angle) {
  return {.has_values = true, .angle = angle, .radian = angle * kPi / 180, .timeout = 0};
}

// ---- smart encoder ----------------------------------------------------------------------

TEST_F(SensorTest, SmartEncoderWrapsOffsetsAndScalesTheReading) {
  // Each case pairs encoder options with one degree reading and the angle expected after offset,
  // wrap and scaling.
  struct Case {
    SensorZQMVJOptions options;
    double reading;
    double measured_angle;
  };
  // The scaled cases show that the wrap comes before direction and ratio: 180 wraps to -180, times
  // -1 gives 180, halved gives 90, while 90 gives -45. With offset 350, reading 10 becomes 10 -
  // 350 = -340, which wraps to 20.
  const std::vector<Case> cases = {
      {{}, 190, -170},
      {{}, 180, -180},  // +180 wraps to -180: the range is [-180, 180)
      {{}, 179.5, 179.5},
      {{}, -180, -180},
      {{}, -190, 170},
      {{}, 540, -180},
      {{}, -1, -1},
      {{.sensor_offset = 350}, 10, 20},
      {{.sensor_offset = 350}, 340, -10},
      {{.direction = -1.0, .reduction_ratio = 2.0}, 90, -45},
      {{.direction = -1.0, .reduction_ratio = 2.0}, 180, 90},
  };
  for (const auto& c : cases) {
    // Names the failing case, since every case runs inside this one test.
    SCOPED_TRACE(testing::Message() << "reading " << c.reading << " offset " << c.options.sensor_offset);
    SensorZQMVJ encoder(c.options);
    platform_->answer_next("zq_mvj_get_measured", encoder_reading(c.reading));
    ASSERT_EQ(encoder.upload(), FunctionResult::SUCCESS);
    // The raw members keep the reading as delivered, before offset, wrap or scaling.
    EXPECT_EQ(encoder.measured_angle_raw, c.reading);
    EXPECT_DOUBLE_EQ(encoder.measured_radian_raw, c.reading * kPi / 180);
    EXPECT_DOUBLE_EQ(encoder.get_measured_angle(), c.measured_angle);
    EXPECT_DOUBLE_EQ(encoder.get_measured_radian(), c.measured_angle * kPi / 180);
  }
  // The device's default ip is the only argument sent with the measurement call.
  EXPECT_EQ(platform_->calls_of("zq_mvj_get_measured").at(0).arguments, Json({{"ip", "192.168.137.100"}}));
}

TEST_F(SensorTest, SmartEncoderAngleAlwaysLiesInTheHalfOpenTurn) {
  // A fixed seed gives the same 500 readings on every run.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> any(-2000, 2000);
  // Just below -180 the floored remainder rounds up to a full turn.
  SensorZQMVJ plain;
  // Edge readings: the largest double below -180, tiny values on either side of zero, and the
  // largest double below 180. Each must still land in [-180, 180).
  for (double reading : {std::nextafter(-180.0, -360.0), -1e-300, 1e-300, std::nextafter(180.0, 0.0)}) {
    platform_->answer_next("zq_mvj_get_measured", encoder_reading(reading));
    ASSERT_EQ(plain.upload(), FunctionResult::SUCCESS);
    EXPECT_GE(plain.measured_angle, -180.0) << reading;
    EXPECT_LT(plain.measured_angle, 180.0) << reading;
  }
  SensorZQMVJ encoder({.sensor_offset = 33.3});
  for (int i = 0; i < 500; ++i) {
    const double reading = any(rng);
    platform_->answer_next("zq_mvj_get_measured", encoder_reading(reading));
    ASSERT_EQ(encoder.upload(), FunctionResult::SUCCESS);
    EXPECT_GE(encoder.measured_angle, -180.0) << reading;
    EXPECT_LT(encoder.measured_angle, 180.0) << reading;
    // Besides the range check, the result must differ from reading minus offset by whole turns
    // only. std::remainder against 360 is then near 0, within 1e-9 for rounding.
    EXPECT_NEAR(std::remainder(encoder.measured_angle - (reading - 33.3), 360.0), 0.0, 1e-9) << reading;
  }
}

// set_home reads once and hands back the reading as the new offset. The measured members change
// only on the next upload, where 123.4 - 123.4 gives 0.
TEST_F(SensorTest, SmartEncoderSetHomeReturnsResultAndOffsetApart) {
  SensorZQMVJ encoder;
  platform_->answer_next("zq_mvj_get_measured", encoder_reading(123.4));
  const SensorZQMVJHomeResult home = encoder.set_home();
  EXPECT_EQ(home.result, FunctionResult::SUCCESS);
  EXPECT_EQ(home.sensor_offset, 123.4);
  EXPECT_EQ(encoder.measured_angle, 0.0);  // set_home changes no measured member
  platform_->answer_next("zq_mvj_get_measured", encoder_reading(123.4));
  ASSERT_EQ(encoder.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(encoder.measured_angle, 0.0);
  EXPECT_EQ(encoder.measured_angle_raw, 123.4);

  // A reading of -1 degree is an offset, not a failure.
  platform_->answer_next("zq_mvj_get_measured", encoder_reading(-1));
  // The returned offset and the stored sensor_offset both become -1, so set_home keeps the offset
  // in the sensor as well as returning it.
  const SensorZQMVJHomeResult minus_one = encoder.set_home();
  EXPECT_EQ(minus_one.result, FunctionResult::SUCCESS);
  EXPECT_EQ(minus_one.sensor_offset, -1.0);
  EXPECT_EQ(encoder.sensor_offset, -1.0);
}

TEST_F(SensorTest, SmartEncoderUnusableReadingsChangeNothing) {
  // Four answers that carry no usable angle. Each must fail both upload and set_home.
  const std::vector<ZqMvjMeasuredAnswer> unusable = {
      {.result = FunctionResult::FAIL},                                          // a bare FAIL
      {.has_values = false},                                                     // no values at all
      {.has_values = true, .angle = std::nullopt, .radian = std::nullopt, .timeout = 1},  // no reply
      {.has_values = true, .angle = std::nullopt, .radian = 0.5, .timeout = 0},  // "angle" missing
  };
  // Distinct non-zero members show whether any failed reading writes them.
  SensorZQMVJ encoder({.sensor_offset = 12});
  encoder.measured_angle_raw = 1;
  encoder.measured_radian_raw = 2;
  encoder.measured_angle = 3;
  encoder.measured_radian = 4;
  for (const auto& answer : unusable) {
    // Clearing the captured log lets each check see only the error from the current answer.
    log_.clear();
    platform_->answer_next("zq_mvj_get_measured", answer);
    EXPECT_EQ(encoder.upload(), FunctionResult::FAIL);
    EXPECT_TRUE(logged("ERROR", "zq_sensor_zq_mvj upload() get angle error!!!"));
    // The same answer is queued again because set_home makes its own measurement call.
    platform_->answer_next("zq_mvj_get_measured", answer);
    const SensorZQMVJHomeResult home = encoder.set_home();
    EXPECT_EQ(home.result, FunctionResult::FAIL);
    EXPECT_FALSE(home.sensor_offset.has_value());
  }
  // The offset of 12 survives every failed set_home.
  EXPECT_EQ(encoder.sensor_offset, 12);
  EXPECT_EQ(encoder.measured_angle_raw, 1);
  EXPECT_EQ(encoder.measured_radian_raw, 2);
  EXPECT_EQ(encoder.measured_angle, 3);
  EXPECT_EQ(encoder.measured_radian, 4);
}

TEST_F(SensorTest, SmartEncoderLifecycle) {
  // The ip doubles as the sensor's id. comm_enable stays empty until comm is called.
  SensorZQMVJ encoder({.ip = "10.1.2.3"});
  EXPECT_EQ(encoder.id, "10.1.2.3");
  EXPECT_FALSE(encoder.comm_enable.has_value());
  EXPECT_EQ(encoder.init(), FunctionResult::SUCCESS);
  EXPECT_EQ(encoder.comm({.enable = false, .use_fast = true}), FunctionResult::SUCCESS);
  // comm stores both flags in the sensor, though only enable is sent.
  EXPECT_EQ(encoder.comm_enable, false);
  EXPECT_EQ(encoder.flag_use_fast, true);
  EXPECT_EQ(encoder.subscribe(), FunctionResult::SUCCESS);
  // check returns the platform's answer unchanged, including FAIL and TIMEOUT.
  for (FunctionResult answer : {FunctionResult::FAIL, FunctionResult::TIMEOUT, FunctionResult::SUCCESS}) {
    platform_->answer_next("zq_mvj_check", answer);
    EXPECT_EQ(encoder.check(), answer);  // the robot's self-check retries on FAIL
  }
  const auto calls = platform_->calls();
  // The five calls are init, comm and the three checks, so subscribe makes no platform call.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].operation, "zq_mvj_init");
  EXPECT_EQ(calls[0].arguments, Json({{"ip", "10.1.2.3"}}));
  EXPECT_EQ(calls[1].operation, "zq_mvj_comm");
  EXPECT_EQ(calls[1].arguments, Json({{"ip", "10.1.2.3"}, {"enable", false}}));  // use_fast stays here
  // The first check carries just the ip.
  EXPECT_EQ(calls[2].arguments, Json({{"ip", "10.1.2.3"}}));
}

TEST_F(SensorTest, SmartEncoderTextForm) {
  // Doubles print with at least one decimal place, and very small ones in exponent form, as 1e-05
  // shows.
  EXPECT_EQ(SensorZQMVJ().to_string(),
            "SensorZQMVJ(ip=192.168.137.100, direction=1.0, reduction_ratio=1.0, sensor_offset=0.0)");
  EXPECT_EQ(SensorZQMVJ({.ip = "10.0.0.7", .direction = -1, .reduction_ratio = 2.5, .sensor_offset = 1e-5})
                .to_string(),
            "SensorZQMVJ(ip=10.0.0.7, direction=-1.0, reduction_ratio=2.5, sensor_offset=1e-05)");
}

TEST_F(SensorTest, SmartEncoderOnTheDeviceFreePlatformReadsZero) {
  // The device-free platform, installed for this scope only, passes each step and gives a zero
  // reading. The angle is then 0 - 30 = -30, and set_home returns 0.
  ScopedHardwarePlatform device_free(std::make_shared<HardwareDisconnect>(), HardwareType::Disconnect);
  SensorZQMVJ encoder({.sensor_offset = 30});
  EXPECT_EQ(encoder.init(), FunctionResult::SUCCESS);
  EXPECT_EQ(encoder.comm(), FunctionResult::SUCCESS);
  EXPECT_EQ(encoder.check(), FunctionResult::SUCCESS);
  EXPECT_EQ(encoder.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(encoder.measured_angle, -30);
  EXPECT_EQ(encoder.set_home().sensor_offset, 0.0);
}

// ---- older-line absolute encoder --------------------------------------------------------

YbAbsEncoderValueAnswer single_turn(double angle) { return {.has_values = true, .single_cycle_angle = angle}; }

TEST_F(SensorTest, AbsoluteEncoderCalibratesTheSingleTurnAngle) {
  // Each case gives the options, the single-turn reading and the raw angle that calibration should
  // yield. The measured angle is then derived from that raw angle.
  struct Case {
    SensorYBAbsEncoderOptions options;
    double reading;
    double raw;
  };
  // With upper angle 30, reading 10 gives 10 - 30 = -20, lifted by a turn to 340. Reading -10 lies
  // outside the turn and only shifts to -40. Direction -1 mirrors the reading first: 10 becomes
  // 350, and 350 - 30 = 320. Direction 0 yields raw 0, so the measured angle is (0 - 5) * 2 = -10.
  const std::vector<Case> cases = {
      {{}, 0, 0},
      {{}, 359.5, 359.5},
      {{.calibrate_upper_angle = 30}, 10, 340},
      {{.calibrate_upper_angle = 30}, 30, 0},
      {{.calibrate_upper_angle = 30}, 359, 329},
      {{.calibrate_upper_angle = 30}, 370, 340},  // outside the turn: only shifted
      {{.calibrate_upper_angle = 30}, -10, -40},
      {{.direction = -1.0, .calibrate_upper_angle = 30}, 10, 320},
      {{.direction = -1.0, .calibrate_upper_angle = 30}, 340, 350},
      {{.direction = -1.0}, 0, 360},
      {{.direction = -1.0}, 90, 270},
      {{.direction = 0.0, .reduction_ratio = 2, .home_angle = 5}, 123, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "reading " << c.reading << " direction " << c.options.direction
                                    << " upper " << c.options.calibrate_upper_angle);
    SensorYBAbsEncoder encoder(c.options);
    platform_->answer_next("yb_abs_encoder_get_value", single_turn(c.reading));
    ASSERT_EQ(encoder.upload(), FunctionResult::SUCCESS);
    EXPECT_DOUBLE_EQ(encoder.measured_angle_raw, c.raw);
    // The measured angle is the raw angle minus home_angle, multiplied by reduction_ratio. The
    // smart encoder divides by its ratio instead.
    EXPECT_DOUBLE_EQ(encoder.measured_angle, (c.raw - c.options.home_angle) * c.options.reduction_ratio);
  }
  // 180 minus home 90 is 90, and times 0.5 that gives 45 degrees, or pi/4 radians. The raw radian
  // stays at pi.
  SensorYBAbsEncoder geared({.reduction_ratio = 0.5, .home_angle = 90});
  platform_->answer_next("yb_abs_encoder_get_value", single_turn(180));
  ASSERT_EQ(geared.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(geared.get_measured_angle(), 45);
  EXPECT_DOUBLE_EQ(geared.get_measured_radian(), kPi / 4);
  EXPECT_DOUBLE_EQ(geared.measured_radian_raw, kPi);
  EXPECT_EQ(platform_->calls_of("yb_abs_encoder_get_value").back().arguments, Json({{"ip", "10.10.10.100"}}));
}

TEST_F(SensorTest, AbsoluteEncoderWithoutAReadingKeepsItsMembers) {
  SensorYBAbsEncoder encoder;
  EXPECT_EQ(encoder.id, "10.10.10.100");
  // Pointers to SensorBase members still dispatch to the encoder's overrides. None of these steps
  // reaches the platform.
  for (auto step : {&SensorBase::init, &SensorBase::comm, &SensorBase::check, &SensorBase::subscribe}) {
    EXPECT_EQ((encoder.*step)(), FunctionResult::SUCCESS);
  }
  EXPECT_TRUE(platform_->calls().empty());

  encoder.measured_angle = 7;
  // A FAIL answer fails the upload.
  platform_->answer_next("yb_abs_encoder_get_value", YbAbsEncoderValueAnswer{.result = FunctionResult::FAIL});
  EXPECT_EQ(encoder.upload(), FunctionResult::FAIL);
  // No platform of the system offers the reading: it answers through "not offered".
  ScopedHardwarePlatform device_free(std::make_shared<HardwareDisconnect>(), HardwareType::Disconnect);
  // The device-free platform lacks this operation, so this upload also fails, and the failure is
  // logged as not offered.
  EXPECT_EQ(encoder.upload(), FunctionResult::FAIL);
  EXPECT_TRUE(logged("ERROR", "yb_abs_encoder_get_value not offered by HardwareDisconnect"));
  // The angle set before both failures is untouched.
  EXPECT_EQ(encoder.measured_angle, 7);
}

}  // namespace
}  // namespace tarvic_core
