// Choosing the platform object from the configuration, once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hardware_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_config.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_hardware_interface_test {
namespace {

using hardware_test::LogCapture;

// parameters is JSON text; platform is the expected platform_name() and line the one non-DEBUG
// line expected.
struct SelectionCase {
  const char* parameters;  // merged over {"hardware_layer": "tarvic-core"}
  HardwareType type;
  std::string_view platform;
  std::string line;
};

const std::string kDisconnected = "WARNING | HardwareInterface device set disconnected: config to disconnected";
const std::string kX64 = "SUCCESS | HardwareInterface device set connected: hardware platform init X64";
const std::string kRK3399 = "SUCCESS | HardwareInterface device set connected: hardware platform init RK3399";
const std::string kIncompatible = "ERROR | HardwareInterface device set disconnected: incompatible cpu type";

// Only the boolean true connects, and an absent device_connected also connects. An absent cpu
// means X64. Any other cpu value, whether differently cased, padded or not a string, gives
// HardwareBase with the incompatible line.
const SelectionCase kSelectionCases[] = {
    // Only the boolean true connects.
    {R"({"device_connected": false})", HardwareType::Disconnect, "HardwareDisconnect", kDisconnected},
    {R"({"device_connected": false, "cpu": "RK3399"})", HardwareType::Disconnect, "HardwareDisconnect", kDisconnected},
    {R"({"device_connected": 1, "cpu": "X64"})", HardwareType::Disconnect, "HardwareDisconnect", kDisconnected},
    {R"({"device_connected": "true", "cpu": "X64"})", HardwareType::Disconnect, "HardwareDisconnect", kDisconnected},
    {R"({"device_connected": null, "cpu": "X64"})", HardwareType::Disconnect, "HardwareDisconnect", kDisconnected},
    // Absent keys: connected, and X64.
    {R"({})", HardwareType::X64, "HardwareX64", kX64},
    {R"({"device_connected": true})", HardwareType::X64, "HardwareX64", kX64},
    {R"({"cpu": "RK3399"})", HardwareType::RK3399, "HardwareRK3399", kRK3399},
    {R"({"device_connected": true, "cpu": "X64"})", HardwareType::X64, "HardwareX64", kX64},
    {R"({"device_connected": true, "cpu": "RK3399"})", HardwareType::RK3399, "HardwareRK3399", kRK3399},
    // cpu compares exactly, case included; a value that is not a string matches nothing.
    {R"({"device_connected": true, "cpu": "x64"})", HardwareType::Base, "HardwareBase", kIncompatible},
    {R"({"device_connected": true, "cpu": "rk3399"})", HardwareType::Base, "HardwareBase", kIncompatible},
    {R"({"device_connected": true, "cpu": "X64 "})", HardwareType::Base, "HardwareBase", kIncompatible},
    {R"({"device_connected": true, "cpu": "ARM"})", HardwareType::Base, "HardwareBase", kIncompatible},
    {R"({"device_connected": true, "cpu": 64})", HardwareType::Base, "HardwareBase", kIncompatible},
    {R"({"device_connected": true, "cpu": null})", HardwareType::Base, "HardwareBase", kIncompatible},
};

TEST(HardwareSelection, ChoosesThePlatformFromDeviceConnectedAndCpuAndLogsOneLine) {
  // The driver selection's debug lines come first; the platform's choice is the one line after.
  for (const SelectionCase& c : kSelectionCases) {
    SCOPED_TRACE(c.parameters);
    Json parameters = Json{{"hardware_layer", "tarvic-core"}};
    parameters.update(Json::parse(c.parameters));
    LogCapture log;
    HardwareSelection selection = hardware_select_platform(parameters);
    EXPECT_EQ(selection.type, c.type);
    ASSERT_NE(selection.platform, nullptr);
    EXPECT_EQ(selection.platform->platform_name(), c.platform);
    std::vector<std::string> lines = log.lines();
    // Drops the driver selection's DEBUG lines so only the platform's own line is compared.
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("DEBUG | "); });
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  }
}

// A new HardwareConfig defaults to cpu X64 and selects X64. Changing first's mapping must leave
// second's untouched.
TEST(HardwareSelection, TheFallbackConfigurationSelectsTheConnectedX64Platform) {
  HardwareConfig first;
  HardwareConfig second;
  first.parameters["cpu"] = "RK3399";
  EXPECT_EQ(second.parameters["cpu"], "X64");  // each object owns its mapping
  LogCapture log;
  EXPECT_EQ(hardware_select_platform(second.parameters).type, HardwareType::X64);
}

// The logger writes to stdout; a death test reads stderr.
void log_to_stderr(std::string_view line, void*) { std::fwrite(line.data(), 1, line.size(), stderr); }

// Each parameter is a full JSON document run in its own death test.
class HardwareLayerDeathTest : public testing::TestWithParam<const char*> {};

// Any hardware_layer other than "tarvic-core", or none at all, must end the process with code 255,
// even when device_connected is false.
TEST_P(HardwareLayerDeathTest, AnyHardwareLayerButThisSystemsEndsStartUpEvenWithoutDevices) {
  Json parameters = Json::parse(GetParam());
  // EXPECT_EXIT runs this block in a child process, so redirecting the console writer affects only
  // that child.
  EXPECT_EXIT(
      {
        Logger::instance().set_console_writer(&log_to_stderr, nullptr);
        hardware_select_platform(parameters);
      },
      testing::ExitedWithCode(255), "ERROR.*config file hardware_layer is not supported, program stopped\\.");
}

// The last value omits hardware_layer entirely.
INSTANTIATE_TEST_SUITE_P(
    Unsupported, HardwareLayerDeathTest,
    testing::Values(R"({"device_connected": false, "hardware_layer": "tarvic-core-hardware"})",
                    R"({"device_connected": true, "hardware_layer": "tarvic-core-hardware"})",
                    R"({"device_connected": false, "hardware_layer": "Tarvic-Core"})",
                    R"({"device_connected": false, "hardware_layer": ""})",
                    R"({"device_connected": false, "hardware_layer": null})",
                    R"({"device_connected": false, "hardware_layer": 1})", R"({"device_connected": false})"));

// The first instance() chose Disconnect from the test configuration. Replacing the configuration
// afterwards changes neither the instance, its platform nor its type, and no line is logged.
TEST(HardwareInterface, ChoosesOnceFromTheProcessConfigurationAndThenOnlyHandsItOut) {
  HardwareInterface& first = HardwareInterface::instance();  // the test configuration: device-free
  EXPECT_EQ(first.type(), HardwareType::Disconnect);
  EXPECT_EQ(first.platform().platform_name(), "HardwareDisconnect");

  gl_config_replace(TarvicConfig::from_document(Json{{"device_connected", true}, {"cpu", "RK3399"}}));
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&HardwareInterface::instance(), &first);
    EXPECT_EQ(&hardware(), &first.platform());
    EXPECT_EQ(HardwareInterface::instance().type(), HardwareType::Disconnect);
  }
  EXPECT_TRUE(log.lines().empty());
  // Restores an empty configuration for the tests that follow.
  gl_config_replace(TarvicConfig::from_document(Json::object()));
}

}  // namespace
}  // namespace zq_hardware_interface_test
}  // namespace tarvic_core
