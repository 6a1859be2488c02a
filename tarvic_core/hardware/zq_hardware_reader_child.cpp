/*
 * Decides whether this process was started as an IMU reader child and, if so, runs the reader its
 * role names. A role of the form "imu-reader:<module>" is compared in turn against the reader
 * forms' names and two reader role constants. The first match receives the role arguments, and its
 * return value becomes the result.
 */
#include "tarvic_core/hardware/zq_hardware_reader_child.hpp"

#include <string>
#include <string_view>

#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_socket.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_imu_usb.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/vectornav/vectornav_imu_usb_ischedule.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

std::optional<int> hardware_reader_child_main(int argc, char** argv) {
  constexpr std::string_view prefix = "imu-reader:";
  const ProcessChildInvocation invocation = process_child_invocation(argc, argv);
  // rfind with position 0 matches only at the start, so a role that merely contains the prefix
  // elsewhere also returns nullopt.
  if (!invocation.role || invocation.role->rfind(prefix, 0) != 0) return std::nullopt;
  const std::string module = invocation.role->substr(prefix.size());
  // Both HiPNUC forms share one child entry point and differ only in the form passed to it.
  if (module == hipnuc_imu_usb_ischedule::form().name) {
    return hipnuc::hipnuc_reader_child_main(hipnuc_imu_usb_ischedule::form(), invocation.role_arguments);
  }
  if (module == hipnuc_imu_usb_socket::form().name) {
    return hipnuc::hipnuc_reader_child_main(hipnuc_imu_usb_socket::form(), invocation.role_arguments);
  }
  if (module == taobotics_imu_usb_ischedule::form().name) {
    return taobotics_imu_usb_ischedule::reader_child_main(invocation.role_arguments);
  }
  if (module == vectornav_imu_usb_ischedule::form().name) {
    return vectornav_imu_usb_ischedule::reader_child_main(invocation.role_arguments);
  }
  if (module == hipnuc_imu_usb::READER_ROLE) return hipnuc_imu_usb::reader_child_main(invocation.role_arguments);
  if (module == taobotics_imu_usb::READER_ROLE) return taobotics_imu_usb::reader_child_main(invocation.role_arguments);
  // The unknown module is quoted through py_repr in the error line, and the function returns 2
  // instead of nullopt.
  Logger::instance().print_error("unknown IMU reader " + py_repr(module));
  return 2;
}

}  // namespace tarvic_core
