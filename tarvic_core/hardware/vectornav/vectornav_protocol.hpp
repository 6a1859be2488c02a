#pragma once
// The text output of a VectorNav IMU: one `$VNYMR` line per measurement (yaw, pitch, roll,
// magnetic field, acceleration, angular rate), e.g.
//   $VNYMR,+006.380,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218*64
// and the record a reader child sends for it over loopback:
//   {'quat': [0, 0, 0, 0], 'angle_degree': [-1.953, 0.023, 6.38], 'angular_velocity': [...], 'acceleration': [...]}
//
// A line is taken only when it is whole: the `$VNYMR` header and twelve number fields before
// the checksum. Anything else (the tail of a line the port was opened in the middle of, noise,
// another message kind) is refused with its reason, so it can never fill a record with a
// shifted or half-read field.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarvic_core/hardware/imu_reader/imu_reader_datagram.hpp"

namespace tarvic_core::vectornav {

inline constexpr std::string_view VNYMR_HEADER = "$VNYMR";
// The header and twelve numbers.
inline constexpr std::size_t VNYMR_FIELDS = 13;

// The record of one line (without its line end; a trailing "\r" or "\r\n" is allowed):
// angle_degree = fields 3, 2, 1 (roll, pitch, yaw), acceleration = 7, 8, 9, angular_velocity
// = 10, 11, 12 (the last cut at '*'); quat stays 0, 0, 0, 0, this message carries none. The
// checksum is not checked. On refusal `error` says why.
std::optional<imu_reader::ImuRecord> parse_vnymr_line(std::string_view line, std::string& error);

// The datagram of a record, with the quaternion written as the whole zeros this reader
// always sends: {'quat': [0, 0, 0, 0], 'angle_degree': [-1.953, 0.023, 6.38], ...}.
std::string vnymr_datagram_text(const imu_reader::ImuRecord& record);

// Cuts the bytes of a serial port into lines and keeps the newest whole record. The bytes of
// a line still arriving wait for the next feed; a line longer than LINE_LIMIT is dropped
// (counted once) together with the rest of it up to its line feed, so the buffer stays bounded
// whatever the port delivers.
class VectorNavLineReader {
 public:
  // Well above a `VNYMR` line (about 120 bytes).
  static constexpr std::size_t LINE_LIMIT = 512;

  void feed(std::string_view bytes);
  // The newest record since the last take, if any line since then was whole.
  std::optional<imu_reader::ImuRecord> take_newest();

  std::uint64_t records() const { return records_; }
  std::uint64_t bad_lines() const { return bad_lines_; }
  std::uint64_t pending_bad_lines() const { return bad_since_take_; }
  // Bad lines since the last call, and the reason of the latest of them.
  std::uint64_t take_bad_lines(std::string& last_error);
  std::size_t buffered() const { return partial_.size(); }

 private:
  void line(std::string_view text);
  void refuse(std::string reason);

  std::string partial_;
  bool skipping_ = false;  // inside a line that outgrew LINE_LIMIT
  std::optional<imu_reader::ImuRecord> newest_;
  std::uint64_t records_ = 0;
  std::uint64_t bad_lines_ = 0;
  std::uint64_t bad_since_take_ = 0;
  std::string last_error_;
};

}  // namespace tarvic_core::vectornav
