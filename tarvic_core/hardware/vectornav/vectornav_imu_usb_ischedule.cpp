#include "tarvic_core/hardware/vectornav/vectornav_imu_usb_ischedule.hpp"

#include "tarvic_core/hardware/vectornav/vectornav_reader.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_port.hpp"

namespace tarvic_core::vectornav_imu_usb_ischedule {

const imu_reader::LoopbackDriverForm& form() {
  static const imu_reader::LoopbackDriverForm value{
      .name = "vectornav_imu_usb_ischedule",
      .log_name = vectornav::LOG_NAME,
      .frequencies = {1, 2, 10, 50, 100, 200, 500, 1000},
      .receive_buffer = 524288,
      .create_error = "socket create error: ",
      .always_count = false,
      .log_init = false,
      // comm starts the reader without an access check: a device that cannot be opened is
      // told by the reader ("init error"), and its end by the receive thread. Any serial path
      // serves, /dev/ttyACM0 or /dev/serial/by-id/... as well as /dev/ttyUSB0.
      .check_access = false,
      .exit_on_authorize_fail = false,
  };
  return value;
}

imu_reader::LoopbackImuDriver& driver() {
  static imu_reader::LoopbackImuDriver instance(form());
  return instance;
}

DataUpdate schedule_data_update(std::string_view usb_imu) { return imu_reader::imu_data_update(driver(), usb_imu); }

int self_test_main() { return imu_reader::loopback_self_test(driver(), 500, true); }

int reader_child_main(const std::vector<std::string>& arguments) {
  return imu_reader::run_reader_child(form().name, arguments, [](imu_reader::ReaderChildArguments& parsed) {
    return vectornav::process_usb_imu_vectornav_send(parsed.usb_imu, parsed.port, parsed.period, parsed.host,
                                                     std::move(parsed.socket));
  });
}

}  // namespace tarvic_core::vectornav_imu_usb_ischedule
