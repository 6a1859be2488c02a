/*
 * Holds the fixed settings of one HiPNUC USB IMU driver (accepted frequencies, a 256-byte receive
 * buffer, three-decimal rounding, error frames to stdout) and hands one shared driver built from
 * them to the data-update and loopback self-test entry points.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_socket.hpp"

namespace tarvic_core::hipnuc_imu_usb_socket {

const hipnuc::HipnucDriverForm& form() {
  static const hipnuc::HipnucDriverForm value{
      .name = "hipnuc_imu_usb_socket",
      .frequencies = {1, 2, 10, 50, 100, 200, 500},
      .receive_buffer = 256,
      .create_error = "socket create error: ",
      .always_count = true,
      .one_record_per_pass = true,
      .round_decimals = 3,
      .error_frame_to_stdout = true,
      .end_on_send_error = true,
  };
  return value;
}

hipnuc::HipnucDriver& driver() {
  // Built from form() on the first call; every later call returns the same instance.
  static hipnuc::HipnucDriver instance(form());
  return instance;
}

DataUpdate schedule_data_update(std::string_view usb_imu) { return imu_reader::imu_data_update(driver(), usb_imu); }

int self_test_main() { return imu_reader::loopback_self_test(driver(), 100, false); }

}  // namespace tarvic_core::hipnuc_imu_usb_socket
