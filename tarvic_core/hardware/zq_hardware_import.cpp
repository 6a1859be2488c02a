/*
 * Turns the configuration into the drivers the connected platforms use, in two steps.
 * hardware_select_bindings checks hardware_layer, then for each of the seven families looks up the
 * section's version text in a table of accepted versions. A version it does not find falls back to
 * a default module. hardware_bind_drivers looks each resulting name up in the catalog's factory
 * tables and wraps every driver it gets in its family's adapter. A name the catalog lacks leaves
 * that slot empty. hardware_select_drivers runs both steps.
 */
#include "tarvic_core/hardware/zq_hardware_import.hpp"

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/hardware/zq_hardware_device_adapters.hpp"
#include "tarvic_core/hardware/zq_hardware_logger.hpp"
#include "tarvic_core/hardware/zq_hardware_predefine.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk_adapter.hpp"
#include "tarvic_core/hardware/zq_hardware_zq_mvk_adapter.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"

namespace tarvic_core {

namespace {

// Every module name is this prefix plus a rule's module, so "zq.zq_mvk_v2" becomes
// "tarvic_core.hardware.zq.zq_mvk_v2", the form the catalog tables are keyed by.
constexpr std::string_view kRoot = "tarvic_core.hardware.";

struct FamilyRule {
  std::string_view section;
  // (accepted version, module under the root), in the order they are compared
  std::span<const std::pair<std::string_view, std::string_view>> accepted;
  std::string_view fallback;  // empty: nothing is bound
  // The debug line that choose logs each time the family falls back.
  std::string_view message;
};

constexpr std::pair<std::string_view, std::string_view> kZqMvj[] = {{"v1", "zq.zq_mvj_v1"}};
// Versions compare by exact text, so "V2" or "v2 " match no entry and zq_mvk takes the v1
// fallback.
constexpr std::pair<std::string_view, std::string_view> kZqMvk[] = {{"v1", "zq.zq_mvk_v1"},
                                                                    {"v1_9", "zq.zq_mvk_v1_9"},
                                                                    {"v2", "zq.zq_mvk_v2"},
                                                                    {"v2_subscribe", "zq.zq_mvk_v2_subscribe"}};
constexpr std::pair<std::string_view, std::string_view> kIoBoard[] = {{"v1", "zq.zq_ioboard_typea"}};
constexpr std::pair<std::string_view, std::string_view> kSensor[] = {{"v1", "zq.zq_sensor_ethernet"}};
constexpr std::pair<std::string_view, std::string_view> kHipnuc[] = {{"v1", "hipnuc.hipnuc_imu_usb_ischedule"}};
constexpr std::pair<std::string_view, std::string_view> kTaobotics[] = {
    {"v1", "taobotics.taobotics_imu_usb_ischedule"}};
constexpr std::pair<std::string_view, std::string_view> kYbZelk[] = {{"v1", "yb.yb_zelk_v1"}, {"v2", "yb.yb_zelk_v2"}};

// The seven families in the order they are chosen.
const std::array<FamilyRule, 7> kFamilies = {{
    {"zq_mvj", kZqMvj, "zq.zq_mvj_v1", "zq_mvj version is not set, default version will be imported"},
    {"zq_mvk", kZqMvk, "zq.zq_mvk_v1", "zq_mvk version is not set, default version will be imported"},
    {"zq_ioboard_typea", kIoBoard, "zq.zq_ioboard_typea",
     "zq_ioboard_typea version is not set, default version will be imported"},
    {"zq_sensor_ethernet", kSensor, "zq.zq_sensor_ethernet",
     "zq_sensor_ethernet version is not set, default version will be imported"},
    {"hipnuc_imu_usb", kHipnuc, "hipnuc.hipnuc_imu_usb_ischedule",
     "hipnuc_imu_usb version is not set, default version will be imported"},
    {"taobotics_imu_usb", kTaobotics, "taobotics.taobotics_imu_usb_ischedule",
     "taobotics_imu_usb version is not set, default version will be imported"},
    {"yb_zelk", kYbZelk, "", "yb_zelk version is not set, it will be not be imported"},
}};

// The family's module, or nothing (only yb_zelk) after the family's debug line.
std::optional<std::string> choose(const Json& parameters, const FamilyRule& rule) {
  // A section that is absent or not a mapping reads as an empty one; a missing or
  // non-text version matches nothing.
  const Json* section = json_find(parameters, rule.section);
  const Json* version = (section != nullptr && section->is_object()) ? json_find(*section, "version") : nullptr;
  if (version != nullptr && version->is_string()) {
    const std::string& text = version->get_ref<const std::string&>();
    for (const auto& [accepted, module] : rule.accepted) {
      // The first exact match wins, so a zq_mvk version of "v1_9" gives
      // "tarvic_core.hardware.zq.zq_mvk_v1_9".
      if (text == accepted) return std::string(kRoot) + std::string(module);
    }
  }
  // An absent section, a missing or non-string version and an unaccepted one all reach this line
  // and log the same message.
  hardware_logger().print_debug(std::string(rule.message));
  // Only the yb_zelk rule has an empty fallback, so only its choice can come back empty.
  if (rule.fallback.empty()) return std::nullopt;
  return std::string(kRoot) + std::string(rule.fallback);
}

template <class Driver>
std::shared_ptr<Driver> make(const HardwareDriverTable<Driver>& table, std::string_view module) {
  const auto it = table.find(module);
  // A module missing from the table and an empty std::function both give null. A factory that
  // itself returns null looks the same to the callers.
  if (it == table.end() || !it->second) return nullptr;
  return it->second();
}

}  // namespace

HardwareDriverBindings hardware_select_bindings(const Json& parameters) {
  // The drivers of this system are the only ones: the configuration names no code to load.
  const Json* layer = json_find(parameters, "hardware_layer");
  // An absent key, a non-string value or any other text logs the error and calls process_exit with
  // FAIL's value before any family is chosen.
  if (layer == nullptr || !layer->is_string() || layer->get_ref<const std::string&>() != "tarvic-core") {
    hardware_logger().print_error("config file hardware_layer is not supported, program stopped.");
    process_exit(enum_value(FunctionResult::FAIL));
  }
  HardwareDriverBindings bindings;
  // The first six rules all have a non-empty fallback, so choose returns a value for each and the
  // dereference holds. Families are chosen, and their debug lines logged, in kFamilies order.
  bindings.zq_mvj = *choose(parameters, kFamilies[0]);
  bindings.zq_mvk = *choose(parameters, kFamilies[1]);
  bindings.zq_ioboard_typea = *choose(parameters, kFamilies[2]);
  bindings.zq_sensor_ethernet = *choose(parameters, kFamilies[3]);
  bindings.hipnuc_imu_usb = *choose(parameters, kFamilies[4]);
  bindings.taobotics_imu_usb = *choose(parameters, kFamilies[5]);
  // yb_zelk keeps the optional, so a generation that is not named stays empty instead of becoming
  // a module name.
  bindings.yb_zelk = choose(parameters, kFamilies[6]);
  return bindings;
}

HardwareDrivers hardware_bind_drivers(const HardwareDriverBindings& bindings, const HardwareDriverCatalog& catalog) {
  HardwareDrivers drivers;
  if (auto driver = make(catalog.zq_mvj, bindings.zq_mvj)) {
    drivers.zq_mvj = std::make_unique<ZqMvjAdapter>(std::move(driver));
  }
  if (auto front = make(catalog.zq_mvk, bindings.zq_mvk)) {
    drivers.zq_mvk = std::make_unique<ZqMvkAdapter>(std::move(front));
  }
  if (auto driver = make(catalog.zq_ioboard_typea, bindings.zq_ioboard_typea)) {
    drivers.ioboard = std::make_unique<IoBoardAdapter>(std::move(driver));
  }
  if (auto driver = make(catalog.zq_sensor_ethernet, bindings.zq_sensor_ethernet)) {
    drivers.ethernet_sensor = std::make_unique<EthernetSensorAdapter>(std::move(driver));
  }
  auto hipnuc = make(catalog.hipnuc_imu_usb, bindings.hipnuc_imu_usb);
  auto taobotics = make(catalog.taobotics_imu_usb, bindings.taobotics_imu_usb);
  // Both readers share one adapter, which is built when either module resolves. The one that did
  // not resolve is passed as null.
  if (hipnuc || taobotics) {
    drivers.usb_imu = std::make_unique<UsbImuAdapter>(std::move(hipnuc), std::move(taobotics));
  }
  // The older-line operations answer FAIL (logged once each) without a generation.
  std::shared_ptr<const YbZelkDriver> yb;
  // yb stays null when no generation was chosen or the catalog lacks it.
  if (bindings.yb_zelk) yb = make(catalog.yb_zelk, *bindings.yb_zelk);
  // Unlike the other families, a YbZelkAdapter is installed every time. It gets the module name,
  // or "yb_zelk (none selected)" when no generation is named.
  drivers.yb_zelk = std::make_unique<YbZelkAdapter>(std::move(yb), bindings.yb_zelk.value_or("yb_zelk (none selected)"));
  return drivers;
}

HardwareDrivers hardware_select_drivers(const Json& parameters, const HardwareDriverCatalog& catalog) {
  return hardware_bind_drivers(hardware_select_bindings(parameters), catalog);
}

HardwareDrivers hardware_select_drivers(const Json& parameters) {
  return hardware_select_drivers(parameters, hardware_driver_catalog());
}

}  // namespace tarvic_core
