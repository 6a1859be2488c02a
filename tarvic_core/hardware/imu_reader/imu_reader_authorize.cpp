/*
 * Lists the serial ports whose path contains "USB" and renders that list as text. It also checks
 * that a given device is one of them and that the running user may open it. Every failure is
 * logged before FAIL is returned.
 */
#include "tarvic_core/hardware/imu_reader/imu_reader_authorize.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::imu_reader {

// The match is a plain substring test anywhere in the device path, and ports keep their listing
// order.
std::vector<std::string> usb_serial_ports() {
  std::vector<std::string> ports;
  for (const auto& port : serial_list_ports()) {
    if (port.device.find("USB") != std::string::npos) ports.push_back(port.device);
  }
  return ports;
}

std::string usb_serial_ports_text(const std::vector<std::string>& ports) {
  std::string listed = "[";
  for (std::size_t i = 0; i < ports.size(); ++i) listed += (i ? ", " : "") + py_repr(ports[i]);
  return listed + "]";
}

// The listing is checked first, so an absent device reports "not found" rather than an access
// reason. The match is exact string equality, so another spelling of the same path is not found.
FunctionResult imu_reader_authorize(std::string_view usb_imu) {
  const std::vector<std::string> usb_ports = usb_serial_ports();
  Logger& logger = Logger::instance();
  if (std::find(usb_ports.begin(), usb_ports.end(), usb_imu) == usb_ports.end()) {
    logger.print_error(fmt::format("USB not found: {}", usb_imu));
    logger.print_error("Please check the connection of the USB device!");
    return FunctionResult::FAIL;
  }
  // serial_access_denied yields a reason only when access is refused. An empty result lets the
  // check pass.
  if (const auto denied = serial_access_denied(std::string(usb_imu))) {
    logger.print_error(fmt::format("USB authority setup failed: {}", *denied));
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core::imu_reader
