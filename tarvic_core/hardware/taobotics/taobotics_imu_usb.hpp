#pragma once
// The shared-table form of the Taobotics USB IMU reader, for robot applications that call it
// directly (the platform binds the loopback form, taobotics_imu_usb_ischedule).
//
// Each enabled device has a reader child that owns its serial port, parses the frames the IMU
// streams by itself and stores the device's record (readings and parser state) in a table in
// shared memory; `upload` copies the four readings of one stored record into this process's
// own table, which the getters read. The table becomes shared at the first `enable` and stays
// the same table for every later device.
//
// Each device's record and its stop flag live under keys of their own, and readers store only
// the record, so a stop that `disable` stores is never overwritten. `enable` clears the flag
// before it starts the reader, so a reader started after a `disable` never sees the old stop.
//
// A path that `init` never registered is a caller error: logged, FAIL (zeros from the
// getters), nothing changed.
#include <array>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/taobotics/taobotics_predefine.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_protocol.hpp"

namespace tarvic_core {
class SharedStore;
}

namespace tarvic_core::taobotics_imu_usb {

using taobotics::FlagState;
using taobotics::FunctionResult;

inline constexpr int BAUDRATE = 921600;
inline constexpr double TIMEOUT_S = 0.5;
inline constexpr double READ_PERIOD_S = 0.01;

// Fresh shared and local records (zeros, parser at rest, no stop flag). Touches no device.
FunctionResult init(std::string_view usb_imu);
// Checks the device node (a FAIL ends the program with status 255), makes the table shared
// if it is not yet, stores CLEAR in the stop flag and starts the device's reader child (a
// reader already running for the device is stopped first).
FunctionResult enable(std::string_view usb_imu);
// Stores SET in the stop flag and stops the device's reader child. The values it stored last
// stay in the shared table.
FunctionResult disable(std::string_view usb_imu);
// Copies the four readings of the device's shared record (one read) into the local record.
FunctionResult upload(std::string_view usb_imu);
// The readings as of the last `upload`.
std::array<double, 3> get_angle(std::string_view usb_imu);
std::array<double, 3> get_angular_velocity(std::string_view usb_imu);
std::array<double, 3> get_acceleration(std::string_view usb_imu);
std::array<double, 3> get_magnetometer(std::string_view usb_imu);
// The parser's position (`key`) in the device's shared record; 0 when there is none.
int get_key(std::string_view usb_imu);
FunctionResult authorize(std::string_view usb_imu);

// The reader child's body: opens the port, and every 0.01 s parses the bytes waiting and
// stores the device's record in `parent_process_od_value`, until the stop flag is SET, the
// port fails, the process is asked to end or its parent is gone. FAIL when the port cannot be
// opened or the device has no record.
FunctionResult process_usb_imu_taobotics_comm(std::string_view usb_imu, SharedStore& parent_process_od_value);
// The same loop on the caller's thread, on this process's table (shared or not), until `stop`
// is requested or the process is asked to end; it stores the record back as the child does.
FunctionResult thread_usb_imu_taobotics_comm(std::string_view usb_imu, std::stop_token stop);

// The module state, for tests and the self-test.
bool shared_table_is_shared();
std::optional<taobotics::TaoboticsRecord> shared_record(std::string_view usb_imu);
std::optional<FlagState> process_kill_flag(std::string_view usb_imu);
std::optional<int> reader_child(std::string_view usb_imu);
// The shared table in its printed form: every path with its record and stop flag.
std::string shared_table_text();
// Stops every reader child.
void stop_all();
// Starts afresh: stops the readers, forgets both tables and the shared memory.
void reset_for_tests();

// The reader child: arguments (device path, shared table name).
int reader_child_main(const std::vector<std::string>& arguments);
inline constexpr std::string_view READER_ROLE = "taobotics_imu_usb";

// The module's stand-alone test: starts /dev/ttyUSB0 and prints the shared table once a
// second until the program is stopped.
int self_test_main();

}  // namespace tarvic_core::taobotics_imu_usb
