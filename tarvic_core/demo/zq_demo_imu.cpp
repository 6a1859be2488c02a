/*
 * Decodes the HFI-A9 IMU's serial stream and runs its console program. run_hfi_a9 lists the USB
 * serial ports, opens the configured one, then loops on imu_poll_once and feeds every received
 * byte to ImuFrameDecoder::handleSerialData. The decoder assembles one frame at a time in buff,
 * checks it with checkSum, turns its payload into floats through hex_to_ieee and fills readings.
 * pub_flag tracks which of the motion and angle frames of the current pair have arrived. Once both
 * have, the measurement sink receives readings, and the console prints their measurement_text.
 */
#include "tarvic_core/demo/zq_demo_imu.hpp"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarvic_core::demo {

bool checkSum(std::span<const std::uint8_t> list_data, std::span<const std::uint8_t> check_data) {
  // Fewer than two check bytes can never match.
  if (check_data.size() < 2) return false;
  const std::uint16_t crc = crc16_modbus(list_data);
  // Worked case: a CRC of 0x1234 matches the check bytes 0x34 then 0x12.
  return check_data[0] == (crc & 0xFFU) && check_data[1] == (crc >> 8);
}

std::vector<float> hex_to_ieee(std::vector<std::uint8_t>& raw_data) {
  // The caller's vector is left reversed. Reversal makes each little-endian float big-endian but
  // also reverses their order: payload floats f0, f1 come out as f1, f0.
  std::reverse(raw_data.begin(), raw_data.end());
  std::vector<float> out;
  out.reserve(raw_data.size() / 4);
  // Only whole 4-byte groups are read; leftover bytes, which after reversal are the original
  // payload's first bytes, are dropped.
  for (std::size_t i = 0; i + 4 <= raw_data.size(); i += 4) {
    const std::uint32_t bits = (std::uint32_t{raw_data[i]} << 24) | (std::uint32_t{raw_data[i + 1]} << 16) |
                               (std::uint32_t{raw_data[i + 2]} << 8) | std::uint32_t{raw_data[i + 3]};
    float value;
    // memcpy reinterprets the assembled bits as an IEEE float without breaking aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    out.push_back(value);
  }
  return out;
}

std::string measurement_text(const ImuReadings& r) {
  const auto& a = r.acceleration;
  const double acc_k = std::sqrt(double{a[0]} * a[0] + double{a[1]} * a[1] + double{a[2]} * a[2]);
  double acc[3];
  // Only the direction is kept: a = (0, 0, 2) has length 2 and shows as (0.00, 0.00, -9.80). A
  // zero vector shows 0.00 on each axis instead of dividing by zero.
  for (int i = 0; i < 3; ++i) acc[i] = acc_k == 0.0 ? 0.0 : a[i] * -9.8 / acc_k;
  char text[1024];
  std::snprintf(text, sizeof text,
                "\n加速度(m/s²)：\n    x轴：%.2f\n    y轴：%.2f\n    z轴：%.2f\n\n"
                "角速度(rad/s)：\n    x轴：%.2f\n    y轴：%.2f\n    z轴：%.2f\n\n"
                "欧拉角(°)：\n    x轴：%.2f\n    y轴：%.2f\n    z轴：%.2f\n\n"
                "磁场：\n    x轴：%.2f\n    y轴：%.2f\n    z轴：%.2f\n",
                acc[0], acc[1], acc[2], double{r.angularVelocity[0]}, double{r.angularVelocity[1]},
                double{r.angularVelocity[2]}, double{r.angle_degree[0]}, double{r.angle_degree[1]},
                double{r.angle_degree[2]}, double{r.magnetometer[0]}, double{r.magnetometer[1]},
                double{r.magnetometer[2]});
  return text;
}

ImuFrameDecoder::ImuFrameDecoder(Sink message, MeasurementSink measurement)
    : message_(std::move(message)), measurement_(std::move(measurement)) {}

void ImuFrameDecoder::handleSerialData(std::uint8_t raw_data) {
  // buff has 260 bytes, and the longest frame, length byte 255, needs 255 + 5 = 260, so key stays
  // in range until the frame completes and key resets.
  buff[key] = raw_data;
  ++key;
  // Every byte is dropped until a 0xAA arrives; key returns to 0 so that the next byte is tried as
  // a header.
  if (buff[0] != 0xAA) {
    key = 0;
    return;
  }
  // Nothing more can be decided before the length byte, buff[2], is in.
  if (key < 3) return;
  if (buff[1] != 0x55) {
    // A stray 0xAA must not take the real header with it: search again from the byte after it.
    const std::uint8_t second = buff[1];
    const std::uint8_t third = buff[2];
    key = 0;
    // Feeding the two bytes through the same checks again keeps a real header: AA AA 55 restarts
    // with AA 55 in place.
    handleSerialData(second);
    handleSerialData(third);
    return;
  }
  // A frame is L + 5 bytes: two header bytes, the length, L bytes and two CRC bytes. For example,
  // L 20 completes at key 25.
  if (key < std::size_t{buff[2]} + 5) return;
  dispatch();
  key = 0;
  // Readings go out only after both kinds of frame have been taken; dispatch clears pub_flag[0]
  // for a motion frame and pub_flag[1] for an angle frame, and both are set again here.
  if (pub_flag[0] || pub_flag[1]) return;
  pub_flag = {true, true};
  measurement_(readings);
}

