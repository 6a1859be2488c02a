#pragma once
// Helpers of the hardware tests: every platform operation callable by name, and a
// capture of the log lines that an action writes.
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tarvic_core/hardware/zq_hardware_base.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::hardware_test {

// What an answer comes to, whatever its type.
struct Outcome {
  FunctionResult result;
  bool has_values;
  bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "{" << enum_name(outcome.result) << ", " << (outcome.has_values ? "values" : "bare") << "}";
}

template <class R>
Outcome outcome_of(const R& answer) {
  if constexpr (std::is_same_v<R, FunctionResult>) {
    return {answer, false};
  } else if constexpr (requires { answer.has_values; }) {
    return {answer.result, answer.has_values};
  } else {
    return {answer.result, true};  // USB IMU readers always carry their readings
  }
}

struct NamedOperation {
  std::string_view family;
  std::string_view name;
  std::function<Outcome(HardwareBase&)> call;  // called with value-initialised arguments
};

// Every device operation of a platform, family by family, in list order.
inline const std::vector<NamedOperation>& all_operations() {
  static const std::vector<NamedOperation> operations = [] {
    std::vector<NamedOperation> list;
#define TARVIC_ADD(family, accessor, R, name, A) \
  list.push_back({family, #name, [](HardwareBase& hw) { return outcome_of(hw.accessor().name(A{})); }});
#define TARVIC_ADD_ZQ_MVK(R, name, A) TARVIC_ADD("zq_mvk", zq_mvk, R, name, A)
#define TARVIC_ADD_ZQ_MVJ(R, name, A) TARVIC_ADD("zq_mvj", zq_mvj, R, name, A)
#define TARVIC_ADD_ETHERNET(R, name, A) TARVIC_ADD("ethernet_sensor", ethernet_sensor, R, name, A)
#define TARVIC_ADD_IOBOARD(R, name, A) TARVIC_ADD("ioboard", ioboard, R, name, A)
#define TARVIC_ADD_YB_ZELK(R, name, A) TARVIC_ADD("yb_zelk", yb_zelk, R, name, A)
#define TARVIC_ADD_USB_GENERIC(R, name, A) TARVIC_ADD("usb_imu_generic", usb_imu, R, name, A)
#define TARVIC_ADD_USB_VENDOR(R, name, A) TARVIC_ADD("usb_imu_vendor", usb_imu, R, name, A)
#define TARVIC_ADD_USB_CHECK(R, name, A) TARVIC_ADD("usb_imu_check", usb_imu, R, name, A)
    TARVIC_HARDWARE_ZQ_MVK_OPERATIONS(TARVIC_ADD_ZQ_MVK)
    TARVIC_HARDWARE_ZQ_MVJ_OPERATIONS(TARVIC_ADD_ZQ_MVJ)
    TARVIC_HARDWARE_ETHERNET_SENSOR_OPERATIONS(TARVIC_ADD_ETHERNET)
    TARVIC_HARDWARE_IOBOARD_OPERATIONS(TARVIC_ADD_IOBOARD)
    TARVIC_HARDWARE_YB_ZELK_OPERATIONS(TARVIC_ADD_YB_ZELK)
    TARVIC_HARDWARE_USB_IMU_GENERIC_OPERATIONS(TARVIC_ADD_USB_GENERIC)
    TARVIC_HARDWARE_USB_IMU_VENDOR_OPERATIONS(TARVIC_ADD_USB_VENDOR)
    TARVIC_HARDWARE_USB_IMU_CHECK_OPERATIONS(TARVIC_ADD_USB_CHECK)
#undef TARVIC_ADD_USB_CHECK
#undef TARVIC_ADD_USB_VENDOR
#undef TARVIC_ADD_USB_GENERIC
#undef TARVIC_ADD_YB_ZELK
#undef TARVIC_ADD_IOBOARD
#undef TARVIC_ADD_ETHERNET
#undef TARVIC_ADD_ZQ_MVJ
#undef TARVIC_ADD_ZQ_MVK
#undef TARVIC_ADD
    return list;
  }();
  return operations;
}

// Collects the log lines written while it lives as "LEVEL | message", every level shown.
class LogCapture {
 public:
  LogCapture() : previous_level_(Logger::instance().level()) {
    // The logger logs its own level changes: they go to the capture and are dropped.
    Logger::instance().set_console_writer(&LogCapture::write, this);
    Logger::instance().set_level(LoggerLevel::TRACE);
    lines_.clear();
  }
  ~LogCapture() {
    Logger::instance().set_level(previous_level_);
    Logger::instance().set_console_writer(nullptr, nullptr);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  static void write(std::string_view line, void* context) {
    static const std::regex colour("\x1b\\[[0-9;]*m");
    std::string plain = std::regex_replace(std::string(line), colour, "");
    while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r')) plain.pop_back();
    // Drop the time stamp: "<time> | LEVEL | message".
    if (auto bar = plain.find(" | "); bar != std::string::npos) plain.erase(0, bar + 3);
    static_cast<LogCapture*>(context)->lines_.push_back(std::move(plain));
  }

  LoggerLevel previous_level_;
  std::vector<std::string> lines_;
};

}  // namespace tarvic_core::hardware_test
