/*
 * Checks the IO sensor, the generic USB IMU and the two vendor USB IMUs, mostly against the
 * recording platform. The generic IMU reads five values through separate calls. It keeps a value
 * whose call failed and still stores the later ones that succeed. The vendor IMUs first issue an
 * upload operation, then read four values and store them only when all four reads succeed. Vendor
 * comm calls send enable and frequency, while generic ones send only the device path. One test
 * runs the Taobotics IMU end to end on the connected platform, fed by a fake device.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sensor_test_support.hpp"
#include "support/eventually.hpp"
#include "support/fake_taobotics_imu.hpp"
#include "support/loopback_host.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_ports.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"
#include "tarvic_core/sensor/zq_sensor.hpp"

namespace tarvic_core {
namespace {

using Strings = std::vector<std::string>;

// Leaves the result at its default, which the sensors treat as success.
UsbImuQuatAnswer quat_reading(std::array<double, 4> values) { return {.values = values}; }
UsbImuVectorAnswer vector_reading(std::array<double, 3> values) { return {.values = values}; }

// ---- the IO sensor and the base ---------------------------------------------------------

static_assert(std::is_abstract_v<SensorBase>);

TEST_F(SensorTest, IoSensorPassesEveryStepWithoutTheDevice) {
  SensorIO io;
  // Calling through a SensorBase reference exercises every virtual step, upload included.
  SensorBase& sensor = io;
  EXPECT_EQ(sensor.id, "io");
  for (auto step : {&SensorBase::init, &SensorBase::comm, &SensorBase::check, &SensorBase::subscribe,
                    &SensorBase::upload}) {
    EXPECT_EQ((sensor.*step)(), FunctionResult::SUCCESS);
  }
  // SensorIO reaches the platform for none of these steps.
  EXPECT_TRUE(platform_->calls().empty());
}

// ---- generic USB IMU --------------------------------------------------------------------

TEST_F(SensorTest, GenericImuReadsTheFiveGenericReadings) {
  SensorUSBIMU imu;
  // The usb path defaults to USB1 and doubles as the id.
  EXPECT_EQ(imu.id, "USB1");
  EXPECT_EQ(imu.usb, "USB1");
  EXPECT_EQ(imu.get_measured_quat(), (std::array<double, 4>{}));

  platform_->answer_next("usb_imu_get_quat", quat_reading({0.1, 0.2, 0.3, 0.9}));
  platform_->answer_next("usb_imu_get_angle", vector_reading({1, 2, 3}));
  platform_->answer_next("usb_imu_get_acceleration", vector_reading({4, 5, 6}));
  platform_->answer_next("usb_imu_get_angular_velocity", vector_reading({10.5, -3, 0}));
  platform_->answer_next("usb_imu_get_magnetometer", vector_reading({7, 8, 9}));
  EXPECT_EQ(imu.upload(), FunctionResult::SUCCESS);

  // The generic order reads acceleration before angular velocity. The vendor IMUs swap the two and
  // skip the magnetometer.
  EXPECT_EQ(platform_->operations(), (Strings{"usb_imu_get_quat", "usb_imu_get_angle", "usb_imu_get_acceleration",
                                              "usb_imu_get_angular_velocity", "usb_imu_get_magnetometer"}));
  for (const auto& call : platform_->calls()) EXPECT_EQ(call.arguments, Json({{"usb", "USB1"}}));
  EXPECT_EQ(imu.get_measured_quat(), (std::array<double, 4>{0.1, 0.2, 0.3, 0.9}));
  EXPECT_EQ(imu.get_measured_angle(), (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(imu.get_measured_acceleration(), (std::array<double, 3>{4, 5, 6}));
  EXPECT_EQ(imu.get_measured_angular_velocity(), (std::array<double, 3>{10.5, -3, 0}));
  EXPECT_EQ(imu.get_measured_magnetometer(), (std::array<double, 3>{7, 8, 9}));
}

TEST_F(SensorTest, GenericImuLifecycleCallsOnlyTheDeviceKey) {
  SensorUSBIMU imu("/dev/ttyUSB3");
  EXPECT_EQ(imu.id, "/dev/ttyUSB3");
  EXPECT_EQ(imu.init(), FunctionResult::SUCCESS);
  EXPECT_EQ(imu.comm(), FunctionResult::SUCCESS);
  // Disable and frequency 7 reach the platform only as a second comm call carrying the usb path.
  EXPECT_EQ(imu.comm({.enable = false, .frequency = 7}), FunctionResult::SUCCESS);
  EXPECT_EQ(imu.check(), FunctionResult::SUCCESS);
  EXPECT_EQ(imu.subscribe(), FunctionResult::SUCCESS);
  // check and subscribe add no call.
  EXPECT_EQ(platform_->operations(), (Strings{"usb_imu_init", "usb_imu_comm", "usb_imu_comm"}));
  for (const auto& call : platform_->calls()) EXPECT_EQ(call.arguments, Json({{"usb", "/dev/ttyUSB3"}}));
}

TEST_F(SensorTest, GenericImuKeepsAFieldWhoseReadingFailed) {
  SensorUSBIMU imu;
  imu.measured_angle = {9, 9, 9};
  // Only the angle read fails. The acceleration read after it is still stored, and the upload as a
  // whole reports FAIL.
  platform_->answer_next("usb_imu_get_angle", UsbImuVectorAnswer{.result = FunctionResult::FAIL});
  platform_->answer_next("usb_imu_get_acceleration", vector_reading({4, 5, 6}));
  EXPECT_EQ(imu.upload(), FunctionResult::FAIL);
  EXPECT_EQ(imu.measured_angle, (std::array<double, 3>{9, 9, 9}));
  EXPECT_EQ(imu.measured_acceleration, (std::array<double, 3>{4, 5, 6}));
}

// ---- vendor USB IMUs --------------------------------------------------------------------

struct VendorCase {
  const char* name;
  std::string prefix;
  // Builds a fresh IMU with default options for each test.
  std::function<std::unique_ptr<SensorUSBIMU>()> make;
};

// Adds the vendor prefix to the shared fixture, so op can build each expected operation name.
class VendorImuTest : public SensorTest, public testing::WithParamInterface<VendorCase> {
 protected:
  std::string op(const char* suffix) const { return GetParam().prefix + suffix; }
};

TEST_P(VendorImuTest, LifecycleGoesToTheVendorOperations) {
  auto imu = GetParam().make();
  EXPECT_EQ(imu->usb, "/dev/ttyUSB0");
  EXPECT_EQ(imu->id, "/dev/ttyUSB0");
  EXPECT_EQ(imu->init(), FunctionResult::SUCCESS);
  EXPECT_EQ(imu->comm(), FunctionResult::SUCCESS);
  // comm with no options sends enable true and frequency 100, as the first recorded call shows.
  EXPECT_EQ(imu->comm({.enable = false, .frequency = 500}), FunctionResult::SUCCESS);
  EXPECT_EQ(imu->check(), FunctionResult::SUCCESS);
  EXPECT_EQ(imu->subscribe(), FunctionResult::SUCCESS);
  EXPECT_EQ(platform_->operations(), (Strings{op("_init"), op("_comm"), op("_comm")}));
  const auto comms = platform_->calls_of(op("_comm"));
  EXPECT_EQ(comms[0].arguments, Json({{"usb", "/dev/ttyUSB0"}, {"enable", true}, {"frequency", 100}}));
  EXPECT_EQ(comms[1].arguments, Json({{"usb", "/dev/ttyUSB0"}, {"enable", false}, {"frequency", 500}}));
}

TEST_P(VendorImuTest, UploadReadsFourValuesAfterTheUploadStep) {
  auto imu = GetParam().make();
  // Seeded so the test can show that upload never reads the magnetometer.
  imu->measured_magnetometer = {7, 7, 7};
  platform_->answer_next(op("_get_quat"), quat_reading({0.5, 0.5, 0.5, 0.5}));
  platform_->answer_next(op("_get_angle"), vector_reading({10, -20, 30}));
  platform_->answer_next(op("_get_angular_velocity"), vector_reading({0, 0, 0}));
  platform_->answer_next(op("_get_acceleration"), vector_reading({0.1, 0.2, 9.8}));
  EXPECT_EQ(imu->upload(), FunctionResult::SUCCESS);
  // The vendor upload step comes first, and angular velocity is read before acceleration.
  EXPECT_EQ(platform_->operations(), (Strings{op("_upload"), op("_get_quat"), op("_get_angle"),
                                              op("_get_angular_velocity"), op("_get_acceleration")}));
  EXPECT_EQ(imu->measured_quat, (std::array<double, 4>{0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(imu->measured_angle, (std::array<double, 3>{10, -20, 30}));
  EXPECT_EQ(imu->measured_acceleration, (std::array<double, 3>{0.1, 0.2, 9.8}));
  EXPECT_EQ(imu->measured_magnetometer, (std::array<double, 3>{7, 7, 7}));  // never read
}

TEST_P(VendorImuTest, AFailedReadLeavesAllFourFieldsUntouched) {
  auto imu = GetParam().make();
  imu->measured_quat = {1, 1, 1, 1};
  imu->measured_angle = {2, 2, 2};
  imu->measured_angular_velocity = {3, 3, 3};
  imu->measured_acceleration = {4, 4, 4};
  platform_->answer_next(op("_get_quat"), quat_reading({0, 0, 0, 1}));
  platform_->answer_next(op("_get_angle"), vector_reading({5, 5, 5}));
  // Acceleration is read last, so quat and angle have already succeeded. Still nothing is stored,
  // because the four values are kept only once every read succeeds.
  platform_->answer_next(op("_get_acceleration"), UsbImuVectorAnswer{.result = FunctionResult::FAIL});
  EXPECT_EQ(imu->upload(), FunctionResult::FAIL);
  EXPECT_EQ(imu->measured_quat, (std::array<double, 4>{1, 1, 1, 1}));
  EXPECT_EQ(imu->measured_angle, (std::array<double, 3>{2, 2, 2}));
  EXPECT_EQ(imu->measured_angular_velocity, (std::array<double, 3>{3, 3, 3}));
  EXPECT_EQ(imu->measured_acceleration, (std::array<double, 3>{4, 4, 4}));
}

TEST_P(VendorImuTest, DeviceFreePlatformGivesZeros) {
  // Installed before the IMU is built. Every step succeeds, and the zeros it answers overwrite the
  // seeded angle.
  ScopedHardwarePlatform device_free(std::make_shared<HardwareDisconnect>(), HardwareType::Disconnect);
  auto imu = GetParam().make();
  imu->measured_angle = {1, 2, 3};
  for (auto step : {&SensorBase::init, &SensorBase::comm, &SensorBase::check, &SensorBase::subscribe,
                    &SensorBase::upload}) {
    EXPECT_EQ(((*imu).*step)(), FunctionResult::SUCCESS);
  }
  EXPECT_EQ(imu->measured_quat, (std::array<double, 4>{}));
  EXPECT_EQ(imu->measured_angle, (std::array<double, 3>{}));
}

TEST_P(VendorImuTest, AngularVelocityPassesInDegreesPerSecondAsDelivered) {
  // Both devices send degrees per second; a reading must reach the robot bit for bit, on
  // every upload (nothing is converted, once or twice).
  const std::vector<std::array<double, 3>> readings = {
      {10.5, -3, 0},
      {180.0, -90.0, 0.0},
      {1, 0.1, -1},
      {3.141592653589793, -1.5707963267948966, 57.29577951308232},
  };
  auto imu = GetParam().make();
  for (const auto& reading : readings) {
    // answer_always serves the same answer to every call, so both uploads see the same reading.
    platform_->answer_always(op("_get_angular_velocity"), vector_reading(reading));
    platform_->answer_always(op("_get_angle"), vector_reading({1, 2, 3}));
    for (int upload = 0; upload < 2; ++upload) {
      ASSERT_EQ(imu->upload(), FunctionResult::SUCCESS);
      // Exact equality: a conversion applied on each upload, whether once or twice, would change
      // the stored value.
      EXPECT_EQ(imu->measured_angular_velocity, reading);
    }
    EXPECT_EQ(imu->measured_angle, (std::array<double, 3>{1, 2, 3}));
  }
}

// Runs each vendor test once per vendor, with the test named after VendorCase.name.
INSTANTIATE_TEST_SUITE_P(
    Vendors, VendorImuTest,
    testing::Values(VendorCase{"Hipnuc", "usb_imu_hipnuc", [] { return std::make_unique<SensorUSBIMUHipnuc>(); }},
                    VendorCase{"Taobotics", "usb_imu_taobotics",
                               [] { return std::make_unique<SensorUSBIMUTaobotics>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorTest, HipnucRefusesAFrequencyItsReaderCannotSet) {
  SensorUSBIMUHipnuc imu;
  // Every listed frequency succeeds and makes exactly one comm call.
  for (int frequency : SensorUSBIMUHipnuc::ACCEPTED_FREQUENCIES) {
    EXPECT_EQ(imu.comm({.frequency = frequency}), FunctionResult::SUCCESS) << frequency;
  }
  EXPECT_EQ(platform_->count("usb_imu_hipnuc_comm"), SensorUSBIMUHipnuc::ACCEPTED_FREQUENCIES.size());
  platform_->clear_calls();
  // Values outside the list fail before any call. The error names the device path and the refused
  // frequency.
  for (int frequency : {300, 0, -100, 99}) {
    EXPECT_EQ(imu.comm({.enable = true, .frequency = frequency}), FunctionResult::FAIL) << frequency;
  }
  EXPECT_EQ(platform_->count("usb_imu_hipnuc_comm"), 0u);
  EXPECT_TRUE(logged("ERROR", "USB IMU Hipnuc /dev/ttyUSB0 frequency error: 300"));
}

// The whole way on the connected platform: an IMU that turns at 90 deg/s about x shows 90.
TEST(SensorDeviceTest, TaoboticsImuGivesItsAngularVelocityInDegreesPerSecond) {
  using namespace std::chrono_literals;
  // This is a plain TEST with no recording platform. The reader ports use the in-process loopback
  // host, and the connected platform gets drivers selected for the tarvic-core hardware layer.
  imu_reader::LoopbackPorts::instance().set_host(testing_support::process_loopback_host());
  ScopedHardwarePlatform connected(
      std::make_shared<HardwareX64>(hardware_select_drivers(Json::object({{"hardware_layer", "tarvic-core"}}))));
  // Sets the driver's start pause to 20 ms.
  taobotics_imu_usb_ischedule::driver().set_start_pause(20ms);
  testing_support::FakeTaoboticsImu device;
  // Registers the fake device's pseudo-terminal path as a serial port so the reader can open it.
  testing_support::ScopedSerialPorts ports({device.pty().usb_path()});
  testing_support::TaoboticsSample sample;
  sample.angular_velocity = {90.0f, -45.25f, 0.125f};
  sample.angle_degree = {1.5f, -2.5f, 30.0f};
  // Streams the sample every 2 ms.
  device.stream(sample, 2ms);

  SensorUSBIMUTaobotics imu(device.pty().usb_path());
  ASSERT_EQ(imu.init(), FunctionResult::SUCCESS);
  ASSERT_EQ(imu.comm(), FunctionResult::SUCCESS);
  // The reader fills values asynchronously, so upload is polled until the angle's z reaches 30.
  EXPECT_TRUE(testing_support::eventually([&] {
    imu.upload();
    return imu.measured_angle[2] == 30.0;
  }));
  // The float sample values are exactly representable, so the double members compare equal with no
  // tolerance.
  EXPECT_EQ(imu.measured_angular_velocity, (std::array<double, 3>{90.0, -45.25, 0.125}));
  EXPECT_EQ(imu.measured_angle, (std::array<double, 3>{1.5, -2.5, 30.0}));
  EXPECT_EQ(imu.comm({.enable = false}), FunctionResult::SUCCESS);
  // Disabling comm stops the reader for this device path.
  EXPECT_FALSE(taobotics_imu_usb_ischedule::driver().reader_running(device.pty().usb_path()));
}

TEST_F(SensorTest, TaoboticsAcceptsAnyFrequency) {
  SensorUSBIMUTaobotics imu;
  // Taobotics passes 300 through to its comm call without refusing it.
  EXPECT_EQ(imu.comm({.frequency = 300}), FunctionResult::SUCCESS);
  EXPECT_EQ(platform_->calls_of("usb_imu_taobotics_comm").at(0).arguments["frequency"], 300);
}

}  // namespace
}  // namespace tarvic_core
