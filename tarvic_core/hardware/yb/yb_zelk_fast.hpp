#pragma once
// The byte frames of protocol v2's fast channel (port 10000): four command frames, a free-form
// frame of the position layout, and the drive's feedback reply. Little-endian, no header, no
// checksum: the datagram is the frame. A value that a frame cannot carry is refused (nullopt
// and the reason), so nothing half-made is ever sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvic_core::yb {

struct ZelkFastCommand {
  static constexpr std::uint8_t POSITION = 12;
  static constexpr std::uint8_t VELOCITY = 13;
  static constexpr std::uint8_t TORQUE = 14;
  static constexpr std::uint8_t FEEDBACK = 26;
};

struct ZelkFrame {
  std::optional<std::string> bytes;  // the frame, or nullopt when a value does not fit
  std::string failure;
};

// 12, float32 position, int16 velocity x 1000 and torque x 1000 (truncated toward zero).
ZelkFrame zelk_fast_position_frame(double position, double velocity, double torque);
// 13, float32 velocity, float32 torque.
ZelkFrame zelk_fast_velocity_frame(double velocity, double torque);
// 14, float32 torque.
ZelkFrame zelk_fast_torque_frame(double torque);
// The one byte 26.
std::string zelk_fast_feedback_request();
// cmd (0..255), float32 position, int16 velocity and torque as given.
ZelkFrame zelk_fast_free_frame(long long cmd, double position, long long velocity, long long torque);

// Bytes 1..16 of a reply of at least 17 bytes: three float32 and an int32.
struct ZelkFastFeedback {
  double position = 0, velocity = 0, current = 0;
  std::int32_t fourth = 0;
  bool operator==(const ZelkFastFeedback&) const = default;
};
inline constexpr std::size_t kZelkFastReplySize = 17;
std::optional<ZelkFastFeedback> zelk_fast_decode(std::string_view reply);

}  // namespace tarvic_core::yb
