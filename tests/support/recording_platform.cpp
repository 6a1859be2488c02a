/*
 * Implements the recording test platform: each family operation and each board hook turns its
 * arguments into a JSON object, appends a Call under the platform's mutex, and returns a scripted
 * answer if one is queued or set as always, otherwise a fallback. The six family drivers built in
 * the constructor hold a reference to the owning platform and a fallback object of their own,
 * while the board hooks fall back to SUCCESS. Scripts are checked against a table of result types
 * built from the same operation lists the families expand, so a script for an unknown name or a
 * wrong type fails the test where it is written. ScopedHardwarePlatform swaps the process-wide
 * hardware selection in for its lifetime and puts the previous one back.
 */
#include "recording_platform.hpp"

#include <utility>

#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"

namespace tarvic_core {

// --- arguments as JSON ----------------------------------------------------------------

namespace {

// These overloads turn each argument field type into JSON; a string_view is copied into a
// std::string so the recorded value outlives the caller's buffer.
Json value_json(std::string_view value) { return std::string(value); }
Json value_json(bool value) { return value; }
Json value_json(int value) { return value; }
Json value_json(double value) { return value; }
Json value_json(long long value) { return value; }
// An empty optional records as JSON null and a full one as its number, so nullopt gives null and
// 2.5 gives 2.5.
Json value_json(const std::optional<double>& value) { return value ? Json(*value) : Json(); }

// A span of any element type with an overload above becomes a JSON array built element by element,
// so a span holding 3 and 4 records as [3, 4] and an empty span records as [].
template <class T>
Json value_json(std::span<const T> values) {
  Json list = Json::array();
  for (const T& value : values) list.push_back(value_json(value));
  return list;
}
// Strings have their own overload that pushes each element directly as a JSON string.
Json value_json(std::span<const std::string> values) {
  Json list = Json::array();
  for (const std::string& value : values) list.push_back(value);
  return list;
}

}  // namespace

// TARVIC_ARG(ip) expands to the pair {"ip", value_json(args.ip)}, so each overload below builds an
// object keyed by the field names as written in the struct.
#define TARVIC_ARG(name) {#name, value_json(args.name)}

// Only the fields listed in an overload are recorded, so a field left out here cannot be asserted
// on through Call::arguments.
Json hardware_arguments_json(const HardwareIpArgs& args) { return Json{TARVIC_ARG(ip)}; }
Json hardware_arguments_json(const HardwareIpsArgs& args) { return Json{TARVIC_ARG(ips)}; }
Json hardware_arguments_json(const HardwareUsbArgs& args) { return Json{TARVIC_ARG(usb)}; }
Json hardware_arguments_json(const HardwareCommArgs& args) { return Json{TARVIC_ARG(ip), TARVIC_ARG(enable)}; }
Json hardware_arguments_json(const HardwareSubscribeArgs& args) { return Json{TARVIC_ARG(ip), TARVIC_ARG(enable)}; }
Json hardware_arguments_json(const UsbImuCommArgs& args) {
  return Json{TARVIC_ARG(usb), TARVIC_ARG(enable), TARVIC_ARG(frequency)};
}
Json hardware_arguments_json(const GpioWriteLedArgs& args) { return Json{TARVIC_ARG(led), TARVIC_ARG(status)}; }
// The configuration call records all twelve fields, ip included, each under its own key.
Json hardware_arguments_json(const ZqMvkSetConfigArgs& args) {
  return Json{TARVIC_ARG(ip),
              TARVIC_ARG(actuator_type),
              TARVIC_ARG(actuator_comm_hardware_type),
              TARVIC_ARG(actuator_direction),
              TARVIC_ARG(actuator_reduction_ratio),
              TARVIC_ARG(motor_type),
              TARVIC_ARG(motor_hardware_type),
              TARVIC_ARG(motor_vbus),
              TARVIC_ARG(motor_direction),
              TARVIC_ARG(motor_max_speed),
              TARVIC_ARG(motor_max_acceleration),
              TARVIC_ARG(motor_max_current)};
}
Json hardware_arguments_json(const ActuatorPidGainArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(position_control_kp), TARVIC_ARG(velocity_control_kp),
              TARVIC_ARG(velocity_control_ki)};
}
Json hardware_arguments_json(const ActuatorPdGainArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(pd_control_kp), TARVIC_ARG(pd_control_kd)};
}
Json hardware_arguments_json(const ActuatorControlParamArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(motor_max_speed), TARVIC_ARG(motor_max_acceleration),
              TARVIC_ARG(motor_max_current)};
}
Json hardware_arguments_json(const ActuatorControlModeArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(control_mode)};
}
Json hardware_arguments_json(const ActuatorPositionControlArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(command_position), TARVIC_ARG(velocity_ff), TARVIC_ARG(current_ff)};
}
Json hardware_arguments_json(const ActuatorVelocityControlArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(command_velocity), TARVIC_ARG(current_ff)};
}
Json hardware_arguments_json(const ActuatorTorqueControlArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(command_torque)};
}
Json hardware_arguments_json(const ActuatorCurrentControlArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(command_current)};
}
Json hardware_arguments_json(const ActuatorPdControlArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(command_position)};
}
// Group overloads record the ips list beside the list of per-device values, both as arrays.
Json hardware_arguments_json(const ActuatorControlModeGroupArgs& args) {
  return Json{TARVIC_ARG(ips), TARVIC_ARG(control_modes)};
}
Json hardware_arguments_json(const ActuatorPositionControlGroupArgs& args) {
  return Json{TARVIC_ARG(ips), TARVIC_ARG(command_positions)};
}
Json hardware_arguments_json(const ActuatorVelocityControlGroupArgs& args) {
  return Json{TARVIC_ARG(ips), TARVIC_ARG(command_velocities)};
}
Json hardware_arguments_json(const ActuatorVelocityControlFastGroupArgs& args) {
  // The key is taken from the field name, so tests must look it up as command_velocitys, spelled
  // as the field is.
  return Json{TARVIC_ARG(ips), TARVIC_ARG(command_velocitys)};
}
Json hardware_arguments_json(const ActuatorTorqueControlGroupArgs& args) {
  return Json{TARVIC_ARG(ips), TARVIC_ARG(command_torques)};
}
Json hardware_arguments_json(const ActuatorCurrentControlGroupArgs& args) {
  return Json{TARVIC_ARG(ips), TARVIC_ARG(command_currents)};
}

