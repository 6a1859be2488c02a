#pragma once
// The Taobotics IMU's serial frames and the per-byte parser that every Taobotics reader uses.
//
// A frame is AA 55 L, four bytes the reader does not interpret, (L - 4) / 4 little-endian
// binary32 numbers, and CRC-16/MODBUS of the length byte through the last number, low byte
// first: L + 5 bytes. Length 0x2C carries angular velocity, acceleration and magnetic field,
// length 0x14 the Euler angles; the number before them is not used. One frame of each kind
// makes a set.
//
// The parser never loses a valid frame behind junk: a candidate that is rejected (a second
// header byte that is not 0x55, a length byte of another kind, a CRC that does not match) is
// searched again from the byte after its 0xAA.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

#include "tarvic_core/hardware/taobotics/taobotics_predefine.hpp"

namespace tarvic_core::taobotics {

inline constexpr std::uint8_t FRAME_HEADER_1 = 0xAA;
inline constexpr std::uint8_t FRAME_HEADER_2 = 0x55;
inline constexpr std::uint8_t KIND_MOTION = 0x2C;  // angular velocity, acceleration, magnetic field
inline constexpr std::uint8_t KIND_ANGLE = 0x14;   // Euler angles
inline constexpr std::size_t MOTION_FRAME_LENGTH = KIND_MOTION + 5;  // 49 bytes
inline constexpr std::size_t ANGLE_FRAME_LENGTH = KIND_ANGLE + 5;    // 25 bytes

// A device's readings and the parser's state, as a reader keeps them per device.
struct TaoboticsRecord {
  std::array<double, 3> angle_degree{};      // about x, y, z, in degrees
  std::array<double, 3> angular_velocity{};  // x, y, z in degrees per second
  std::array<double, 3> acceleration{};      // as the device sends it
  std::array<double, 3> magnetometer{};      // as the device sends it
  // The frame candidate: `key` bytes of `buff` are held.
  int key = 0;
  std::array<std::uint8_t, MOTION_FRAME_LENGTH> buff{};
  // [0]: a 0x2C frame is still awaited in the current set; [1]: the same for a 0x14 frame.
  std::array<bool, 2> pub_flag{true, true};
  // [0]: a 0x2C frame has been decoded since the record was made; [1]: the same for 0x14.
  // Until then the record's lists are the whole-number defaults, and they are written so.
  std::array<bool, 2> decoded{false, false};
};

// True when the CRC-16/MODBUS of `list_data` is `check_data` (low byte, then high byte).
bool checksum(std::span<const std::uint8_t> list_data, std::span<const std::uint8_t> check_data);

// One number per four bytes, least significant byte first, widened to double (NaN and
// infinities pass through). A trailing partial group is ignored.
std::vector<double> hex_to_ieee(std::span<const std::uint8_t> raw_data);

// Takes one received byte. SUCCESS when it completed a frame that completed a set (one frame
// of each kind), nothing otherwise. A CRC failure writes "校验失败" to `out`, an unknown length
// byte the two lines "该数据处理类没有提供该 <L> 的解析" and "或数据错误".
std::optional<FunctionResult> handle_serial_data(TaoboticsRecord& record, std::uint8_t raw_data, std::ostream& out);
std::optional<FunctionResult> handle_serial_data(TaoboticsRecord& record, std::uint8_t raw_data);  // to std::cout
// The same for every byte of `bytes` in order, skipping to the next 0xAA while hunting and
// copying a frame's body at once; the number of sets completed.
std::size_t handle_serial_data(TaoboticsRecord& record, std::span<const std::uint8_t> bytes, std::ostream& out);

}  // namespace tarvic_core::taobotics
