#pragma once
// The HiPNUC USB IMU drivers that read through a loopback socket (the scheduled driver and its
// socket variant): the control side is the shared loopback reader; a form adds how its reader
// child talks to the IMU.
#include <string>
#include <vector>

#include "tarvic_core/hardware/hipnuc/hipnuc_predefine.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_driver.hpp"

namespace tarvic_core::hipnuc {

struct HipnucDriverForm {
  std::string name;                 // the module's name: also its port family and child role
  std::vector<double> frequencies;  // accepted readings per second
  int receive_buffer = 524288;      // SO_RCVBUF of the receive socket
  std::string create_error;         // the text between the path and the reason of a socket failure
  bool always_count = false;        // the receive thread logs its rate whatever check_frequency says
  // How the reader child works.
  bool one_record_per_pass = false;   // send at most one record per pass (else every record)
  int round_decimals = -1;            // round the readings (-1: as decoded)
  bool error_frame_to_stdout = false;  // "IMU: Error frame" on standard output instead of the log
  bool end_on_send_error = false;     // a failed send ends the reader (else the next pass tries)
};

using HipnucCommArgs = imu_reader::LoopbackCommArgs;

class HipnucDriver : public imu_reader::LoopbackImuDriver {
 public:
  explicit HipnucDriver(HipnucDriverForm form);
  const HipnucDriverForm& form() const { return form_; }

 private:
  HipnucDriverForm form_;
};

// The access check of every HiPNUC form.
inline FunctionResult hipnuc_authorize(std::string_view usb_imu) { return imu_reader::imu_reader_authorize(usb_imu); }

using HipnucDataUpdate = imu_reader::ImuDataUpdate;
inline HipnucDataUpdate hipnuc_data_update(const std::array<double, 4>& raw_quat, const std::array<double, 3>& raw_euler,
                                           const std::array<double, 3>& raw_angular_velocity) {
  return imu_reader::imu_data_update(raw_quat, raw_euler, raw_angular_velocity);
}

// The reader child of the loopback forms: arguments (device path, port, period text, host,
// send descriptor). Returns the process's exit status.
int hipnuc_reader_child_main(const HipnucDriverForm& form, const std::vector<std::string>& arguments);

}  // namespace tarvic_core::hipnuc
