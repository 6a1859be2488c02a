/*
 * Wraps the smart encoder, IO board type A and Ethernet sensor-board modules behind their family
 * driver interfaces. Each call goes straight to the module, and only the answer is reshaped:
 * loosely typed JSON values are coerced into fixed numeric or boolean fields, with a per-field
 * fallback where a value has the wrong kind. The drivers keep no state. Each factory at the end
 * hands out a fresh instance.
 */
#include "tarvic_core/hardware/zq_hardware_zq_device_bindings.hpp"

#include "tarvic_core/hardware/zq/zq_ioboard_typea.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_v1.hpp"
#include "tarvic_core/hardware/zq/zq_sensor_ethernet.hpp"
#include "tarvic_core/hardware/zq_hardware_logger.hpp"

namespace tarvic_core {

namespace {

// An absent value, or a JSON value of any non-numeric kind such as a string or null, gives no
// value, so the reading's angle or radian stays empty instead of turning into zero.
std::optional<double> number_of(const std::optional<Json>& value) {
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// A board value of a kind the typed answer cannot carry keeps the answer's default.
double number_or(const Json& value, double fallback) {
  // Booleans also count as numbers here, true as 1.0 and false as 0.0, so a flag read where a
  // number is expected still gives a value.
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  return fallback;
}
// The reverse of number_or: any nonzero number is true, so 2.0 or -1.0 give true and 0.0 gives
// false, while strings, nulls and objects keep the fallback.
bool flag_or(const Json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  return fallback;
}
// The double is truncated toward zero by the cast, so 3.9 becomes 3, -1.5 becomes -1 and true
// becomes 1.
int integer_or(const Json& value, int fallback) {
  return static_cast<int>(number_or(value, static_cast<double>(fallback)));
}

// Every call is passed to the zq_mvj module unchanged except get_measured, whose JSON angle and
// radian become optional doubles while the timeout flag is kept as read.
class ZqMvjV1Driver final : public ZqMvjDriver {
 public:
  FunctionResult init(std::string_view server_ip) override { return zq_mvj::init(server_ip); }
  FunctionResult comm(std::string_view server_ip, bool enable) override { return zq_mvj::comm(server_ip, enable); }
  FunctionResult check(std::string_view server_ip) override { return zq_mvj::check(server_ip); }
  ZqMvjReading get_measured(std::string_view server_ip) override {
    const zq_mvj::MeasuredAngle measured = zq_mvj::get_measured(server_ip);
    return {.angle = number_of(measured.angle), .radian = number_of(measured.radian), .timeout = measured.timeout};
  }
};

class IoBoardTypeAModuleDriver final : public IoBoardTypeADriver {
 public:
  IoBoardInfoAnswer getInfo(std::string_view server_ip) override {
    const zq_ioboard_typea::InfoResult read = zq_ioboard_typea::getInfo(server_ip);
    // With no info block, only the module's result is passed on and every other field keeps its
    // default, has_values included.
    if (!read.info) return {.result = read.result};
    const zq_ioboard_typea::IoBoardInfo& info = *read.info;
    // The address is copied directly, while every other field starts at the answer's default and
    // is overwritten only when the board value has a usable kind, so one odd field does not fail
    // the whole reading.
    IoBoardInfoAnswer answer{.result = FunctionResult::SUCCESS, .has_values = true, .address = info.address};
    answer.system_state = flag_or(info.system_state, answer.system_state);
    answer.emergency_state = flag_or(info.emergency_state, answer.emergency_state);
    answer.voltage_value = number_or(info.voltage_value, answer.voltage_value);
    answer.voltage_value_percent = number_or(info.voltage_value_precent, answer.voltage_value_percent);
    answer.robot_charging_level = integer_or(info.robot_charging_level, answer.robot_charging_level);
    answer.robot_charging_state = integer_or(info.robot_charging_state, answer.robot_charging_state);
    return answer;
  }
  IoBoardLedAnswer setLEDStrip(std::string_view server_ip, const IoBoardLedStripArgs& args) override {
    const zq_ioboard_typea::LedResult led = zq_ioboard_typea::setLEDStrip(
        server_ip, {.on_number = args.on_number,
                    .color_type = std::string(args.color_type),
                    .param_1 = args.param_1,
                    .param_2 = args.param_2,
                    .param_3 = args.param_3});
    // A failed LED write passes its own result on without values; on success, a missing or
    // non-numeric strip state reads as 0.
    if (led.result != FunctionResult::SUCCESS) return {.result = led.result};
    return {.result = FunctionResult::SUCCESS,
            .has_values = true,
            .address = led.address,
            .led_strip_state = led.led_strip_state ? integer_or(*led.led_strip_state, 0) : 0};
  }
};

// A key state list or an ADC value as numbers; other kinds cannot be carried.
EthernetSensorAnswer sensor_answer(std::string_view ip, const zq_sensor_ethernet::SensorValue& read) {
  // Any non-success result, a timeout included, collapses to FAIL here, and so does a success that
  // carries no value.
  if (read.result != FunctionResult::SUCCESS || !read.value) return {.result = FunctionResult::FAIL};
  const Json& value = *read.value;
  EthernetSensorAnswer answer{.result = FunctionResult::SUCCESS, .has_values = true};
  // Every item must be numeric or boolean, and a single bad item fails the whole list, so the
  // caller never gets a partial list; [1, true, 0] gives {1.0, 1.0, 0.0}, and an empty array gives
  // SUCCESS with no values.
  if (value.is_array()) {
    for (const Json& item : value) {
      if (!item.is_number() && !item.is_boolean()) {
        hardware_logger().print_warning(std::string(ip) + " sensor board value is not a list of numbers: " + py_repr(value));
        return {.result = FunctionResult::FAIL};
      }
      answer.values.push_back(number_or(item, 0.0));
    }
  } else if (value.is_number() || value.is_boolean()) {
    answer.values.push_back(number_or(value, 0.0));
  } else {
    hardware_logger().print_warning(std::string(ip) + " sensor board value is not a number: " + py_repr(value));
    return {.result = FunctionResult::FAIL};
  }
  return answer;
}

class SensorEthernetModuleDriver final : public SensorEthernetDriver {
 public:
  EthernetSensorAnswer ethernet_wsu_get_key_state(std::string_view ip) override {
    return sensor_answer(ip, zq_sensor_ethernet::ethernet_wsu_get_key_state(ip));
  }
  EthernetSensorAnswer ethernet_asu_get_adc_value(std::string_view ip) override {
    return sensor_answer(ip, zq_sensor_ethernet::ethernet_asu_get_adc_value(ip));
  }
};

}  // namespace

// Each call builds a new driver object; callers may share it, since the drivers hold no fields of
// their own.
std::shared_ptr<ZqMvjDriver> zq_mvj_v1_driver() { return std::make_shared<ZqMvjV1Driver>(); }
std::shared_ptr<IoBoardTypeADriver> zq_ioboard_typea_driver() { return std::make_shared<IoBoardTypeAModuleDriver>(); }
std::shared_ptr<SensorEthernetDriver> zq_sensor_ethernet_driver() {
  return std::make_shared<SensorEthernetModuleDriver>();
}

}  // namespace tarvic_core
