/*
 * Defines the scheduled HiPNUC driver: a fixed form with eight accepted frequencies and default
 * reader-child settings, plus one driver built on first use, on which the schedule step and the
 * 500-per-second self-test run.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"

namespace tarvic_core::hipnuc_imu_usb_ischedule {

const hipnuc::HipnucDriverForm& form() {
  static const hipnuc::HipnucDriverForm value{
      .name = "hipnuc_imu_usb_ischedule",
      .frequencies = {1, 2, 10, 50, 100, 200, 500, 1000},
      .receive_buffer = 524288,
      .create_error = " socket create error: ",
      .always_count = false,
      .one_record_per_pass = false,
      .round_decimals = -1,
      .error_frame_to_stdout = false,
      .end_on_send_error = false,
  };
  return value;
}

// Built from form() on the first call; every later caller gets the same driver.
hipnuc::HipnucDriver& driver() {
  static hipnuc::HipnucDriver instance(form());
  return instance;
}

DataUpdate schedule_data_update(std::string_view usb_imu) { return imu_reader::imu_data_update(driver(), usb_imu); }

int self_test_main() { return imu_reader::loopback_self_test(driver(), 500, true); }

}  // namespace tarvic_core::hipnuc_imu_usb_ischedule
