#pragma once
// The control-process side of the HiPNUC USB IMU drivers that read through a loopback socket
// (the scheduled driver and its socket variant): the device table, the start and stop of each
// device's reader (a receive thread here, a reader child that owns the serial port), the
// access check and the getters. One implementation; each form gives its own constants.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/hipnuc/hipnuc_predefine.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_datagram.hpp"

namespace tarvic_core::imu_reader {
class ReceiveThread;
}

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

struct HipnucCommArgs {
  std::string_view usb_imu{};
  bool enable = true;
  double frequency = 100;
  bool check_frequency = false;
};

class HipnucDriver {
 public:
  explicit HipnucDriver(HipnucDriverForm form);
  ~HipnucDriver();
  HipnucDriver(const HipnucDriver&) = delete;
  HipnucDriver& operator=(const HipnucDriver&) = delete;

  FunctionResult init(std::string_view usb_imu);
  FunctionResult comm(const HipnucCommArgs& args);
  FunctionResult authorize(std::string_view usb_imu);
  FunctionResult upload(std::string_view usb_imu);
  std::array<double, 4> get_quat(std::string_view usb_imu) const;
  std::array<double, 3> get_angle(std::string_view usb_imu) const;
  std::array<double, 3> get_angular_velocity(std::string_view usb_imu) const;
  std::array<double, 3> get_acceleration(std::string_view usb_imu) const;

  // Stops every reader (thread and child) and frees their sockets.
  void stop_all();

  // For tests and the self-test program.
  std::size_t size() const;
  std::optional<FlagState> kill_flag(std::string_view usb_imu) const;
  std::optional<imu_reader::ImuRecord> record(std::string_view usb_imu) const;
  bool reader_running(std::string_view usb_imu) const;
  std::optional<pid_t> reader_child(std::string_view usb_imu) const;
  std::uint16_t port(std::string_view usb_imu) const;
  // The pause after starting each half of a reader (0.5 s).
  void set_start_pause(std::chrono::milliseconds pause);
  const HipnucDriverForm& form() const { return form_; }

 private:
  struct Device {
    imu_reader::ImuRecord values;
    std::optional<FlagState> kill_flag;
  };
  struct Reader {
    std::unique_ptr<imu_reader::ReceiveThread> thread;
    pid_t child = -1;
  };
  void stop_reader(const std::string& usb_imu);
  std::string table_text() const;

  HipnucDriverForm form_;
  mutable std::mutex table_mutex_;
  std::map<std::string, Device, std::less<>> table_;
  mutable std::mutex readers_mutex_;
  std::map<std::string, Reader, std::less<>> readers_;
  std::chrono::milliseconds start_pause_{500};
};

// The access check of every HiPNUC form: the device must be a listed serial port whose path
// contains "USB", readable and writable by the running user.
FunctionResult hipnuc_authorize(std::string_view usb_imu);

// The self-tests' periodic step: the readings of a device turned into the axes of the
// robot's other IMUs, and gravity projected into the IMU frame by both orientations.
struct HipnucDataUpdate {
  std::array<double, 3> compatible_euler_angle{};
  std::array<double, 3> compatible_angular_velocity{};
  std::array<double, 4> quat_from_euler{};
  std::array<double, 4> quat_from_trick{};
  std::array<float, 3> projected_gravity_from_trick{};
  std::array<float, 3> projected_gravity_from_euler{};
};
HipnucDataUpdate hipnuc_data_update(const std::array<double, 4>& raw_quat, const std::array<double, 3>& raw_euler,
                                    const std::array<double, 3>& raw_angular_velocity);
// The self-test program of a loopback form: lists the USB ports, starts "/dev/ttyUSB0" at
// `frequency` and runs the step every 0.01 s until the program is stopped.
int hipnuc_self_test(HipnucDriver& driver, double frequency, bool check_frequency);

// The reader child of the loopback forms: arguments (device path, port, period text, host,
// send descriptor). Returns the process's exit status.
int hipnuc_reader_child_main(const HipnucDriverForm& form, const std::vector<std::string>& arguments);

}  // namespace tarvic_core::hipnuc
