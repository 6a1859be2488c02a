#pragma once
// The Taobotics USB IMU driver that the platform binds: per device a reader child owns the
// serial port, parses the frames the IMU streams by itself, and sends the newest readings over
// loopback UDP to a receive thread here; the getters read the newest record. The IMU carries
// no quaternion: get_quat answers zeros.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/hardware/imu_reader/imu_reader_driver.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_predefine.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_protocol.hpp"

namespace tarvic_core::taobotics_imu_usb_ischedule {

using CommArgs = imu_reader::LoopbackCommArgs;  // frequency: any positive rate, default 100

const imu_reader::LoopbackDriverForm& form();
imu_reader::LoopbackImuDriver& driver();

// init, comm (passes per second: any positive rate; enable false stops the device's reader; a
// refused device answers FAIL), authorize, upload and the getters (get_quat: zeros).
TARVIC_LOOPBACK_READER_OPERATIONS()

// The datagram of a reader's record: every reading rounded to 3 decimals; lists that no frame
// has filled yet, and the quaternion, as whole zeros. Nullopt when a reading is not finite.
std::optional<std::string> record_datagram(const taobotics::TaoboticsRecord& record);

// The reader child: arguments (device path, port, period text, host, send descriptor).
int reader_child_main(const std::vector<std::string>& arguments);

// The module's stand-alone check: starts "/dev/ttyUSB0" at 100 passes per second and prints
// the device table every second until the program is stopped.
int self_test_main();

}  // namespace tarvic_core::taobotics_imu_usb_ischedule
