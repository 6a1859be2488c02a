/*
 * Checks the three Ethernet boards, BISU, IMU and WSU, against the recording platform. Before any
 * upload they hold zeroed arrays and pass init, comm, check and subscribe without a platform call.
 * Upload asks for each board's readings in a fixed order, with the ip as the only argument. The
 * tests refresh only the WSU key states, and only from an answer holding exactly four values. Any
 * other answer, and every upload on the device-free platform, fails and leaves the members as they
 * were.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sensor_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"
#include "tarvic_core/sensor/zq_sensor.hpp"

namespace tarvic_core {
namespace {

using Strings = std::vector<std::string>;

// Leaves the result at its default, which the upload treats as success.
EthernetSensorAnswer key_states(std::vector<double> values) { return {.has_values = true, .values = values}; }

TEST_F(SensorTest, BoardsStartAtZeroAndNeedNoDeviceBeforeUpload) {
  SensorEthernetBISU bisu;
  SensorEthernetIMU imu;
  SensorEthernetWSU wsu;
  for (SensorBase* sensor : std::vector<SensorBase*>{&bisu, &imu, &wsu}) {
    // All three boards default to the same ip, which also serves as their id.
    EXPECT_EQ(sensor->id, "192.168.102.111");
    for (auto step : {&SensorBase::init, &SensorBase::comm, &SensorBase::check, &SensorBase::subscribe}) {
      EXPECT_EQ((sensor->*step)(), FunctionResult::SUCCESS);
    }
  }
  EXPECT_EQ(bisu.ip, "192.168.102.111");
  // The arrays start value-initialised to zeros.
  EXPECT_EQ(bisu.measured_key_state, (std::array<double, 4>{}));
  EXPECT_EQ(imu.measured_magnetometer, (std::array<double, 3>{}));
  EXPECT_TRUE(platform_->calls().empty());
}

TEST_F(SensorTest, EachBoardAsksForItsOwnReadingsInOrder) {
  struct Case {
    std::unique_ptr<SensorBase> sensor;
    Strings operations;
  };
  // Each board is held as a SensorBase, so one upload call reaches that board's own override.
  std::vector<Case> cases;
  cases.push_back({std::make_unique<SensorEthernetBISU>("10.9.0.1"),
                   {"ethernet_bisu_get_angle_degree", "ethernet_bisu_get_acceleration",
                    "ethernet_bisu_get_angular_velocity", "ethernet_bisu_get_magnetometer",
                    "ethernet_bisu_get_key_state"}});
  cases.push_back({std::make_unique<SensorEthernetIMU>("10.9.0.1"),
                   {"ethernet_imu_get_angle_degree", "ethernet_imu_get_acceleration",
                    "ethernet_imu_get_angular_velocity", "ethernet_imu_get_magnetometer"}});
  cases.push_back({std::make_unique<SensorEthernetWSU>("10.9.0.1"), {"ethernet_wsu_get_key_state"}});
  for (auto& c : cases) {
    // Clearing the record leaves only this board's upload in the operation list.
    platform_->clear_calls();
    // Only the calls and their order are checked here, not the result.
    c.sensor->upload();
    EXPECT_EQ(platform_->operations(), c.operations);
    for (const auto& call : platform_->calls()) EXPECT_EQ(call.arguments, Json({{"ip", "10.9.0.1"}}));
  }
}

TEST_F(SensorTest, WsuKeyStatesFollowTheLatestReading) {
  SensorEthernetWSU wsu("10.9.0.2");
  // Two answers queue in order, and each upload consumes the next one.
  platform_->answer_next("ethernet_wsu_get_key_state", key_states({1, 0, 0, 1}));
  platform_->answer_next("ethernet_wsu_get_key_state", key_states({0, 1, 1, 0}));
  EXPECT_EQ(wsu.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(wsu.measured_key_state, (std::array<double, 4>{1, 0, 0, 1}));
  EXPECT_EQ(wsu.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(wsu.measured_key_state, (std::array<double, 4>{0, 1, 1, 0}));
}

TEST_F(SensorTest, WsuRefreshWithoutValuesKeepsThePreviousKeyStates) {
  // A count of two instead of four fails just like a missing reply.
  const std::vector<EthernetSensorAnswer> no_values = {
      {.result = FunctionResult::FAIL},                               // no reply
      {.result = FunctionResult::SUCCESS, .has_values = false},       // a bare result code
      {.result = FunctionResult::SUCCESS, .has_values = true, .values = {1, 1}},  // wrong count
  };
  SensorEthernetWSU wsu;
  wsu.measured_key_state = {1, 2, 3, 4};
  for (const auto& answer : no_values) {
    platform_->answer_next("ethernet_wsu_get_key_state", answer);
    EXPECT_EQ(wsu.upload(), FunctionResult::FAIL);
    EXPECT_EQ(wsu.measured_key_state, (std::array<double, 4>{1, 2, 3, 4}));
  }
}

TEST_F(SensorTest, BoardsWithoutADriverKeepTheirValuesAndReportFail) {
  // The BISU and IMU boards answer a bare result code on every platform, the device-free
  // one included: nothing to measure, so the members keep their values.
  ScopedHardwarePlatform device_free(std::make_shared<HardwareDisconnect>(), HardwareType::Disconnect);
  SensorEthernetBISU bisu;
  SensorEthernetIMU imu;
  SensorEthernetWSU wsu;
  bisu.measured_angle_degree = {1, 2, 3};
  imu.measured_acceleration = {4, 5, 6};
  wsu.measured_key_state = {1, 1, 0, 0};
  EXPECT_EQ(bisu.upload(), FunctionResult::FAIL);
  EXPECT_EQ(imu.upload(), FunctionResult::FAIL);
  // The WSU also fails on this platform and keeps its key states.
  EXPECT_EQ(wsu.upload(), FunctionResult::FAIL);
  EXPECT_EQ(bisu.measured_angle_degree, (std::array<double, 3>{1, 2, 3}));
  // The BISU key states were never set and stay zero, so the failed upload wrote nothing there
  // either.
  EXPECT_EQ(bisu.measured_key_state, (std::array<double, 4>{}));
  EXPECT_EQ(imu.measured_acceleration, (std::array<double, 3>{4, 5, 6}));
  EXPECT_EQ(wsu.measured_key_state, (std::array<double, 4>{1, 1, 0, 0}));
}

}  // namespace
}  // namespace tarvic_core
