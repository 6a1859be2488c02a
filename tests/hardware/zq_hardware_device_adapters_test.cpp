// The smart encoder, IO board, sensor board and USB IMU adapters over recording fake drivers:
// from platform call to the call the driver sees, and from the driver's answer to the
// platform's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_device_adapters.hpp"

namespace tarvic_core {
namespace {

using hardware_test::LogCapture;

// Every call a fake driver sees, as "operation(arguments)".
using Calls = std::vector<std::string>;

// Records every call as text and returns the scripted answer or reading, so a test can check both
// what the adapter forwarded and what it made of the reply.
struct FakeMvj : ZqMvjDriver {
  Calls calls;
  FunctionResult answer = FunctionResult::SUCCESS;
  ZqMvjReading reading{};
  FunctionResult init(std::string_view ip) override {
    calls.push_back(fmt::format("init({})", ip));
    return answer;
  }
  FunctionResult comm(std::string_view ip, bool enable) override {
    calls.push_back(fmt::format("comm({}, {})", ip, enable));
    return answer;
  }
  FunctionResult check(std::string_view ip) override {
    calls.push_back(fmt::format("check({})", ip));
    return answer;
  }
  ZqMvjReading get_measured(std::string_view ip) override {
    calls.push_back(fmt::format("get_measured({})", ip));
    return reading;
  }
};

// The adapter's zq_mvj_* calls reach the driver's init, comm and check. The INFO init line is
// logged, and the driver's FAIL comes back unchanged.
TEST(ZqMvjAdapter, ForwardsUnderTheDriversNamesAndLogsTheInitLineFirst) {
  auto driver = std::make_shared<FakeMvj>();
  ZqMvjAdapter adapter(driver);
  LogCapture log;
  driver->answer = FunctionResult::FAIL;
  EXPECT_EQ(adapter.zq_mvj_init({.ip = "10.10.10.40"}), FunctionResult::FAIL);  // the driver's answer
  EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO | ZQ MVJ init: 10.10.10.40..."});
  driver->answer = FunctionResult::SUCCESS;
  EXPECT_EQ(adapter.zq_mvj_comm({.ip = "10.10.10.40"}), FunctionResult::SUCCESS);
  // The first comm call gave no enable and reached the driver as true, so enable defaults to true.
  EXPECT_EQ(adapter.zq_mvj_comm({.ip = "10.10.10.40", .enable = false}), FunctionResult::SUCCESS);
  EXPECT_EQ(adapter.zq_mvj_check({.ip = "10.10.10.40"}), FunctionResult::SUCCESS);
  EXPECT_EQ(driver->calls, (Calls{"init(10.10.10.40)", "comm(10.10.10.40, true)", "comm(10.10.10.40, false)",
                                  "check(10.10.10.40)"}));
}

// The cases cover both values present (SUCCESS), the radian missing, and the no-reply flag. With
// the radian missing the measurement and the angle succeed but the radian read fails. With the
// no-reply flag everything fails and timeout is 1.
TEST(ZqMvjAdapter, ReadingsCarryTheValuesOrFailWithTheNoReplyMark) {
  struct Case {
    ZqMvjReading reading;
    FunctionResult result;
    std::optional<double> angle, radian;
    int timeout;
    FunctionResult angle_result, radian_result;
  };
  const Case cases[] = {
      {{12.5, 0.218, false}, FunctionResult::SUCCESS, 12.5, 0.218, 0, FunctionResult::SUCCESS, FunctionResult::SUCCESS},
      {{12.5, std::nullopt, false}, FunctionResult::SUCCESS, 12.5, std::nullopt, 0, FunctionResult::SUCCESS,
       FunctionResult::FAIL},
      {{std::nullopt, std::nullopt, true}, FunctionResult::FAIL, std::nullopt, std::nullopt, 1, FunctionResult::FAIL,
       FunctionResult::FAIL},
  };
  for (const Case& c : cases) {
    auto driver = std::make_shared<FakeMvj>();
    driver->reading = c.reading;
    ZqMvjAdapter adapter(driver);
    const ZqMvjMeasuredAnswer measured = adapter.zq_mvj_get_measured({.ip = "a"});
    EXPECT_EQ(measured.result, c.result);
    // has_values is true in all three cases, including the failed reading.
    EXPECT_TRUE(measured.has_values);
    EXPECT_EQ(measured.angle, c.angle);
    EXPECT_EQ(measured.radian, c.radian);
    EXPECT_EQ(measured.timeout, c.timeout);
    const ZqMvjValueAnswer angle = adapter.zq_mvj_get_angle({.ip = "a"});
    EXPECT_EQ(angle.result, c.angle_result);
    // The angle value is only expected when the angle read succeeded; otherwise it must be empty.
    EXPECT_EQ(angle.value, c.angle_result == FunctionResult::SUCCESS ? c.angle : std::nullopt);
    EXPECT_EQ(adapter.zq_mvj_get_radian({.ip = "a"}).result, c.radian_result);
    EXPECT_EQ(driver->calls.size(), 3u);  // one reading each
  }
}

// Records getInfo and setLEDStrip calls, including every LED argument, and returns the scripted
// info and LED answers.
struct FakeBoard : IoBoardTypeADriver {
  Calls calls;
  IoBoardInfoAnswer info{};
  IoBoardLedAnswer led{};
  IoBoardInfoAnswer getInfo(std::string_view ip) override {
    calls.push_back(fmt::format("getInfo({})", ip));
    return info;
  }
  IoBoardLedAnswer setLEDStrip(std::string_view ip, const IoBoardLedStripArgs& a) override {
    calls.push_back(fmt::format("setLEDStrip({}, {}, {}, {}, {}, {})", ip, a.on_number, a.color_type, a.param_1,
                                a.param_2, a.param_3));
    return led;
  }
};

// FAIL and TIMEOUT pass through unchanged. SUCCESS without values and RUNNING both become FAIL.
// has_values is copied through as given.
TEST(IoBoardAdapter, StatusAndLedPassValuesFailAndTimeoutAndTurnAnythingElseIntoFail) {
  struct Case {
    FunctionResult driver_result;
    bool has_values;
    FunctionResult expected;
  };
  const Case cases[] = {{FunctionResult::SUCCESS, true, FunctionResult::SUCCESS},
                        {FunctionResult::FAIL, false, FunctionResult::FAIL},
                        {FunctionResult::TIMEOUT, false, FunctionResult::TIMEOUT},
                        {FunctionResult::SUCCESS, false, FunctionResult::FAIL},
                        {FunctionResult::RUNNING, false, FunctionResult::FAIL}};
  for (const Case& c : cases) {
    auto driver = std::make_shared<FakeBoard>();
    driver->info = {.result = c.driver_result, .has_values = c.has_values, .address = "10.0.0.9", .voltage_value = 48.5};
    driver->led = {.result = c.driver_result, .has_values = c.has_values, .address = "10.0.0.9", .led_strip_state = 3};
    IoBoardAdapter adapter(driver);
    const IoBoardInfoAnswer info = adapter.ethernet_ioboard_zq_ioboard_typea_get_info({.ip = "10.0.0.9"});
    EXPECT_EQ(info.result, c.expected);
    EXPECT_EQ(info.has_values, c.has_values);
    if (c.has_values) EXPECT_EQ(info.voltage_value, 48.5);
    // Only the address is given here. The expected call shows the adapter's defaults reaching the
    // driver: 17 LEDs, RGB, and 5, 5, 5.
    const IoBoardLedAnswer led = adapter.ethernet_ioboard_zq_ioboard_typea_set_led({.ip = "10.0.0.9"});
    EXPECT_EQ(led.result, c.expected);
    if (c.has_values) EXPECT_EQ(led.led_strip_state, 3);
    EXPECT_EQ(driver->calls, (Calls{"getInfo(10.0.0.9)", "setLEDStrip(10.0.0.9, 17, RGB, 5, 5, 5)"}));
  }
}

// Init only logs and never calls the driver. The get_xxx and set_xxx operations accept empty
// arguments and return SUCCESS.
TEST(IoBoardAdapter, InitLogsWithoutTheDriverAndThePlaceholdersTakeAnEmptyAddress) {
  auto driver = std::make_shared<FakeBoard>();
  IoBoardAdapter adapter(driver);
  LogCapture log;
  EXPECT_EQ(adapter.ethernet_ioboard_zq_ioboard_typea_init({.ip = "10.0.0.9"}), FunctionResult::SUCCESS);
  EXPECT_EQ(adapter.ethernet_ioboard_zq_ioboard_typea_get_xxx({}), FunctionResult::SUCCESS);
  EXPECT_EQ(adapter.ethernet_ioboard_zq_ioboard_typea_set_xxx({}), FunctionResult::SUCCESS);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO | IOBOARD init: 10.0.0.9..."});
  EXPECT_TRUE(driver->calls.empty());
}

// Returns the same scripted answer for both reads and records which read was asked, as wsu(ip) or
// asu(ip).
struct FakeSensorBoard : SensorEthernetDriver {
  Calls calls;
  EthernetSensorAnswer answer{};
  EthernetSensorAnswer ethernet_wsu_get_key_state(std::string_view ip) override {
    calls.push_back(fmt::format("wsu({})", ip));
    return answer;
  }
  EthernetSensorAnswer ethernet_asu_get_adc_value(std::string_view ip) override {
    calls.push_back(fmt::format("asu({})", ip));
    return answer;
  }
};

// Values pass through on SUCCESS, and a FAIL passes with empty values. A SUCCESS without values
// becomes four zeros, {0, 0, 0, 0}.
TEST(EthernetSensorAdapter, ReadingsPassFailPassesAndANullReadingIsFourZeros) {
  struct Case {
    EthernetSensorAnswer driver;
    FunctionResult result;
    std::vector<double> values;
  };
  const Case cases[] = {
      {{.result = FunctionResult::SUCCESS, .has_values = true, .values = {1, 0, 1}}, FunctionResult::SUCCESS, {1, 0, 1}},
      {{.result = FunctionResult::SUCCESS}, FunctionResult::SUCCESS, {0, 0, 0, 0}},
      {{.result = FunctionResult::FAIL}, FunctionResult::FAIL, {}},
  };
  for (const Case& c : cases) {
    auto driver = std::make_shared<FakeSensorBoard>();
    driver->answer = c.driver;
    EthernetSensorAdapter adapter(driver);
    // The fake answers both reads alike, so each adapter read is held to the same case.
    for (const EthernetSensorAnswer& answer :
         {adapter.ethernet_wsu_get_key_state({.ip = "10.0.0.7"}), adapter.ethernet_asu_get_adc_value({.ip = "10.0.0.7"})}) {
      EXPECT_EQ(answer.result, c.result);
      EXPECT_EQ(answer.values, c.values);
    }
    EXPECT_EQ(driver->calls, (Calls{"wsu(10.0.0.7)", "asu(10.0.0.7)"}));
    // The Ethernet IMU and BISU readers stay placeholders.
    EXPECT_EQ(adapter.ethernet_bisu_get_key_state({.ip = ""}), FunctionResult::SUCCESS);
  }
}

// Shared by both vendor fakes. Only init, comm and upload are recorded, so the fixed get_* arrays
// never appear in calls.
template <class Base>
struct FakeReader : Base {
  Calls calls;
  FunctionResult answer = FunctionResult::SUCCESS;
  FunctionResult init(std::string_view usb) override {
    calls.push_back(fmt::format("init({})", usb));
    return answer;
  }
  FunctionResult comm(std::string_view usb, const UsbImuReaderCommArgs& a) override {
    calls.push_back(fmt::format("comm({}, {}, {})", usb, a.enable, a.frequency));
    return answer;
  }
  FunctionResult upload(std::string_view usb) override {
    calls.push_back(fmt::format("upload({})", usb));
    return answer;
  }
  std::array<double, 3> get_angle(std::string_view) override { return {1, 2, 3}; }
  std::array<double, 3> get_acceleration(std::string_view) override { return {4, 5, 6}; }
  std::array<double, 3> get_angular_velocity(std::string_view) override { return {7, 8, 9}; }
};

// Adds the quaternion read, which only the Hipnuc reader offers; its fixed answer lets the test
// tell it apart from an empty array.
struct FakeHipnuc : FakeReader<HipnucImuDriver> {
  std::array<double, 4> get_quat(std::string_view) override { return {0.1, 0.2, 0.3, 0.9}; }
};
using FakeTaobotics = FakeReader<TaoboticsImuDriver>;

TEST(UsbImuAdapter, VendorOperationsReachTheirReaderWithTheReadersKeywords) {
  auto hipnuc = std::make_shared<FakeHipnuc>();
  auto taobotics = std::make_shared<FakeTaobotics>();
  UsbImuAdapter adapter(hipnuc, taobotics);
  LogCapture log;
  EXPECT_EQ(adapter.usb_imu_hipnuc_init({.usb = "/dev/ttyUSB0"}), FunctionResult::SUCCESS);
  EXPECT_EQ(adapter.usb_imu_taobotics_init({.usb = "/dev/ttyUSB1"}), FunctionResult::SUCCESS);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO | USB_IMU init: /dev/ttyUSB0...",
                                                   "INFO | USB_IMU init: /dev/ttyUSB1..."}));
  hipnuc->answer = FunctionResult::FAIL;  // a frequency the reader refuses
  EXPECT_EQ(adapter.usb_imu_hipnuc_comm({.usb = "/dev/ttyUSB0", .frequency = 3}), FunctionResult::FAIL);
  // No frequency or enable was given, and the Taobotics reader saw true and 100, the adapter's
  // defaults.
  EXPECT_EQ(adapter.usb_imu_taobotics_comm({.usb = "/dev/ttyUSB1"}), FunctionResult::SUCCESS);
  EXPECT_EQ(adapter.usb_imu_hipnuc_upload({.usb = "/dev/ttyUSB0"}), FunctionResult::FAIL);
  EXPECT_EQ(adapter.usb_imu_hipnuc_get_quat({.usb = "/dev/ttyUSB0"}).values, (std::array<double, 4>{0.1, 0.2, 0.3, 0.9}));
  EXPECT_EQ(adapter.usb_imu_taobotics_get_angle({.usb = "/dev/ttyUSB1"}).values, (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(adapter.usb_imu_hipnuc_get_angular_velocity({.usb = "/dev/ttyUSB0"}).values,
            (std::array<double, 3>{7, 8, 9}));
  // The checks and the Taobotics quaternion do not reach a reader.
  EXPECT_EQ(adapter.usb_imu_hipnuc_check({.usb = "/dev/ttyUSB9"}), FunctionResult::SUCCESS);
  // The all-zero quaternion comes from the adapter itself, since no quaternion call is recorded on
  // the Taobotics fake.
  EXPECT_EQ(adapter.usb_imu_taobotics_get_quat({.usb = "/dev/ttyUSB1"}).values, (std::array<double, 4>{}));
  EXPECT_EQ(hipnuc->calls, (Calls{"init(/dev/ttyUSB0)", "comm(/dev/ttyUSB0, true, 3)", "upload(/dev/ttyUSB0)"}));
  EXPECT_EQ(taobotics->calls, (Calls{"init(/dev/ttyUSB1)", "comm(/dev/ttyUSB1, true, 100)"}));
}

// With a null Taobotics reader, its operations answer FAIL and log one ERROR line naming
// HardwareX64.
TEST(UsbImuAdapter, AVendorWithoutAReaderKeepsTheX64Answers) {
  auto hipnuc = std::make_shared<FakeHipnuc>();
  UsbImuAdapter adapter(hipnuc, nullptr);
  LogCapture log;
  EXPECT_EQ(adapter.usb_imu_taobotics_get_angle({.usb = "/dev/ttyUSB1"}).result, FunctionResult::FAIL);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR | usb_imu_taobotics_get_angle not offered by HardwareX64"});
}

// Throws from the read, so the test can check that the adapter catches the exception instead of
// letting it out.
struct ThrowingMvj : FakeMvj {
  ZqMvjReading get_measured(std::string_view) override { throw std::runtime_error("socket gone"); }
};

// The exception becomes a FAIL with timeout 1 and one ERROR line that carries the exception's
// message.
TEST(ZqMvjAdapter, AnExceptionOfTheDriverBecomesAFailedReadingAndOneLine) {
  ZqMvjAdapter adapter(std::make_shared<ThrowingMvj>());
  LogCapture log;
  const ZqMvjMeasuredAnswer answer = adapter.zq_mvj_get_measured({.ip = "a"});
  EXPECT_EQ(answer.result, FunctionResult::FAIL);
  EXPECT_EQ(answer.timeout, 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR | zq_mvj_get_measured failed: socket gone"});
}

}  // namespace
}  // namespace tarvic_core
