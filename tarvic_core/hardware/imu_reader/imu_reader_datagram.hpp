#pragma once
// The IMU loopback datagram: the text form of a reader's record, sent from a reader child to
// the receive thread of its control process, e.g.
//   {'quat': [0.0, 0.0, 0.0, 1.0], 'angle_degree': [0.0, 0.0, 0.0], 'angular_velocity': [0.0, 0.0, 0.0], 'acceleration': [0.0, 0.0, 1.0]}
//
// The receiving side reads it as data only, with a strict parser: a map of quoted keys to
// lists of numbers, nothing else (no names, no expressions, no nesting).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core::imu_reader {

// The newest readings of one IMU, as the getters hand them out.
struct ImuRecord {
  std::array<double, 4> quat{};              // X, Y, Z, W
  std::array<double, 3> angle_degree{};      // roll, pitch, yaw in degrees
  std::array<double, 3> angular_velocity{};  // X, Y, Z
  std::array<double, 3> acceleration{};      // X, Y, Z
  bool operator==(const ImuRecord&) const = default;
};

// The text of a record given as a JSON map of number lists (integers stay integers, reals
// print in their shortest form with ".0", exponent form below 1e-4 and from 1e16).
std::string imu_datagram_text(const Json& record);
// The text of a record of four reading lists.
std::string imu_datagram_text(const ImuRecord& record);

using NumberListMap = std::vector<std::pair<std::string, std::vector<double>>>;

// Parses `{'key': [n, ...], ...}` (keys in single or double quotes, numbers with an optional
// minus sign, digits, an optional fraction and exponent; blanks between tokens). Anything
// else fails with the reason in `error`.
std::optional<NumberListMap> parse_number_list_map(std::string_view text, std::string& error);

// A datagram as a record: spaces and tabs around it are ignored; it must be valid UTF-8 and
// hold exactly the four keys, with 4, 3, 3 and 3 numbers.
std::optional<ImuRecord> parse_imu_datagram(std::string_view bytes, std::string& error);

}  // namespace tarvic_core::imu_reader
