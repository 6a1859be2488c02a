#pragma once
// The shared-table form of the HiPNUC USB IMU driver: each started device has a reader child
// that takes the frames the IMU already streams (it writes nothing to the IMU) and stores the
// newest four readings in a table in shared memory; `upload` copies them into this process's
// own table, which the getters read. No other module uses this form.
//
// The shared table keeps each device's readings and its stop flag under keys of their own,
// and the reader stores only its readings, so a stop stored meanwhile is never overwritten.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/hipnuc/hipnuc_predefine.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_datagram.hpp"

namespace tarvic_core::hipnuc_imu_usb {

struct CommArgs {
  std::string_view usb_imu{};
  bool enable = true;
  double frequency = 100;  // any positive rate
};

FunctionResult init(std::string_view usb_imu);
FunctionResult comm(const CommArgs& args);
FunctionResult upload(std::string_view usb_imu);
FunctionResult authorize(std::string_view usb_imu);
std::array<double, 4> get_quat(std::string_view usb_imu);
std::array<double, 3> get_angle(std::string_view usb_imu);
std::array<double, 3> get_angular_velocity(std::string_view usb_imu);
std::array<double, 3> get_acceleration(std::string_view usb_imu);

// The module state, for tests and the self-test.
double usb_imu_read_data_period();
bool shared_table_is_shared();
std::optional<imu_reader::ImuRecord> shared_record(std::string_view usb_imu);
std::optional<FlagState> process_kill_flag(std::string_view usb_imu);
std::optional<int> reader_child(std::string_view usb_imu);
// Stops every reader child.
void stop_all();
// Starts afresh: stops the readers, forgets both tables and the shared memory.
void reset_for_tests();

// The reader child: arguments (device path, shared table name, period text).
int reader_child_main(const std::vector<std::string>& arguments);
inline constexpr std::string_view READER_ROLE = "hipnuc_imu_usb";

// The module's stand-alone console test: starts /dev/ttyUSB0 at 500 readings per second and
// prints its readings and projected gravity once a second.
int self_test_main();

}  // namespace tarvic_core::hipnuc_imu_usb
