// The smart encoder, IO board and WSU sensor board read through a connected platform whose
// drivers the driver selection bound from this system's modules, against fake devices on
// loopback at their real ports.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "support/recording_platform.hpp"
#include "support/scripted_udp_device.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_ioboard_typea.hpp"
#include "tarvic_core/hardware/zq/zq_ioboard_typea.hpp"
#include "tarvic_core/hardware/zq/zq_sensor_ethernet.hpp"
#include "tarvic_core/hardware/zq_hardware_driver_catalog.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"
#include "tarvic_core/sensor/zq_sensor_ethernet_wsu.hpp"
#include "tarvic_core/sensor/zq_sensor_zq_mvj.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;
using testing_support::ScriptedUdpDevice;

// Gives the same body in reply to every request.
testing_support::DeviceResponder answering(std::string body) {
  return [body](const DeviceRequest&) { return std::vector<DeviceAction>{{.bytes = body}}; };
}

class ZqDevicesOnPlatformTest : public ::testing::Test {
 protected:
  // Binds the drivers from the catalog for the tarvic-core layer and installs the platform
  // process-wide for the fixture's lifetime. platform_ is declared first, so it exists when
  // installed_ takes it and outlives the restore when the fixture is destroyed.
  ZqDevicesOnPlatformTest()
      : platform_(std::make_shared<HardwareX64>(hardware_bind_drivers(
            hardware_select_bindings(Json{{"hardware_layer", "tarvic-core"}}), hardware_driver_catalog()))),
        installed_(platform_) {
    // Timeouts of 100 ms keep the silent-board case short. The previous values are kept here and
    // put back in the destructor, because these setters act on the whole process.
    board_timeout_ = zq_ioboard_typea::set_timeout(100ms);
    sensor_timeout_ = zq_sensor_ethernet::set_timeout(100ms);
  }
  ~ZqDevicesOnPlatformTest() override {
    zq_ioboard_typea::set_timeout(board_timeout_);
    zq_sensor_ethernet::set_timeout(sensor_timeout_);
  }

  std::shared_ptr<HardwareX64> platform_;
  ScopedHardwarePlatform installed_;
  std::chrono::milliseconds board_timeout_{};
  std::chrono::milliseconds sensor_timeout_{};
};

TEST_F(ZqDevicesOnPlatformTest, SmartEncoderIsRegisteredCheckedAndRead) {
  // Listens on loopback at the encoder's ports, and host() is the address the sensor uses.
  ScriptedUdpDevice encoder("", {2333, 2334, 2335});
  // A request containing "/measured" gets the reading, and every other request gets a bare OK.
  encoder.respond(2333, [](const DeviceRequest& request) {
    const std::string body = request.bytes.find("/measured") != std::string::npos
                                 ? R"({"status": "OK", "angle": 190.0, "radian": 3.3161})"
                                 : R"({"status": "OK"})";
    return std::vector<DeviceAction>{{.bytes = body}};
  });
  SensorZQMVJ sensor({.ip = encoder.host(), .sensor_offset = 0.0});
  EXPECT_EQ(sensor.init(), FunctionResult::SUCCESS);
  EXPECT_EQ(sensor.comm(), FunctionResult::SUCCESS);
  EXPECT_EQ(sensor.check(), FunctionResult::SUCCESS);
  ASSERT_EQ(sensor.upload(), FunctionResult::SUCCESS);
  EXPECT_EQ(sensor.measured_angle_raw, 190.0);
  // With offset 0, the raw 190 comes back as −170, that is 190 − 360.
  EXPECT_DOUBLE_EQ(sensor.get_measured_angle(), -170.0);
  // The first request on the port must be this exact text.
  EXPECT_EQ(encoder.requests_on(2333).front(), R"({"method": "GET", "reqTarget": "/", "reply_enable": true})");
}

TEST_F(ZqDevicesOnPlatformTest, IoBoardValuesAreKeptAndASilentBoardSetsTheTimeoutFlag) {
  ScriptedUdpDevice board("", {2335});
  board.respond(2335, answering(R"({"status": "OK", "system_state": false, "emergency_state": true, )"
                                R"("voltage_value": 47.5, "voltage_value_precent": 81, "robot_charging_level": 2, )"
                                R"("robot_charging_state": 0})"));
  ActuatorZQIOBoardTypeA actuator(board.host());
  ASSERT_EQ(actuator.upload({}), FunctionResult::SUCCESS);
  EXPECT_FALSE(actuator.system_state);
  EXPECT_TRUE(actuator.emergency_state);
  EXPECT_EQ(actuator.battery_voltage, 47.5);
  // The integer percentage 81 is kept as 81.0.
  EXPECT_EQ(actuator.battery_voltage_percent, 81.0);
  EXPECT_EQ(actuator.robot_charging_level, 2);
  EXPECT_EQ(actuator.robot_charging_state, 0);
  EXPECT_EQ(actuator.flag_timeout, FlagState::CLEAR);
  EXPECT_EQ(board.requests_on(2335).front(), R"({"method": "READ", "cmdTarget": "READ_INFO"})");

  // The responder is removed and a single empty scripted action takes its place. The next read
  // gets no values and times out after the 100 ms set above.
  board.respond(2335, nullptr);
  board.script(2335, {{}});
  EXPECT_EQ(actuator.upload_get_info(), FunctionResult::TIMEOUT);
  // The timeout is reported both in the result and in the flag.
  EXPECT_EQ(actuator.flag_timeout, FlagState::SET);
  EXPECT_EQ(actuator.battery_voltage, 47.5);  // the last values stay
}

TEST_F(ZqDevicesOnPlatformTest, WsuBoardKeyStatesAreRead) {
  ScriptedUdpDevice board("", {11111});
  board.respond(11111, answering(R"({"key_state": [1, 0, 0, 1]})"));
  SensorEthernetWSU sensor(board.host());
  ASSERT_EQ(sensor.upload(), FunctionResult::SUCCESS);
  // The four key states arrive as numbers and are kept in order.
  EXPECT_EQ(sensor.measured_key_state, (std::array<double, 4>{1, 0, 0, 1}));
  // The request asks only for key_state, sent under the board's own key.
  EXPECT_EQ(board.requests_on(11111).front(), R"({"ethernet_wsu": {"key_state": ""}})");
}

}  // namespace
}  // namespace tarvic_core
