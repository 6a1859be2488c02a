#pragma once
// The control-process side of every USB IMU reader that hands its readings over a loopback
// socket (HiPNUC, Taobotics, VectorNav): the device table, the start and stop of each device's
// reader (a receive thread here, a reader child that owns the serial port), the access check
// and the getters. One implementation; each module gives its own constants and its own child.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/imu_reader/imu_reader_authorize.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_datagram.hpp"
#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::imu_reader {

class ReceiveThread;

struct LoopbackDriverForm {
  std::string name;                 // the module's name: also its port family and child role
  std::string log_name;             // "USB IMU Hipnuc ": what the family's lines begin with
  std::vector<double> frequencies;  // accepted readings per second; empty: any positive rate
  int receive_buffer = 524288;      // SO_RCVBUF of the receive socket
  std::string create_error;         // the text between the path and the reason of a socket failure
  bool always_count = false;        // the receive thread logs its rate whatever check_frequency says
  bool log_init = false;            // init logs "USB_IMU init: <path>..."
  bool check_access = true;            // comm checks the device with imu_reader_authorize first
  bool exit_on_authorize_fail = true;  // a refused device ends the program (else comm answers FAIL)
};

struct LoopbackCommArgs {
  std::string_view usb_imu{};
  bool enable = true;
  double frequency = 100;
  bool check_frequency = false;
};

class LoopbackImuDriver {
 public:
  explicit LoopbackImuDriver(LoopbackDriverForm form);
  virtual ~LoopbackImuDriver();
  LoopbackImuDriver(const LoopbackImuDriver&) = delete;
  LoopbackImuDriver& operator=(const LoopbackImuDriver&) = delete;

  FunctionResult init(std::string_view usb_imu);
  FunctionResult comm(const LoopbackCommArgs& args);
  FunctionResult authorize(std::string_view usb_imu);
  FunctionResult upload(std::string_view usb_imu);
  std::array<double, 4> get_quat(std::string_view usb_imu) const;
  std::array<double, 3> get_angle(std::string_view usb_imu) const;
  std::array<double, 3> get_angular_velocity(std::string_view usb_imu) const;
  std::array<double, 3> get_acceleration(std::string_view usb_imu) const;

  // Stops every reader (thread and child) and frees their sockets.
  void stop_all();

  // For tests and the self-test programs.
  std::size_t size() const;
  std::optional<FlagState> kill_flag(std::string_view usb_imu) const;
  std::optional<ImuRecord> record(std::string_view usb_imu) const;
  bool reader_running(std::string_view usb_imu) const;
  std::optional<pid_t> reader_child(std::string_view usb_imu) const;
  std::uint16_t port(std::string_view usb_imu) const;
  // The pause after starting each half of a reader (0.5 s).
  void set_start_pause(std::chrono::milliseconds pause);
  const LoopbackDriverForm& loopback_form() const { return loopback_form_; }
  // The device table as text: {'<path>': {'quat': [...], ..., 'kill_flag': 0}, ...}.
  std::string table_text() const;

 private:
  struct Device {
    ImuRecord values;
    std::optional<FlagState> kill_flag;
  };
  struct Reader {
    std::unique_ptr<ReceiveThread> thread;
    pid_t child = -1;
  };
  void stop_reader(const std::string& usb_imu);

  LoopbackDriverForm loopback_form_;
  mutable std::mutex table_mutex_;
  std::map<std::string, Device, std::less<>> table_;
  mutable std::mutex readers_mutex_;
  std::map<std::string, Reader, std::less<>> readers_;
  std::chrono::milliseconds start_pause_{500};
};


// A frequency as the caller wrote it: 3 and 100.0 print as "3" and "100".
std::string frequency_text(double frequency);

// What a loopback reader child is started with: device path, port, period text, host and the
// inherited descriptor of its send socket.
struct ReaderChildArguments {
  std::string usb_imu;
  std::uint16_t port = 0;
  double period = 0;
  std::string host;
  net::UdpSocket socket;
};
// The arguments, or nullopt after an error line naming `module`.
std::optional<ReaderChildArguments> parse_reader_child_arguments(const std::string& module,
                                                                 const std::vector<std::string>& arguments);

// The self-tests' periodic step: the readings of a device turned into the axes of the robot's
// other IMUs, and gravity projected into the IMU frame by both orientations.
struct ImuDataUpdate {
  std::array<double, 3> compatible_euler_angle{};
  std::array<double, 3> compatible_angular_velocity{};
  std::array<double, 4> quat_from_euler{};
  std::array<double, 4> quat_from_trick{};
  std::array<float, 3> projected_gravity_from_trick{};
  std::array<float, 3> projected_gravity_from_euler{};
};
ImuDataUpdate imu_data_update(const std::array<double, 4>& raw_quat, const std::array<double, 3>& raw_euler,
                              const std::array<double, 3>& raw_angular_velocity);
// The self-test step on one snapshot of the record of `usb_imu` (zeros for a path not in the
// table): a datagram arriving meanwhile is wholly in it or wholly not.
ImuDataUpdate imu_data_update(const LoopbackImuDriver& driver, std::string_view usb_imu);
// The self-test program of a loopback reader: lists the USB ports, starts "/dev/ttyUSB0" at
// `frequency` and runs the step every 0.01 s until the process's exit request, then stops the
// reader (child and receive thread) before it returns. A start that fails ends the program
// with status 255.
int loopback_self_test(LoopbackImuDriver& driver, double frequency, bool check_frequency);

}  // namespace tarvic_core::imu_reader

// The free operations of a loopback reader module, each forwarding to the module's own
// `driver()`: written once for every make. Used in the module's namespace after `driver()`.
#define TARVIC_LOOPBACK_READER_OPERATIONS()                                                                  \
  inline FunctionResult init(std::string_view usb_imu) { return driver().init(usb_imu); }                   \
  inline FunctionResult comm(const ::tarvic_core::imu_reader::LoopbackCommArgs& args) {                     \
    return driver().comm(args);                                                                              \
  }                                                                                                          \
  inline FunctionResult authorize(std::string_view usb_imu) { return driver().authorize(usb_imu); }         \
  inline FunctionResult upload(std::string_view usb_imu) { return driver().upload(usb_imu); }               \
  inline std::array<double, 4> get_quat(std::string_view usb_imu) { return driver().get_quat(usb_imu); }    \
  inline std::array<double, 3> get_angle(std::string_view usb_imu) { return driver().get_angle(usb_imu); }  \
  inline std::array<double, 3> get_angular_velocity(std::string_view usb_imu) {                             \
    return driver().get_angular_velocity(usb_imu);                                                           \
  }                                                                                                          \
  inline std::array<double, 3> get_acceleration(std::string_view usb_imu) {                                 \
    return driver().get_acceleration(usb_imu);                                                               \
  }
