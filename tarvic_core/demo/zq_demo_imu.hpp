#pragma once
// The HFI-A9 IMU demo: its frame decoder, the measurement text and the console program.
//
// Frames are AA 55 L <L bytes> CRC-lo CRC-hi, CRC-16/MODBUS over the length byte and the L
// bytes. L 44 is a motion frame (ten little-endian floats), L 20 an angle frame (four). One
// motion frame and one angle frame make one measurement text. The axes differ from the
// Taobotics sensor driver's, so this decoder is the demo's own.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "tarvic_core/tools/zq_tools_crc.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core::demo {

// True when the CRC of `list_data` equals `check_data` (low byte, then high byte).
bool checkSum(std::span<const std::uint8_t> list_data, std::span<const std::uint8_t> check_data);
// Reverses `raw_data` in place and reads it as big-endian floats: the last float of the
// little-endian payload comes first.
std::vector<float> hex_to_ieee(std::vector<std::uint8_t>& raw_data);

struct ImuReadings {
  std::array<float, 3> angularVelocity{0, 0, 0};
  std::array<float, 3> acceleration{0, 0, 0};
  std::array<float, 3> magnetometer{0, 0, 0};
  std::array<float, 3> angle_degree{0, 0, 0};
};

// The twelve-value text; the acceleration is shown as its direction scaled to 9.8, reversed
// (0.00 for each axis when the vector has no length).
std::string measurement_text(const ImuReadings& readings);

class ImuFrameDecoder {
 public:
  using Sink = std::function<void(const std::string&)>;
  using MeasurementSink = std::function<void(const ImuReadings&)>;
  // `message` receives the decoder's console lines, `measurement` the readings at each
  // completed pair (the caller writes the measurement text of them).
  ImuFrameDecoder(Sink message, MeasurementSink measurement);

  void handleSerialData(std::uint8_t raw_data);

  // Decoder state, open for tests.
  std::array<std::uint8_t, 260> buff{};
  std::size_t key = 0;
  std::array<bool, 2> pub_flag{true, true};
  ImuReadings readings;

 private:
  void dispatch();
  Sink message_;
  MeasurementSink measurement_;
};

// The IMU programs' console lines.
inline constexpr const char* kImuLostLine = "imu 失去连接，接触不良，或断线";
std::string green(const std::string& text);
std::string red(const std::string& text);

// Prints the default-port hint and the serial devices whose path contains "USB".
void find_ttyUSB(std::ostream& out);

// Opens the IMU port (921600 baud, 0.5 s read time-out) and prints the green success line, or
// the error's text and the red failure line.
std::optional<SerialPort> open_imu_port(std::ostream& out, const std::string& path);

// One pass of the read loop: the bytes that were waiting, or nothing after waiting at most
// `idle` for some to come. `query_failed` tells a failed query of waiting bytes from a failed read.
struct ImuPoll {
  std::string bytes;
  std::string error;
  bool query_failed = false;
  bool ok() const { return error.empty(); }
};
ImuPoll imu_poll_once(SerialPort& port, std::chrono::milliseconds idle);

struct ImuConsoleWorld {
  std::ostream& out;
  std::string port = "/dev/ttyUSB1";
  std::chrono::milliseconds idle_wait{100};
};

// The console program: runs until the port cannot be opened or is lost (status 1 then).
int run_hfi_a9(ImuConsoleWorld& world);

}  // namespace tarvic_core::demo