Json hardware_arguments_json(const HardwareCommGroupArgs& args) { return Json{TARVIC_ARG(ips), TARVIC_ARG(enables)}; }
Json hardware_arguments_json(const YbZelkMotorConfigArgs& args) { return Json{TARVIC_ARG(ip), TARVIC_ARG(current_value)}; }
Json hardware_arguments_json(const YbZelkServoZeroArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(motor_linear_count)};
}
Json hardware_arguments_json(const YbZelkTrapezoidalArgs& args) {
  return Json{TARVIC_ARG(ip), TARVIC_ARG(command_position), TARVIC_ARG(reply_enable)};
}

#undef TARVIC_ARG

// --- recording families -----------------------------------------------------------------

namespace {

// Records the call on `owner_` and falls back on `fallback_`'s answer.
#define TARVIC_RECORDING_OPERATION(R, name, A)                                        \
  R name(const A& args) override {                                                    \
    return owner_.record<R>(#name, hardware_arguments_json(args),                      \
                            [&] { return fallback_.name(args); });                     \
  }

// The unscripted answers of the operations that the device-free platform lacks.
class YbZelkBareSuccess : public YbZelkOperations {
 public:
  // Gives every YbZelk operation the body named by the bare-success macro; this class is the
  // fallback of RecordingYbZelk below.
  TARVIC_HARDWARE_YB_ZELK_OPERATIONS(TARVIC_HARDWARE_BARE_SUCCESS_OPERATION)
};

// Inherits the UsbImuPlaceholders constructor and adds bare-success bodies for the USB IMU check
// operations, serving as the USB IMU fallback.
class UsbImuDeviceFreeWithChecks : public UsbImuPlaceholders {
 public:
  using UsbImuPlaceholders::UsbImuPlaceholders;
  TARVIC_HARDWARE_USB_IMU_CHECK_OPERATIONS(TARVIC_HARDWARE_BARE_SUCCESS_OPERATION)
};

// Declares a recording driver: each operation in LIST records through owner_ and, with no script,
// asks fallback_, a default-constructed Fallback owned by this driver, so fallback state is kept
// per driver.
#define TARVIC_RECORDING_FAMILY(Class, Interface, Fallback, LIST)                 \
  class Class : public Interface {                                                \
   public:                                                                        \
    explicit Class(RecordingPlatform& owner) : owner_(owner) {}                   \
    LIST(TARVIC_RECORDING_OPERATION)                                              \
                                                                                  \
   private:                                                                       \
    RecordingPlatform& owner_;                                                    \
    Fallback fallback_;                                                           \
  };

// Five families come from the macro; the USB IMU driver is written out below because its fallback
// needs a constructor argument.
TARVIC_RECORDING_FAMILY(RecordingZqMvk, ZqMvkOperations, ZqMvkDeviceFree, TARVIC_HARDWARE_ZQ_MVK_OPERATIONS)
TARVIC_RECORDING_FAMILY(RecordingZqMvj, ZqMvjOperations, ZqMvjDeviceFree, TARVIC_HARDWARE_ZQ_MVJ_OPERATIONS)
TARVIC_RECORDING_FAMILY(RecordingEthernetSensor, EthernetSensorOperations, EthernetSensorDeviceFree,
                        TARVIC_HARDWARE_ETHERNET_SENSOR_OPERATIONS)
TARVIC_RECORDING_FAMILY(RecordingIoBoard, IoBoardOperations, IoBoardDeviceFree, TARVIC_HARDWARE_IOBOARD_OPERATIONS)
TARVIC_RECORDING_FAMILY(RecordingYbZelk, YbZelkOperations, YbZelkBareSuccess, TARVIC_HARDWARE_YB_ZELK_OPERATIONS)

class RecordingUsbImu : public UsbImuOperations {
 public:
  // The fallback is given the platform name, which the default-constructing macro cannot pass.
  explicit RecordingUsbImu(RecordingPlatform& owner) : owner_(owner), fallback_("RecordingPlatform") {}
  TARVIC_HARDWARE_USB_IMU_OPERATIONS(TARVIC_RECORDING_OPERATION)

