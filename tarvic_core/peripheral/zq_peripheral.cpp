/*
 * Builds the joystick and keyboard front ends that the configuration's "peripheral" section
 * switches on. One template builds both devices; it is driven by a row holding that device's
 * configuration keys and log prefixes. A missing or non-object section is read as an empty one, so
 * both devices come out null. The process-wide pair is built once from gl_config() on first use,
 * and the two accessors hand out non-owning pointers into it.
 */
#include "tarvic_core/peripheral/zq_peripheral.hpp"

#include <fmt/format.h>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

namespace {

// The usual text form of a configured value: text unchanged, others as printed.
std::string config_value_text(const Json& value) {
  // Booleans and null get their word forms, and other values get their JSON text, so true gives
  // "True" and the number 3 gives "3".
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_null()) return "None";
  return value.dump();
}

// The two configuration keys and two log prefixes for one device, which let the single template
// below serve both the joystick and the keyboard.
struct FrontEndRow {
  std::string_view switch_key;
  std::string_view type_key;
  std::string_view success_text;
  std::string_view error_text;
};

constexpr FrontEndRow kJoystickRow{"use_joystick", "joystick_type", "Peripheral joystick connected: ",
                                   "Peripheral joystick type error: "};
constexpr FrontEndRow kKeyboardRow{"use_keyboard", "keyboard_type", "Peripheral keyboard connected: ",
                                   "Peripheral keyboard type error: "};

// One device: off unless the switch reads true; an absent type takes the fallback; a type
// that names no member (case counts) is logged and builds nothing.
template <class FrontEnd, class Type>
std::unique_ptr<FrontEnd> build_front_end(const Json& section, const FrontEndRow& row, Type fallback,
                                          const InputReaderFactory& reader_factory) {
  const Json* use = json_find(section, row.switch_key);
  // A missing switch, or one that json_truthy rejects, leaves the device off without any log line.
  if (use == nullptr || !json_truthy(*use)) return nullptr;

  const Json* configured = json_find(section, row.type_key);
  // The fallback applies only when the type key is absent; a present key must be a string that
  // maps to a member.
  std::optional<Type> peripheral_type = fallback;
  if (configured != nullptr) {
    // A type given as a non-string, such as 2, yields an empty optional and so takes the error
    // path.
    peripheral_type =
        configured->is_string() ? enum_from_name<Type>(configured->get<std::string>()) : std::optional<Type>{};
  }
  if (!peripheral_type) {
    // configured cannot be null here, because an absent key keeps the fallback and the optional
    // stays filled.
    Logger::instance().print_error(fmt::format("{}{}", row.error_text, config_value_text(*configured)));
    return nullptr;
  }
  auto front_end = std::make_unique<FrontEnd>(*peripheral_type, reader_factory);
  Logger::instance().print_success(fmt::format("{}{}", row.success_text, front_end->text()));
  return front_end;
}

}  // namespace

PeripheralInstances build_peripheral_instances(const Json& parameters, const InputReaderFactory& reader_factory) {
  // This is static so that the section reference taken below stays valid after the call returns.
  static const Json kEmpty = Json::object();
  const Json* found = json_find(parameters, "peripheral");
  const Json& section = (found != nullptr && found->is_object()) ? *found : kEmpty;
  PeripheralInstances instances;
  instances.joystick =
      build_front_end<PeripheralJoystick>(section, kJoystickRow, PeripheralJoystickType::XBOX, reader_factory);
  instances.keyboard =
      build_front_end<PeripheralKeyboard>(section, kKeyboardRow, PeripheralKeyboardType::NORMAL, reader_factory);
  return instances;
}

PeripheralInstances& peripheral_instances() {
  // The function-local static is built once on the first call, so configuration changes made after
  // that are not seen.
  static PeripheralInstances instances = build_peripheral_instances(gl_config().parameters);
  return instances;
}

// Null when the joystick is switched off or its type was rejected; the pair keeps ownership.
PeripheralJoystick* peripheral_joystick() { return peripheral_instances().joystick.get(); }

PeripheralKeyboard* peripheral_keyboard() { return peripheral_instances().keyboard.get(); }

}  // namespace tarvic_core
