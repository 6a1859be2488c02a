/*
 * Adapts each family driver to the platform operation interfaces. Every call goes through
 * hardware_guarded with the operation's name, an answer to fall back on and a lambda doing the
 * driver call. Small translators then turn the driver's reading into the answer type. Drivers are
 * held by shared_ptr, so an adapter and anything else holding the driver share it. The USB IMU
 * adapter falls back to the x64 platform's own operation whenever that vendor's reader pointer is
 * null.
 */
#include "tarvic_core/hardware/zq_hardware_device_adapters.hpp"

#include <utility>

#include "tarvic_core/hardware/zq_hardware_adapter_support.hpp"

namespace tarvic_core {

namespace {

constexpr FunctionResult kSuccess = FunctionResult::SUCCESS;
constexpr FunctionResult kFail = FunctionResult::FAIL;

ZqMvjMeasuredAnswer measured_answer(const ZqMvjReading& reading) {
  // A reading that timed out answers FAIL with timeout 1, leaving angle and radian at their
  // defaults. Otherwise both values are copied and timeout is 0.
  if (reading.timeout) return {.result = kFail, .has_values = true, .timeout = 1};
  return {.result = kSuccess, .has_values = true, .angle = reading.angle, .radian = reading.radian, .timeout = 0};
}

ZqMvjValueAnswer value_answer(const std::optional<double>& value, bool timeout) {
  // Either a timeout or an empty optional gives FAIL with nothing else set. For example, value
  // 12.5 with no timeout answers SUCCESS with value 12.5.
  if (timeout || !value) return {.result = kFail};
  return {.result = kSuccess, .has_values = true, .value = value};
}

// A status or LED answer: the values, or FAIL / TIMEOUT as the driver said, else FAIL.
template <class Answer>
Answer board_answer(Answer answer) {
  // Values present force SUCCESS, whatever result the driver reported alongside them.
  if (answer.has_values) {
    answer.result = kSuccess;
    return answer;
  }
  // A fresh Answer drops any partial fields. TIMEOUT is kept, and everything else without values,
  // including SUCCESS, becomes FAIL.
  return Answer{.result = answer.result == FunctionResult::TIMEOUT ? FunctionResult::TIMEOUT : kFail};
}

EthernetSensorAnswer sensor_answer(EthernetSensorAnswer answer) {
  // A reading with values is returned as the driver gave it, result included.
  if (answer.has_values) return answer;
  // SUCCESS without values is turned into four zeros, so callers always get a reading on success.
  if (answer.result == kSuccess) return {.result = kSuccess, .has_values = true, .values = {0, 0, 0, 0}};
  return {.result = kFail};
}

// The readers return plain arrays, so these always answer SUCCESS. Only the guard's fallback can
// produce FAIL.
UsbImuQuatAnswer quat_answer(const std::array<double, 4>& values) { return {.result = kSuccess, .values = values}; }
UsbImuVectorAnswer vector_answer(const std::array<double, 3>& values) { return {.result = kSuccess, .values = values}; }

void log_init(std::string_view prefix, std::string_view address) {
  // The prefix carries its own trailing space, so the address follows it directly.
  hardware_logger().print_info(fmt::format("{}{}...", prefix, address));
}

}  // namespace

// --- smart encoder --------------------------------------------------------------------------------

ZqMvjAdapter::ZqMvjAdapter(std::shared_ptr<ZqMvjDriver> driver) : driver_(std::move(driver)) {}

FunctionResult ZqMvjAdapter::zq_mvj_init(const HardwareIpArgs& args) {
  // Logging happens before the guarded call, so the line appears even when the driver's init
  // fails.
  log_init("ZQ MVJ init: ", args.ip);
  return hardware_guarded("zq_mvj_init", kFail, [&] { return driver_->init(args.ip); });
}

FunctionResult ZqMvjAdapter::zq_mvj_comm(const HardwareCommArgs& args) {
  return hardware_guarded("zq_mvj_comm", kFail, [&] { return driver_->comm(args.ip, args.enable); });
}

FunctionResult ZqMvjAdapter::zq_mvj_check(const HardwareIpArgs& args) {
  return hardware_guarded("zq_mvj_check", kFail, [&] { return driver_->check(args.ip); });
}

ZqMvjMeasuredAnswer ZqMvjAdapter::zq_mvj_get_measured(const HardwareIpArgs& args) {
  // The fallback is whatever measured_answer makes of a default-constructed reading.
  return hardware_guarded("zq_mvj_get_measured", measured_answer({}),
                          [&] { return measured_answer(driver_->get_measured(args.ip)); });
}

ZqMvjValueAnswer ZqMvjAdapter::zq_mvj_get_angle(const HardwareIpArgs& args) {
  return hardware_guarded("zq_mvj_get_angle", ZqMvjValueAnswer{.result = kFail}, [&] {
    // Each angle or radian read costs one full get_measured call. Reading both therefore queries
    // the device twice.
    const ZqMvjReading reading = driver_->get_measured(args.ip);
    return value_answer(reading.angle, reading.timeout);
  });
}

ZqMvjValueAnswer ZqMvjAdapter::zq_mvj_get_radian(const HardwareIpArgs& args) {
  return hardware_guarded("zq_mvj_get_radian", ZqMvjValueAnswer{.result = kFail}, [&] {
    const ZqMvjReading reading = driver_->get_measured(args.ip);
    return value_answer(reading.radian, reading.timeout);
  });
}

// --- IO board --------------------------------------------------------------------------------------

IoBoardAdapter::IoBoardAdapter(std::shared_ptr<IoBoardTypeADriver> driver)
    : IoBoardConnected("(no platform)"), driver_(std::move(driver)) {}

// The fallback answers FAIL with no values, the same shape board_answer gives a failed driver
// call.
IoBoardInfoAnswer IoBoardAdapter::ethernet_ioboard_zq_ioboard_typea_get_info(const HardwareIpArgs& args) {
  return hardware_guarded("ethernet_ioboard_zq_ioboard_typea_get_info", IoBoardInfoAnswer{.result = kFail},
                          [&] { return board_answer(driver_->getInfo(args.ip)); });
}

IoBoardLedAnswer IoBoardAdapter::ethernet_ioboard_zq_ioboard_typea_set_led(const HardwareIpArgs& args) {
  // The driver's own LED defaults: 17 lit LEDs, "RGB", 5, 5, 5.
  return hardware_guarded("ethernet_ioboard_zq_ioboard_typea_set_led", IoBoardLedAnswer{.result = kFail},
                          [&] { return board_answer(driver_->setLEDStrip(args.ip, {})); });
}

// --- Ethernet sensor boards ----------------------------------------------------------------------

EthernetSensorAdapter::EthernetSensorAdapter(std::shared_ptr<SensorEthernetDriver> driver)
    : EthernetSensorConnected("(no platform)"), driver_(std::move(driver)) {}

// sensor_answer applies here, so a bare SUCCESS from the driver reaches the caller as four zeros.
EthernetSensorAnswer EthernetSensorAdapter::ethernet_wsu_get_key_state(const HardwareIpArgs& args) {
  return hardware_guarded("ethernet_wsu_get_key_state", EthernetSensorAnswer{.result = kFail},
                          [&] { return sensor_answer(driver_->ethernet_wsu_get_key_state(args.ip)); });
}

EthernetSensorAnswer EthernetSensorAdapter::ethernet_asu_get_adc_value(const HardwareIpArgs& args) {
  return hardware_guarded("ethernet_asu_get_adc_value", EthernetSensorAnswer{.result = kFail},
                          [&] { return sensor_answer(driver_->ethernet_asu_get_adc_value(args.ip)); });
}

// --- USB IMU readers ---------------------------------------------------------------------------------

UsbImuAdapter::UsbImuAdapter(std::shared_ptr<HipnucImuDriver> hipnuc, std::shared_ptr<TaoboticsImuDriver> taobotics)
    : UsbImuX64("HardwareX64"), hipnuc_(std::move(hipnuc)), taobotics_(std::move(taobotics)) {}

// The operations of one vendor's reader, written once for both: without the reader each
// stays the x64 platform's own; init logs "USB_IMU init: <path>..." first.
#define USB_IMU_READER_OPERATIONS(vendor, reader)                                                               \
  FunctionResult UsbImuAdapter::usb_imu_##vendor##_init(const HardwareUsbArgs& args) {                          \
    if (!reader) return UsbImuX64::usb_imu_##vendor##_init(args);                                               \
    log_init("USB_IMU init: ", args.usb);                                                                       \
    return hardware_guarded("usb_imu_" #vendor "_init", kFail, [&] { return reader->init(args.usb); });         \
  }                                                                                                             \
  FunctionResult UsbImuAdapter::usb_imu_##vendor##_comm(const UsbImuCommArgs& args) {                           \
    if (!reader) return UsbImuX64::usb_imu_##vendor##_comm(args);                                               \
    return hardware_guarded("usb_imu_" #vendor "_comm", kFail, [&] {                                            \
      return reader->comm(args.usb, {.enable = args.enable, .frequency = args.frequency});                      \
    });                                                                                                         \
  }                                                                                                             \
  FunctionResult UsbImuAdapter::usb_imu_##vendor##_upload(const HardwareUsbArgs& args) {                        \
    if (!reader) return UsbImuX64::usb_imu_##vendor##_upload(args);                                             \
    return hardware_guarded("usb_imu_" #vendor "_upload", kFail, [&] { return reader->upload(args.usb); });     \
  }                                                                                                             \
  USB_IMU_READER_VECTOR(vendor, reader, get_angle)                                                              \
  USB_IMU_READER_VECTOR(vendor, reader, get_acceleration)                                                       \
  USB_IMU_READER_VECTOR(vendor, reader, get_angular_velocity)

