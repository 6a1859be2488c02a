/*
 * Implements the loopback form of the Taobotics reader: a static LoopbackImuDriver is configured
 * from `form()`, and its reader child runs `process_usb_imu_taobotics_send`. Each pass parses the
 * serial bytes waiting into one persistent record, renders angle, angular velocity and
 * acceleration as a Python-dict text, and sends that as a UDP datagram to the given host and port.
 * Datagrams that cannot be built or sent are skipped, and each run of them is logged once.
 */
#include "tarvic_core/hardware/taobotics/taobotics_imu_usb_ischedule.hpp"

#include <cmath>
#include <cstring>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_port.hpp"
#include "tarvic_core/hardware/taobotics/taobotics_logger.hpp"
#include "tarvic_core/process/zq_process_child.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"
#include "tarvic_core/tools/zq_tools_scheduler.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::taobotics_imu_usb_ischedule {

namespace {

constexpr const char* kLogName = "USB IMU Taobotics ";
constexpr int kSerialBaud = 921600;
constexpr std::chrono::milliseconds kSerialTimeout{500};
// What the receive thread reads of a datagram.
constexpr std::size_t kDatagramLimit = 256;

void append_list(std::string& text, const std::array<double, 3>& values, bool decoded) {
  text += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    // Undecoded values go out as 0; decoded ones are rounded half-even to three places, so 0.0625
    // becomes 0.062.
    text += decoded ? py_repr(round_half_even(values[i], 3)) : "0";
  }
  text += ']';
}

// The device's record as the reader starts from it, for its start line.
std::string initial_table_text(const std::string& usb_imu) {
  // A fixed text that describes the starting record; it is not read from any device.
  return "{" + py_repr(usb_imu) +
         ": {'quat': [0, 0, 0, 0], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], "
         "'acceleration': [0, 0, 0], 'magnetometer': [0, 0, 0], 'key': 0, 'buff': {}, 'pub_flag': [True, True], "
         "'baudrate': 921600, 'timeout': 0.5, 'kill_flag': 0}}";
}

}  // namespace

const imu_reader::LoopbackDriverForm& form() {
  static const imu_reader::LoopbackDriverForm value{
      .name = "taobotics_imu_usb_ischedule",
      .log_name = kLogName,
      .frequencies = {},
      .receive_buffer = 256,
      .create_error = " socket create error: ",
      .always_count = false,
      .log_init = true,
      .exit_on_authorize_fail = false,
  };
  return value;
}

imu_reader::LoopbackImuDriver& driver() {
  static imu_reader::LoopbackImuDriver instance(form());
  return instance;
}

std::optional<std::string> record_datagram(const taobotics::TaoboticsRecord& record) {
  // Any non-finite value among the nine sent readings blocks the whole datagram, even readings
  // whose group is not yet decoded; the magnetometer is neither checked nor sent.
  for (const auto* values : {&record.angle_degree, &record.angular_velocity, &record.acceleration}) {
    for (const double value : *values) {
      if (!std::isfinite(value)) return std::nullopt;
    }
  }
  std::string text = "{'quat': [0, 0, 0, 0], 'angle_degree': ";
  // `decoded[1]` governs the angle, and `decoded[0]` governs both angular velocity and
  // acceleration.
  append_list(text, record.angle_degree, record.decoded[1]);
  text += ", 'angular_velocity': ";
  append_list(text, record.angular_velocity, record.decoded[0]);
  text += ", 'acceleration': ";
  append_list(text, record.acceleration, record.decoded[0]);
  text += '}';
  return text;
}

namespace {

FunctionResult process_usb_imu_taobotics_send(const std::string& usb_imu, std::uint16_t socket_port,
                                              double data_upload_period, const std::string& host,
                                              net::UdpSocket socket) {
  Logger& logger = taobotics::taobotics_logger();
  const net::Endpoint address{host, socket_port};
  logger.print_info("子进程 usb_imu = " + usb_imu);
  logger.print_info("子进程 od_value = " + initial_table_text(usb_imu));

  auto port = imu_reader::ReaderPort::open(kLogName, usb_imu, {.baud_rate = kSerialBaud, .read_timeout = kSerialTimeout});
  if (!port) return FunctionResult::FAIL;

  // Persists across passes, so a frame split between two reads is still parsed.
  taobotics::TaoboticsRecord record;
  // A run of readings that cannot be sent, or of failed sends, is told once, when it begins.
  bool unsendable_told = false;
  bool send_failing = false;
  imu_reader::run_reader_passes(data_upload_period, [&]() -> bool {
    // A port that cannot count or read its bytes has lost its device: nothing more will come.
    const auto bytes = port->read_waiting();
    if (!bytes) return false;
    if (bytes->empty()) return true;
    const std::string& received = *bytes;
    taobotics::handle_serial_data(
        record, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(received.data()), received.size()),
        std::cout);
    const auto text = record_datagram(record);
    // A datagram longer than 256 bytes, the receive buffer size set in `form()`, is never sent.
    if (!text || text->size() > kDatagramLimit) {
      if (!unsendable_told) {
        logger.print_error(fmt::format("{}{} readings not sent: {}", kLogName, usb_imu,
                                       text ? fmt::format("{} bytes, more than {}", text->size(), kDatagramLimit)
                                            : std::string("a reading is not a finite number")));
        unsendable_told = true;
      }
      return true;
    }
    // Reset after a sendable reading so that a later unsendable run is logged again.
    unsendable_told = false;
    if (!socket.send_to(*text, address)) {
      // Only the first failure in a run of failed sends is logged; a success ends the run.
      if (!send_failing) {
        logger.print_error(fmt::format("{}{} socket sendto error: {}", kLogName, usb_imu, std::strerror(errno)));
      }
      send_failing = true;
    } else {
      send_failing = false;
    }
    return true;
  });

  port->close();
  return FunctionResult::SUCCESS;
}

}  // namespace

int reader_child_main(const std::vector<std::string>& arguments) {
  // Argument parsing and socket setup are left to `run_reader_child`; the socket is moved into the
  // send loop, which then owns it.
  return imu_reader::run_reader_child(form().name, arguments, [](imu_reader::ReaderChildArguments& child) {
    return process_usb_imu_taobotics_send(child.usb_imu, child.port, child.period, child.host,
                                          std::move(child.socket));
  });
}

int self_test_main() {
  const std::vector<std::string> ports = imu_reader::usb_serial_ports();
  taobotics::taobotics_logger().print_info(fmt::format("当前电脑所连接的 {} 串口设备共 {} 个: {}", "USB", ports.size(),
                                                       imu_reader::usb_serial_ports_text(ports)));
  const std::string usb_imu = "/dev/ttyUSB0";
  if (init(usb_imu) == FunctionResult::SUCCESS) comm({.usb_imu = usb_imu});
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();
  // The driver's table is printed once a second until an exit is requested.
  while (!exit_request.requested()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::cout << driver().table_text() << std::endl;
  }
  return 0;
}

}  // namespace tarvic_core::taobotics_imu_usb_ischedule
