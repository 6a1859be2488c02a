#include "tarvic_core/hardware/imu_reader/imu_reader_authorize.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::imu_reader {

FunctionResult imu_reader_authorize(std::string_view usb_imu) {
  std::vector<std::string> usb_ports;
  for (const auto& port : serial_list_ports()) {
    if (port.device.find("USB") != std::string::npos) usb_ports.push_back(port.device);
  }
  Logger& logger = Logger::instance();
  if (std::find(usb_ports.begin(), usb_ports.end(), usb_imu) == usb_ports.end()) {
    logger.print_error(fmt::format("USB not found: {}", usb_imu));
    logger.print_error("Please check the connection of the USB device!");
    return FunctionResult::FAIL;
  }
  if (const auto denied = serial_access_denied(std::string(usb_imu))) {
    logger.print_error(fmt::format("USB authority setup failed: {}", *denied));
    return FunctionResult::FAIL;
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core::imu_reader