// Although defined after USB_IMU_READER_OPERATIONS, this macro is in place where that one is
// expanded below. Macros are resolved only at expansion.
#define USB_IMU_READER_VECTOR(vendor, reader, get)                                                              \
  UsbImuVectorAnswer UsbImuAdapter::usb_imu_##vendor##_##get(const HardwareUsbArgs& args) {                     \
    if (!reader) return UsbImuX64::usb_imu_##vendor##_##get(args);                                              \
    return hardware_guarded("usb_imu_" #vendor "_" #get, UsbImuVectorAnswer{.result = kFail},                   \
                            [&] { return vector_answer(reader->get(args.usb)); });                              \
  }

// Each expansion defines six operations for one vendor, each checking its reader pointer first.
USB_IMU_READER_OPERATIONS(hipnuc, hipnuc_)
USB_IMU_READER_OPERATIONS(taobotics, taobotics_)

// Only the HiPNUC reader keeps the orientation quaternion.
UsbImuQuatAnswer UsbImuAdapter::usb_imu_hipnuc_get_quat(const HardwareUsbArgs& args) {
  // Without the HiPNUC reader, the answer is the x64 platform's own quaternion operation.
  if (!hipnuc_) return UsbImuX64::usb_imu_hipnuc_get_quat(args);
  return hardware_guarded("usb_imu_hipnuc_get_quat", UsbImuQuatAnswer{.result = kFail},
                          [&] { return quat_answer(hipnuc_->get_quat(args.usb)); });
}

#undef USB_IMU_READER_VECTOR
#undef USB_IMU_READER_OPERATIONS

}  // namespace tarvic_core
