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

hipnuc::HipnucDriver& driver() {
  static hipnuc::HipnucDriver instance(form());
  return instance;
}

FunctionResult init(std::string_view usb_imu) { return driver().init(usb_imu); }
FunctionResult comm(const CommArgs& args) { return driver().comm(args); }
FunctionResult authorize(std::string_view usb_imu) { return driver().authorize(usb_imu); }
FunctionResult upload(std::string_view usb_imu) { return driver().upload(usb_imu); }
std::array<double, 4> get_quat(std::string_view usb_imu) { return driver().get_quat(usb_imu); }
std::array<double, 3> get_angle(std::string_view usb_imu) { return driver().get_angle(usb_imu); }
std::array<double, 3> get_angular_velocity(std::string_view usb_imu) { return driver().get_angular_velocity(usb_imu); }
std::array<double, 3> get_acceleration(std::string_view usb_imu) { return driver().get_acceleration(usb_imu); }

DataUpdate schedule_data_update(std::string_view usb_imu) {
  return hipnuc::hipnuc_data_update(get_quat(usb_imu), get_angle(usb_imu), get_angular_velocity(usb_imu));
}

int self_test_main() { return imu_reader::loopback_self_test(driver(), 500, true); }

}  // namespace tarvic_core::hipnuc_imu_usb_ischedule