 private:
  RecordingPlatform& owner_;
  UsbImuDeviceFreeWithChecks fallback_;
};

#undef TARVIC_RECORDING_FAMILY
#undef TARVIC_RECORDING_OPERATION

// Builds the drivers passed to the HardwareBase constructor while owner is still being
// constructed; the drivers only store the reference at this point, so it is used only after owner
// is complete.
HardwareDrivers recording_families(RecordingPlatform& owner) {
  HardwareDrivers families;
  families.zq_mvk = std::make_unique<RecordingZqMvk>(owner);
  families.zq_mvj = std::make_unique<RecordingZqMvj>(owner);
  families.ethernet_sensor = std::make_unique<RecordingEthernetSensor>(owner);
  families.ioboard = std::make_unique<RecordingIoBoard>(owner);
  families.yb_zelk = std::make_unique<RecordingYbZelk>(owner);
  families.usb_imu = std::make_unique<RecordingUsbImu>(owner);
  return families;
}

// The result type of every operation, to catch a mistyped script where it is written.
const std::map<std::string_view, std::type_index>& answer_types() {
// Each listed operation becomes an entry from its name text to the typeid of its result type, so
// an operation named x with result FunctionResult maps "x" to typeid(FunctionResult).
#define TARVIC_ANSWER_TYPE(R, name, A) {#name, std::type_index(typeid(R))},
  // Built once on first use and only read after; the board hooks are listed by hand because they
  // are members of RecordingPlatform, not of an operation list.
  static const std::map<std::string_view, std::type_index> types{
      TARVIC_HARDWARE_ZQ_MVK_OPERATIONS(TARVIC_ANSWER_TYPE)
      TARVIC_HARDWARE_ZQ_MVJ_OPERATIONS(TARVIC_ANSWER_TYPE)
      TARVIC_HARDWARE_ETHERNET_SENSOR_OPERATIONS(TARVIC_ANSWER_TYPE)
      TARVIC_HARDWARE_IOBOARD_OPERATIONS(TARVIC_ANSWER_TYPE)
      TARVIC_HARDWARE_YB_ZELK_OPERATIONS(TARVIC_ANSWER_TYPE)
      TARVIC_HARDWARE_USB_IMU_OPERATIONS(TARVIC_ANSWER_TYPE)
      {"clock_init", typeid(FunctionResult)},
      {"adc_init", typeid(FunctionResult)},
      {"gpio_init", typeid(FunctionResult)},
      {"gpio_write_led", typeid(FunctionResult)},
      {"flash_init", typeid(FunctionResult)},
      {"can_init", typeid(FunctionResult)},
      {"ethernet_init", typeid(FunctionResult)},
      {"spi_init", typeid(FunctionResult)},
      {"uart_init", typeid(FunctionResult)},
  };
#undef TARVIC_ANSWER_TYPE
  return types;
}

}  // namespace

// --- RecordingPlatform ------------------------------------------------------------------

RecordingPlatform::RecordingPlatform() : HardwareBase(recording_families(*this)) {}

