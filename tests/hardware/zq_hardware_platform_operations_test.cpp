// What every platform answers to every device operation: the device-free answers, the
// connected platforms before their drivers are bound, and the operations a platform does
// not offer (FAIL and one log line, never an exception).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "hardware_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_device_adapters.hpp"
#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_rk3399.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core {
namespace {

using hardware_test::all_operations;
using hardware_test::LogCapture;
using hardware_test::Outcome;

enum class Expect {
  kNotOffered,     // FAIL, and "<operation> not offered by <platform>"
  kBareSuccess,    // SUCCESS alone, no readings
  kBareFail,       // FAIL alone, no readings, nothing logged
  kValues,         // SUCCESS with readings
  kSuccess,        // SUCCESS; USB IMU readers carry their zeros, the rest is bare
};

// The order here is the column order of every Rule, and expected() indexes the columns by this
// position. Each name must also equal the platform's platform_name(), because it is checked
// against it and appears in the not-offered log line.
constexpr std::array<std::string_view, 4> kPlatforms{"HardwareBase", "HardwareDisconnect", "HardwareX64",
                                                     "HardwareRK3399"};

// Any name that matches no branch builds a HardwareBase. A misspelt entry in kPlatforms is
// therefore caught only by the platform_name() assertion in the test.
std::unique_ptr<HardwareBase> make_platform(std::string_view name) {
  if (name == "HardwareDisconnect") return std::make_unique<HardwareDisconnect>();
  if (name == "HardwareX64") return std::make_unique<HardwareX64>();
  if (name == "HardwareRK3399") return std::make_unique<HardwareRK3399>();
  return std::make_unique<HardwareBase>();
}

// One row per family, then the operations whose answer differs from their family's.
// Columns: HardwareBase, HardwareDisconnect, HardwareX64, HardwareRK3399 (no drivers bound).
struct Rule {
  std::string_view name;  // a family, or an operation
  // Indexed by a platform's position in kPlatforms, so four entries in the same order.
  std::array<Expect, 4> expect;
};

// Short aliases keep each table row on one line; the other expectations are written out in full.
constexpr Expect NO = Expect::kNotOffered;
constexpr Expect OK = Expect::kBareSuccess;

// Every family that all_operations() reports needs a row here, unless each of its operations has
// its own row in kOperationRules. Otherwise expected() records a failure.
const Rule kFamilyRules[] = {
    {"zq_mvk", {NO, OK, NO, NO}},
    {"zq_mvj", {NO, OK, NO, NO}},
    {"ethernet_sensor", {NO, OK, OK, OK}},
    {"ioboard", {NO, OK, NO, NO}},
    {"yb_zelk", {NO, NO, NO, NO}},
    {"usb_imu_generic", {Expect::kSuccess, Expect::kSuccess, Expect::kSuccess, Expect::kSuccess}},
    {"usb_imu_vendor", {NO, Expect::kSuccess, NO, Expect::kSuccess}},
    {"usb_imu_check", {NO, NO, OK, NO}},
};

// These rows are searched before the family rows, so a row here replaces its family's answer for
// that one operation. For example, zq_mvj_get_measured on HardwareDisconnect is kValues, while its
// family says kBareSuccess.
const Rule kOperationRules[] = {
    {"zq_mvk_get_error_group", {NO, Expect::kBareFail, NO, NO}},
    {"zq_mvj_get_measured", {NO, Expect::kValues, NO, NO}},
    {"zq_mvj_get_angle", {NO, Expect::kValues, NO, NO}},
    {"zq_mvj_get_radian", {NO, Expect::kValues, NO, NO}},
    {"ethernet_wsu_get_key_state", {NO, OK, NO, NO}},
    {"ethernet_asu_get_adc_value", {NO, OK, NO, NO}},
    {"ethernet_ioboard_zq_ioboard_typea_init", {NO, OK, OK, OK}},
    {"ethernet_ioboard_zq_ioboard_typea_get_xxx", {NO, OK, OK, OK}},
    {"ethernet_ioboard_zq_ioboard_typea_set_xxx", {NO, OK, OK, OK}},
    // Read on no platform: the x64 platform keeps the placeholder.
    {"usb_imu_taobotics_get_quat", {NO, Expect::kSuccess, Expect::kSuccess, Expect::kSuccess}},
};

// The first operation row with a matching name wins, then the first family row. With no row at
// all, a non-fatal failure is recorded and kNotOffered is returned, so the loop still goes on
// through the other operations.
Expect expected(std::size_t platform, std::string_view family, std::string_view operation) {
  for (const Rule& rule : kOperationRules) {
    if (rule.name == operation) return rule.expect[platform];
  }
  for (const Rule& rule : kFamilyRules) {
    if (rule.name == family) return rule.expect[platform];
  }
  ADD_FAILURE() << "no rule for " << operation;
  return NO;
}

// The only lines that offered operations write, on any platform, for empty arguments.
std::vector<std::string> expected_lines(std::string_view platform, std::string_view operation) {
  if (operation == "usb_imu_init") return {"INFO | USB_IMU init: ..."};
  // The vendor inits are not offered on HardwareBase or HardwareX64, so those platforms never get
  // past the not-offered branch. Only HardwareDisconnect and HardwareRK3399 reach this check.
  if (platform != "HardwareBase" && platform != "HardwareX64" &&
      (operation == "usb_imu_hipnuc_init" || operation == "usb_imu_taobotics_init")) {
    return {"INFO | USB_IMU init: ..."};
  }
  // HardwareDisconnect also answers this init with SUCCESS, but it writes no line.
  if ((platform == "HardwareX64" || platform == "HardwareRK3399") &&
      operation == "ethernet_ioboard_zq_ioboard_typea_init") {
    return {"INFO | IOBOARD init: ..."};
  }
  return {};
}

// Each operation gets its own LogCapture, so a line written by one call cannot count against the
// next.
TEST(HardwarePlatformOperations, EveryPlatformAnswersEveryOperationAsItsTableSays) {
  for (std::size_t p = 0; p < kPlatforms.size(); ++p) {
    auto platform = make_platform(kPlatforms[p]);
    // This catches a kPlatforms name that make_platform does not know and would quietly have built
    // as HardwareBase.
    ASSERT_EQ(platform->platform_name(), kPlatforms[p]);
    for (const auto& operation : all_operations()) {
      SCOPED_TRACE(fmt::format("{} on {}", operation.name, kPlatforms[p]));
      LogCapture log;
      // Value-initialised so that the checks below still read a defined Outcome if the call
      // throws.
      Outcome outcome{};
      // A throw is reported as a failure and the loop carries on to the remaining operations.
      EXPECT_NO_THROW(outcome = operation.call(*platform));
      switch (expected(p, operation.family, operation.name)) {
        case Expect::kNotOffered:
          EXPECT_EQ(outcome.result, FunctionResult::FAIL);
          // Exactly one line, "ERROR | <operation> not offered by <platform>", and nothing else.
          EXPECT_EQ(log.lines(), std::vector<std::string>{fmt::format("ERROR | {} not offered by {}", operation.name,
                                                                      kPlatforms[p])});
          // Skips the common log check at the end, which would otherwise expect the lines of an
          // offered operation.
          continue;
        case Expect::kBareSuccess:
          // The second Outcome member says whether readings came back; false means a bare answer.
          EXPECT_EQ(outcome, (Outcome{FunctionResult::SUCCESS, false}));
          break;
        case Expect::kBareFail:
          EXPECT_EQ(outcome, (Outcome{FunctionResult::FAIL, false}));
          break;
        case Expect::kValues:
          EXPECT_EQ(outcome, (Outcome{FunctionResult::SUCCESS, true}));
          break;
        case Expect::kSuccess:
          // Only the result is checked, because USB IMU readers return their zero readings while
          // the other operations in these families return bare answers.
          EXPECT_EQ(outcome.result, FunctionResult::SUCCESS);
          break;
      }
      // An empty vector from expected_lines means the operation must write nothing at all.
      EXPECT_EQ(log.lines(), expected_lines(kPlatforms[p], operation.name));
    }
  }
}

TEST(HardwarePlatformOperations, PlatformHooksSucceedSilentlyOnEveryPlatform) {
  for (std::string_view name : kPlatforms) {
    SCOPED_TRACE(name);
    auto platform = make_platform(name);
    // One capture spans all nine hooks, so a line written by any of them fails the check at the
    // end.
    LogCapture log;
    // The braced list calls the hooks left to right before the loop starts, and the loop then
    // checks each result.
    for (FunctionResult result :
         {platform->clock_init(), platform->adc_init(), platform->gpio_init(),
          platform->gpio_write_led({.led = 3, .status = 1}), platform->flash_init(), platform->can_init(),
          platform->ethernet_init(), platform->spi_init(), platform->uart_init()}) {
      EXPECT_EQ(result, FunctionResult::SUCCESS);
    }
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(HardwareDeviceFree, ReadersAnswerZerosAndTheSmartActuatorReadersNothing) {
  HardwareDisconnect platform;
  // Even an empty address gives the zero readings.
  const auto measured = platform.zq_mvj().zq_mvj_get_measured({.ip = ""});
  EXPECT_EQ(measured.angle, 0.0);
  EXPECT_EQ(measured.radian, 0.0);
  EXPECT_EQ(platform.zq_mvj().zq_mvj_get_angle({.ip = "10.0.0.7"}).value, 0.0);
  EXPECT_EQ(platform.zq_mvj().zq_mvj_get_radian({.ip = "10.0.0.7"}).value, 0.0);

  const auto pvct = platform.zq_mvk().zq_mvk_get_pvct({.ip = "10.0.0.7"});
  // The read must bring back nothing: each of the five fields has to convert to false.
  EXPECT_FALSE(pvct.position || pvct.velocity || pvct.current || pvct.torque || pvct.timeout);
  // Group lists whose lengths differ from that of `ips` are accepted like any others.
  const std::vector<std::string> ips{"a", "b", "c"};
  // Two currents for three addresses: the device-free platform does not compare the lengths.
  const std::vector<double> two{1.0, 2.0};
  EXPECT_EQ(platform.zq_mvk().zq_mvk_set_current_control_fast_group({.ips = ips, .command_currents = two}),
            FunctionResult::SUCCESS);

  // Whatever device path is given, the readers answer zeros.
  EXPECT_EQ(platform.usb_imu().usb_imu_hipnuc_get_quat({.usb = "/dev/ttyUSB0"}).values,
            (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_EQ(platform.usb_imu().usb_imu_taobotics_get_angular_velocity({.usb = ""}).values,
            (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(platform.usb_imu().usb_imu_get_magnetometer({.usb = "x"}).values, (std::array<double, 3>{0, 0, 0}));
}

TEST(HardwareDeviceFree, UsbImuInitsLogTheDevicePath) {
  HardwareDisconnect platform;
  LogCapture log;
  EXPECT_EQ(platform.usb_imu().usb_imu_hipnuc_init({.usb = "/dev/ttyUSB0"}), FunctionResult::SUCCESS);
  EXPECT_EQ(platform.usb_imu().usb_imu_taobotics_init({.usb = "/dev/ttyUSB0"}), FunctionResult::SUCCESS);
  EXPECT_EQ(platform.usb_imu().usb_imu_init({.usb = "/dev/ttyACM1"}), FunctionResult::SUCCESS);
  // Each init writes its own path followed by "...", in call order.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO | USB_IMU init: /dev/ttyUSB0...",
                                                   "INFO | USB_IMU init: /dev/ttyUSB0...",
                                                   "INFO | USB_IMU init: /dev/ttyACM1..."}));
}

// No driver is bound, yet the connected platform still writes the board's address.
TEST(HardwareConnected, IoBoardInitLogsTheAddressBeforeADriverIsBound) {
  HardwareRK3399 platform;
  LogCapture log;
  EXPECT_EQ(platform.ioboard().ethernet_ioboard_zq_ioboard_typea_init({.ip = "192.0.2.10"}),
            FunctionResult::SUCCESS);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO | IOBOARD init: 192.0.2.10..."});
}

TEST(HardwareConnected, Rk3399CarriesItsPinTableInOrderAsItsOwnCopy) {
  HardwareRK3399 first;
  const Json expected = Json::parse(R"({
      "number_led_wan_pin": 32, "number_led_lan_pin": 33, "number_gpio1_a7_pin": 39,
      "number_gpio1_b0_pin": 40, "number_gpio1_b1_pin": 41, "number_gpio4_c0_pin": 42,
      "number_gpio4_c1_pin": 48, "number_gpio4_c2_pin": 49, "value_led_wan": 1, "value_led_lan": 1,
      "value_gpio1_a7_pin": 1, "value_gpio1_b0_pin": 1, "value_gpio1_b1_pin": 1,
      "value_gpio4_c0_pin": 1, "value_gpio4_c1_pin": 1, "value_gpio4_c2_pin": 1})");
  // Comparing the serialised text makes key order count as well as the keys and values.
  EXPECT_EQ(first.object_dictionary.dump(), expected.dump());  // same keys in the same order
  // Changing one instance's table must leave a new instance at 1, so every HardwareRK3399 holds
  // its own table rather than a shared one.
  first.object_dictionary["value_led_wan"] = 0;
  HardwareRK3399 second;
  EXPECT_EQ(second.object_dictionary["value_led_wan"], 1);
}

// A driver of a later issue: the smart actuator family answers from its own state.
class FakeZqMvkDriver : public ZqMvkNotOffered {
 public:
  FakeZqMvkDriver() : ZqMvkNotOffered("FakeZqMvkDriver") {}
  ActuatorPvctAnswer zq_mvk_get_pvct(const HardwareIpArgs& args) override {
    // The address is copied into a string so the test can read it after the call returns.
    last_ip = std::string(args.ip);
    // Fixed readings, so the test can tell this driver's answer from the platform's placeholder
    // zeros.
    return {.result = FunctionResult::SUCCESS, .has_values = true, .position = 1.5, .velocity = 2.5,
            .current = 3.5, .torque = 4.5, .timeout = 0};
  }
  std::string last_ip;
};

// Answers a quaternion whose last value is 1.0, which the zero placeholder never gives.
class FakeUsbImuReader : public UsbImuBase {
 public:
  FakeUsbImuReader() : UsbImuBase("FakeUsbImuReader") {}
  UsbImuQuatAnswer usb_imu_hipnuc_get_quat(const HardwareUsbArgs&) override {
    return {.result = FunctionResult::SUCCESS, .values = {0.0, 0.0, 0.0, 1.0}};
  }
};

TEST(HardwareConnected, DriversPlugInThroughTheDriverBundle) {
  // The bundle holds unique_ptrs that a platform takes over, so each platform needs a freshly
  // built bundle.
  auto bundle = [] {
    HardwareDrivers drivers;
    drivers.zq_mvk = std::make_unique<FakeZqMvkDriver>();
    drivers.usb_imu = std::make_unique<FakeUsbImuReader>();
    return drivers;
  };
  HardwareX64 x64(bundle());
  const auto pvct = x64.zq_mvk().zq_mvk_get_pvct({.ip = "10.0.0.21"});
  EXPECT_EQ(pvct.torque, 4.5);
  // This cast holds only because the bundle put a FakeZqMvkDriver in the zq_mvk slot.
  EXPECT_EQ(static_cast<FakeZqMvkDriver&>(x64.zq_mvk()).last_ip, "10.0.0.21");
  // 1.0 here shows the fake reader answered on X64.
  EXPECT_EQ(x64.usb_imu().usb_imu_hipnuc_get_quat({.usb = "/dev/ttyUSB0"}).values[3], 1.0);
  // Families the bundle leaves empty keep the platform's own answers.
  EXPECT_EQ(x64.ethernet_sensor().ethernet_bisu_get_key_state({.ip = "10.0.0.5"}), FunctionResult::SUCCESS);

  // The board reads no USB IMU: it keeps its placeholders whatever reader was selected.
  HardwareRK3399 rk3399(bundle());
  // The board takes the bundle's zq_mvk driver…
  EXPECT_EQ(rk3399.zq_mvk().zq_mvk_get_pvct({.ip = "10.0.0.21"}).position, 1.5);
  // …but not its USB IMU reader: 0.0 is the placeholder, not the fake's 1.0.
  EXPECT_EQ(rk3399.usb_imu().usb_imu_hipnuc_get_quat({.usb = "/dev/ttyUSB0"}).values[3], 0.0);
  EXPECT_EQ(rk3399.usb_imu().usb_imu_hipnuc_comm({.usb = "/dev/ttyUSB0", .frequency = 3}), FunctionResult::SUCCESS);
}

// Mend: the board adapters are built before the platform that takes them; their lines name
// that platform, not the connected platforms' common base.
TEST(HardwareConnected, BoardAdaptersNameThePlatformThatTakesThem) {
  // This layer makes hardware_select_drivers put the board adapters into the bundle.
  const Json parameters{{"hardware_layer", "tarvic-core"}};
  HardwareX64 x64(hardware_select_drivers(parameters));
  HardwareRK3399 rk3399(hardware_select_drivers(parameters));
  // Going through the common base, platform_name() gives the concrete platform's name.
  for (HardwareConnect* platform : {static_cast<HardwareConnect*>(&x64), static_cast<HardwareConnect*>(&rk3399)}) {
    SCOPED_TRACE(platform->platform_name());
    ASSERT_NE(dynamic_cast<IoBoardAdapter*>(&platform->ioboard()), nullptr);
    ASSERT_NE(dynamic_cast<EthernetSensorAdapter*>(&platform->ethernet_sensor()), nullptr);
    // The reference cast throws unless the adapter is also an IoBoardNotOffered. The name it
    // carries must be the concrete platform's, either X64 or RK3399.
    EXPECT_EQ(dynamic_cast<IoBoardNotOffered&>(platform->ioboard()).platform_name(), platform->platform_name());
    EXPECT_EQ(dynamic_cast<EthernetSensorNotOffered&>(platform->ethernet_sensor()).platform_name(),
              platform->platform_name());
  }
}

}  // namespace
}  // namespace tarvic_core
