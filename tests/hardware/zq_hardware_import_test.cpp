// The driver selection: from the families' sections to the bound modules and debug lines, and
// from the bound modules to the platform's family implementations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware_test_support.hpp"
#include "tarvic_core/hardware/zq_hardware_family_drivers.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk_driver.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvk_front.hpp"

namespace tarvic_core {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace zq_hardware_import_test {
namespace {

using hardware_test::LogCapture;

// The prefix shared by every bound module name.
const std::string kRoot = "tarvic_core.hardware.";
const std::string kMvjLine = "DEBUG | zq_mvj version is not set, default version will be imported";
const std::string kMvkLine = "DEBUG | zq_mvk version is not set, default version will be imported";
const std::string kIoLine = "DEBUG | zq_ioboard_typea version is not set, default version will be imported";
const std::string kSensorLine = "DEBUG | zq_sensor_ethernet version is not set, default version will be imported";
const std::string kHipnucLine = "DEBUG | hipnuc_imu_usb version is not set, default version will be imported";
const std::string kTaoLine = "DEBUG | taobotics_imu_usb version is not set, default version will be imported";
// Unlike the other six families, yb_zelk has no default: its line says it will not be imported.
const std::string kYbLine = "DEBUG | yb_zelk version is not set, it will be not be imported";

// The bindings in family order: mvj, mvk, ioboard, sensor, Hipnuc, Taobotics and yb_zelk;
// yb_zelk's nullopt means nothing is bound.
HardwareDriverBindings defaults() {
  return {kRoot + "zq.zq_mvj_v1",
          kRoot + "zq.zq_mvk_v1",
          kRoot + "zq.zq_ioboard_typea",
          kRoot + "zq.zq_sensor_ethernet",
          kRoot + "hipnuc.hipnuc_imu_usb_ischedule",
          kRoot + "taobotics.taobotics_imu_usb_ischedule",
          std::nullopt};
}

// sections is JSON text; bindings and lines are the expected module names and the DEBUG lines in
// log order.
struct SelectionCase {
  const char* sections;  // merged over {"hardware_layer": "tarvic-core"}
  HardwareDriverBindings bindings;
  std::vector<std::string> lines;
};

// Accepted versions bind their module and drop that family's line. Unaccepted versions, wrong
// types, a wrongly cased key, and empty or non-mapping sections fall back to the default with the
// line.
std::vector<SelectionCase> selection_cases() {
  const std::vector<std::string> all = {kMvjLine, kMvkLine, kIoLine, kSensorLine, kHipnucLine, kTaoLine, kYbLine};
  // Copies the defaults and applies one change, so each case states only the binding it alters.
  auto with = [](auto change) {
    HardwareDriverBindings b = defaults();
    change(b);
    return b;
  };
  // Removes the listed lines while keeping the rest in family order, which the log check depends
  // on.
  auto without = [&](std::vector<std::string> drop) {
    std::vector<std::string> lines = all;
    std::erase_if(lines, [&](const std::string& l) { return std::find(drop.begin(), drop.end(), l) != drop.end(); });
    return lines;
  };
  return {
      // No sections: seven lines in family order, the default modules, no older line.
      {"{}", defaults(), all},
      // Each accepted version binds its module without a line.
      {R"({"zq_mvk": {"version": "v1"}})", defaults(), without({kMvkLine})},
      {R"({"zq_mvk": {"version": "v1_9"}})", with([](auto& b) { b.zq_mvk = kRoot + "zq.zq_mvk_v1_9"; }), without({kMvkLine})},
      {R"({"zq_mvk": {"version": "v2"}})", with([](auto& b) { b.zq_mvk = kRoot + "zq.zq_mvk_v2"; }), without({kMvkLine})},
      {R"({"zq_mvk": {"version": "v2_subscribe"}})", with([](auto& b) { b.zq_mvk = kRoot + "zq.zq_mvk_v2_subscribe"; }),
       without({kMvkLine})},
      {R"({"yb_zelk": {"version": "v1"}})", with([](auto& b) { b.yb_zelk = kRoot + "yb.yb_zelk_v1"; }), without({kYbLine})},
      {R"({"yb_zelk": {"version": "v2"}})", with([](auto& b) { b.yb_zelk = kRoot + "yb.yb_zelk_v2"; }), without({kYbLine})},
      {R"({"zq_mvj": {"version": "v1"}, "zq_ioboard_typea": {"version": "v1"}, "zq_sensor_ethernet": {"version": "v1"},
           "hipnuc_imu_usb": {"version": "v1"}, "taobotics_imu_usb": {"version": "v1"}})",
       defaults(), {kMvkLine, kYbLine}},
      // Unaccepted versions: the line and the default (the older line: none).
      {R"({"zq_mvk": {"version": "V2"}})", defaults(), all},
      {R"({"zq_mvk": {"version": "v3"}})", defaults(), all},
      {R"({"zq_mvk": {"version": 2}})", defaults(), all},
      {R"({"zq_mvk": {"version": null}})", defaults(), all},
      {R"({"yb_zelk": {"version": "v1_9"}})", defaults(), all},
      // Empty and non-mapping sections count as absent.
      {R"({"zq_mvj": {}})", defaults(), all},
      {R"({"zq_mvk": "v2"})", defaults(), all},
      {R"({"zq_mvk": ["v2"]})", defaults(), all},
      {R"({"yb_zelk": null})", defaults(), all},
      {R"({"zq_mvk": {"Version": "v2"}})", defaults(), all},
  };
}

TEST(DriverSelection, BindsEachFamilyFromItsVersionAndLogsTheDefaultLines) {
  for (const SelectionCase& c : selection_cases()) {
    SCOPED_TRACE(c.sections);
    Json parameters = Json{{"hardware_layer", "tarvic-core"}};
    // update replaces top-level keys, so each case's sections sit beside hardware_layer.
    parameters.update(Json::parse(c.sections));
    LogCapture log;
    EXPECT_EQ(hardware_select_bindings(parameters), c.bindings);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

// --- from bound modules to the platform ----------------------------------------------------------

struct FakeMvj : ZqMvjDriver {
  FunctionResult init(std::string_view) override { return FunctionResult::SUCCESS; }
  FunctionResult comm(std::string_view, bool) override { return FunctionResult::SUCCESS; }
  FunctionResult check(std::string_view) override { return FunctionResult::SUCCESS; }
  ZqMvjReading get_measured(std::string_view) override { return {12.5, 0.218, false}; }
};

// Only mvj v1 and mvk v2 are registered. The families without a registered module must keep the
// platform's own answers rather than fail to build.
TEST(DriverSelection, AFamilyWithoutARegisteredModuleKeepsThePlatformsOwnAnswers) {
  HardwareDriverCatalog catalog;
  // The catalog maps a module name to a factory that builds the driver.
  catalog.zq_mvj[kRoot + "zq.zq_mvj_v1"] = [] { return std::make_shared<FakeMvj>(); };
  catalog.zq_mvk[kRoot + "zq.zq_mvk_v2"] = [] {
    auto front = std::make_shared<ZqMvkFront>();
    front->name = "fake v2";
    front->check = [](std::string_view) { return FunctionResult::SUCCESS; };
    return front;
  };
  LogCapture log;
  HardwareX64 platform(hardware_select_drivers(
      Json{{"hardware_layer", "tarvic-core"}, {"zq_mvk", {{"version", "v2"}}}}, catalog));

  // Registered: the adapters over the fakes.
  EXPECT_EQ(platform.zq_mvj().zq_mvj_get_measured({.ip = "127.0.0.1"}).angle, 12.5);
  EXPECT_EQ(platform.zq_mvk().zq_mvk_check({.ip = "127.0.0.1"}), FunctionResult::SUCCESS);
  // Not registered: the platform's own answers (the board placeholders, not offered readers).
  EXPECT_EQ(platform.ethernet_sensor().ethernet_bisu_get_key_state({.ip = ""}), FunctionResult::SUCCESS);
  // The sensor family has no registered module, so the reading is the platform's FAIL.
  EXPECT_EQ(platform.ethernet_sensor().ethernet_wsu_get_key_state({.ip = "127.0.0.1"}).result, FunctionResult::FAIL);
  EXPECT_EQ(platform.usb_imu().usb_imu_hipnuc_check({.usb = "/dev/ttyUSB0"}), FunctionResult::SUCCESS);
  // No older-line generation: FAIL, one line per operation however often it is called.
  log.clear();
  // yb_zelk is unbound. It answers FAIL, and the three calls below log only 2 lines: one for
  // set_servo_on however often it is called, and one for get_pvc.
  EXPECT_EQ(platform.yb_zelk().yb_zelk_set_servo_on({.ip = "127.0.0.1"}), FunctionResult::FAIL);
  EXPECT_EQ(platform.yb_zelk().yb_zelk_set_servo_on({.ip = "127.0.0.1"}), FunctionResult::FAIL);
  EXPECT_EQ(platform.yb_zelk().yb_zelk_get_pvc({.ip = "127.0.0.1"}).timeout, 1);
  EXPECT_EQ(log.lines().size(), 2u);
}

// The real catalog must offer all four mvk generations and both yb_zelk generations under the
// names the selection binds.
TEST(DriverSelection, ThisSystemsCatalogHasEverySmartActuatorAndOlderLineGeneration) {
  const HardwareDriverCatalog& catalog = hardware_driver_catalog();
  for (const char* module : {"tarvic_core.hardware.zq.zq_mvk_v1", "tarvic_core.hardware.zq.zq_mvk_v1_9",
                             "tarvic_core.hardware.zq.zq_mvk_v2", "tarvic_core.hardware.zq.zq_mvk_v2_subscribe"}) {
    SCOPED_TRACE(module);
    ASSERT_TRUE(catalog.zq_mvk.contains(module));
    const auto front = catalog.zq_mvk.at(module)();
    // Each front's name equals its catalog key.
    EXPECT_EQ(front->name, module);
    // The init and get_pvct callbacks must be set on every mvk front.
    EXPECT_TRUE(front->init && front->get_pvct);
  }
  for (const char* module : {"tarvic_core.hardware.yb.yb_zelk_v1", "tarvic_core.hardware.yb.yb_zelk_v2"}) {
    SCOPED_TRACE(module);
    ASSERT_TRUE(catalog.yb_zelk.contains(module));
    EXPECT_EQ(catalog.yb_zelk.at(module)()->name, module);
  }
}

}  // namespace
}  // namespace zq_hardware_import_test
}  // namespace tarvic_core