RecordingPlatform::~RecordingPlatform() = default;

// The board hooks share this path: they are recorded like family operations, with SUCCESS as the
// unscripted answer.
FunctionResult RecordingPlatform::record_hook(std::string_view operation, Json arguments) {
  return record<FunctionResult>(operation, std::move(arguments), [] { return FunctionResult::SUCCESS; });
}

// Hooks without arguments record an empty object, so every Call's arguments are an object.
FunctionResult RecordingPlatform::clock_init() { return record_hook("clock_init", Json::object()); }
FunctionResult RecordingPlatform::adc_init() { return record_hook("adc_init", Json::object()); }
FunctionResult RecordingPlatform::gpio_init() { return record_hook("gpio_init", Json::object()); }
FunctionResult RecordingPlatform::gpio_write_led(const GpioWriteLedArgs& args) {
  return record_hook("gpio_write_led", hardware_arguments_json(args));
}
FunctionResult RecordingPlatform::flash_init() { return record_hook("flash_init", Json::object()); }
FunctionResult RecordingPlatform::can_init() { return record_hook("can_init", Json::object()); }
FunctionResult RecordingPlatform::ethernet_init() { return record_hook("ethernet_init", Json::object()); }
FunctionResult RecordingPlatform::spi_init() { return record_hook("spi_init", Json::object()); }
FunctionResult RecordingPlatform::uart_init() { return record_hook("uart_init", Json::object()); }

// An unknown name or a mismatched type adds a non-fatal gtest failure and returns false, so
// answer_next and answer_always drop that script and the test continues.
bool RecordingPlatform::check_answer_type(std::string_view operation, std::type_index type) {
  const auto& types = answer_types();
  auto found = types.find(operation);
  if (found == types.end()) {
    ADD_FAILURE() << "no platform operation is named " << operation;
    return false;
  }
  if (found->second != type) {
    ADD_FAILURE() << "scripted answer of " << operation << " has the wrong type";
    return false;
  }
  return true;
}

// One lock covers both logging the call and taking its answer, so concurrent callers each get a
// distinct queued answer and the log order matches the order the answers were handed out. Queued
// answers are used first, one per call; once that queue is empty, the always answer is copied out
// and kept; with neither, it returns nullopt and the caller uses its fallback. For example, two
// answer_next calls followed by answer_always give the first, then the second, then the always
// answer for every later call.
std::optional<std::any> RecordingPlatform::record_and_take_answer(std::string_view operation, Json arguments) {
  std::lock_guard lock(mutex_);
  calls_.push_back({std::string(operation), std::move(arguments)});
  // A queue that has been used up stays in the map but is passed over by the empty() check.
  if (auto queued = next_answers_.find(operation); queued != next_answers_.end() && !queued->second.empty()) {
    std::any answer = std::move(queued->second.front());
    queued->second.pop_front();
    return answer;
  }
  // Returned by copy, so the same always answer serves every later call.
  if (auto always = always_answers_.find(operation); always != always_answers_.end()) return always->second;
  return std::nullopt;
}

// Returns a copy taken under the lock, so the caller can iterate over it while other threads keep
// recording.
std::vector<RecordingPlatform::Call> RecordingPlatform::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordingPlatform::Call> RecordingPlatform::calls_of(std::string_view operation) const {
  std::lock_guard lock(mutex_);
  std::vector<Call> matching;
  for (const Call& call : calls_) {
    if (call.operation == operation) matching.push_back(call);
  }
  return matching;
}

// Reserves room for one name per recorded call.
std::vector<std::string> RecordingPlatform::operations() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const Call& call : calls_) names.push_back(call.operation);
  return names;
}

// Counts by filtering a copied list; calls_of takes the lock itself, so count must not be called
// while mutex_ is held.
std::size_t RecordingPlatform::count(std::string_view operation) const { return calls_of(operation).size(); }

// Clears only the call log; queued and always answers stay in force.
void RecordingPlatform::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// --- ScopedHardwarePlatform -------------------------------------------------------------

ScopedHardwarePlatform::ScopedHardwarePlatform(std::shared_ptr<HardwareBase> platform, HardwareType type)
    : previous_(HardwareInterface::instance().install({type, std::move(platform)})) {}

// Reinstalls the selection that install returned in the constructor, so nested guards restore the
// original platform only if they are destroyed in reverse order.
ScopedHardwarePlatform::~ScopedHardwarePlatform() { HardwareInterface::instance().install(std::move(previous_)); }

}  // namespace tarvic_core