void ImuFrameDecoder::dispatch() {
  const std::size_t length = buff[2];
  // The view spans buff from the header through the two CRC bytes.
  const std::span<const std::uint8_t> frame(buff.data(), length + 5);
  auto decode = [&](std::array<float, 3>* first, std::array<float, 3>* second, std::array<float, 3>* third) {
    // The CRC covers the length byte and the L bytes (offsets 2 to L + 2); the two bytes after
    // them are the check value.
    if (!checkSum(frame.subspan(2, length + 1), frame.subspan(length + 3, 2))) {
      message_("校验失败");
      return;
    }
    // The payload skips four bytes after the length byte and stops before the CRC, giving L - 4
    // bytes: 40 (ten floats) for L 44 and 16 (four floats) for L 20.
    std::vector<std::uint8_t> payload(frame.begin() + 7, frame.begin() + 3 + static_cast<std::ptrdiff_t>(length));
    const std::vector<float> d = hex_to_ieee(payload);
    std::array<float, 3>* targets[3] = {first, second, third};
    for (int t = 0; t < 3; ++t) {
      // hex_to_ieee returns the floats last first, so d[0], the payload's last float, is never
      // used. For L 44, payload floats 8, 7, 6 go to angularVelocity, 5, 4, 3 to acceleration and
      // 2, 1, 0 to magnetometer. For L 20, only d[1..3] (floats 2, 1, 0) are read, into
      // angle_degree.
      if (targets[t] != nullptr) *targets[t] = {d[1 + 3 * t], d[2 + 3 * t], d[3 + 3 * t]};
    }
  };
  // A frame of a kind already taken in the current pair falls through to the messages below, as
  // does any other length.
  if (length == 44 && pub_flag[0]) {
    decode(&readings.angularVelocity, &readings.acceleration, &readings.magnetometer);
    pub_flag[0] = false;
  } else if (length == 20 && pub_flag[1]) {
    decode(&readings.angle_degree, nullptr, nullptr);
    pub_flag[1] = false;
  } else {
    message_("该数据处理类没有提供该 " + std::to_string(length) + " 的解析");
    message_("或数据错误");
  }
}

// ANSI escape codes: 32 sets green, 31 red, and 0 resets.
std::string green(const std::string& text) { return "\033[32m" + text + "\033[0m"; }
std::string red(const std::string& text) { return "\033[31m" + text + "\033[0m"; }

void find_ttyUSB(std::ostream& out) {
  out << "imu 默认串口为 /dev/ttyUSB0, 若识别多个串口设备, 请在 launch 文件中修改 imu 对应的串口\n";
  std::vector<std::string> posts;
  for (const SerialPortInfo& info : serial_list_ports()) {
    if (info.device.find("USB") != std::string::npos) posts.push_back(info.device);
  }
  // Written in Python list style: two ports give ['/dev/ttyUSB0', '/dev/ttyUSB1'], and none gives
  // [].
  std::string list = "[";
  for (std::size_t i = 0; i < posts.size(); ++i) {
    if (i > 0) list += ", ";
    list += "'" + posts[i] + "'";
  }
  list += "]";
  out << "当前电脑所连接的 USB 串口设备共 " << posts.size() << " 个: " << list << "\n" << std::flush;
}

std::optional<SerialPort> open_imu_port(std::ostream& out, const std::string& path) {
  SerialValue<SerialPort> opened =
      SerialPort::open(path, SerialPortSettings{.baud_rate = 921600, .read_timeout = std::chrono::milliseconds(500)});
  if (!opened.ok()) {
    out << opened.error << "\n" << red("串口打开失败") << "\n" << std::flush;
    return std::nullopt;
  }
  out << green("串口打开成功...") << "\n" << std::flush;
  return std::move(*opened.value);
}

ImuPoll imu_poll_once(SerialPort& port, std::chrono::milliseconds idle) {
  ImuPoll result;
  const SerialValue<std::size_t> waiting = port.in_waiting();
  if (!waiting.ok()) {
    result.error = waiting.error;
    result.query_failed = true;
    return result;
  }
  // Zero waiting bytes is a success with no data; the poll result is not checked, because the
  // caller simply polls again.
  if (*waiting.value == 0) {
    // Nothing waits: sleep in poll() until bytes come (or the port hangs up) instead of spinning.
    pollfd entry{port.fd(), POLLIN, 0};
    ::poll(&entry, 1, static_cast<int>(idle.count()));
    return result;
  }
  // Reads exactly the count just reported; a read failure leaves query_failed false, so callers
  // can tell it from a failed query.
  SerialValue<std::string> data = port.read(*waiting.value);
  if (!data.ok()) {
    result.error = data.error;
    return result;
  }
  result.bytes = std::move(*data.value);
  return result;
}

int run_hfi_a9(ImuConsoleWorld& world) {
  std::ostream& out = world.out;
  find_ttyUSB(out);
  std::optional<SerialPort> port = open_imu_port(out, world.port);
  if (!port) return 1;
  ImuFrameDecoder decoder([&](const std::string& line) { out << line << "\n" << std::flush; },
                          [&](const ImuReadings& r) { out << measurement_text(r) << "\n" << std::flush; });
  for (;;) {
    const ImuPoll pass = imu_poll_once(*port, world.idle_wait);
    // The console program treats either kind of failure as a lost IMU.
    if (!pass.ok()) {
      out << "exception:" << pass.error << "\n" << kImuLostLine << "\n" << std::flush;
      return 1;
    }
    // The bytes arrive as chars; the cast to uint8_t keeps values above 127 from turning negative.
    for (const char c : pass.bytes) decoder.handleSerialData(static_cast<std::uint8_t>(c));
  }
}

}  // namespace tarvic_core::demo
