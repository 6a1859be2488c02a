/*
 * Builds the little-endian byte frames of the fast channel and decodes its feedback reply. Each
 * frame function starts a string with the command byte and then appends its fields through the
 * put_ helpers. The helpers are chained with &&, so the first field that does not fit stops the
 * rest and leaves its reason in `failure`. done then hands back either the whole frame or nullopt
 * with that reason. zelk_fast_decode reads three float32 values and one int32 at offsets 1, 5, 9
 * and 13.
 */
#include "tarvic_core/hardware/yb/yb_zelk_fast.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace tarvic_core::yb {

namespace {

// Lowest byte first, so the output is little-endian whatever the host's byte order.
void put_u32(std::string& out, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

void put_i16(std::string& out, std::int16_t value) {
  // The unsigned cast makes the shift yield the two's-complement bytes: -1 becomes 0xFF, 0xFF.
  const auto bits = static_cast<std::uint16_t>(value);
  out += static_cast<char>(bits & 0xFF);
  out += static_cast<char>(bits >> 8);
}

// A double as the nearest float32; a finite value beyond float32's range does not fit.
bool put_f32(std::string& out, double value, std::string_view name, std::string& failure) {
  const auto narrowed = static_cast<float>(value);
  // NaN and infinities pass through as their float32 forms. Only a finite double that becomes
  // infinite when narrowed is refused, such as 1e39.
  if (std::isfinite(value) && !std::isfinite(narrowed)) {
    failure = fmt::format("{} {} is too large for a float32", name, value);
    return false;
  }
  put_u32(out, std::bit_cast<std::uint32_t>(narrowed));
  return true;
}

bool put_int16(std::string& out, double value, std::string_view name, std::string& failure) {
  // Both bounds are inclusive, and NaN fails the isfinite test. A value is refused before the
  // cast, so it is never wrapped.
  if (!std::isfinite(value) || value < -32768.0 || value > 32767.0) {
    failure = fmt::format("{} {} does not fit in 16 bits", name, value);
    return false;
  }
  put_i16(out, static_cast<std::int16_t>(value));
  return true;
}

// Thousandths, truncated toward zero.
bool put_scaled(std::string& out, double value, std::string_view name, std::string& failure) {
  if (!std::isfinite(value)) {
    failure = fmt::format("{} {} is not a finite number", name, value);
    return false;
  }
  // Velocity 1.2345 gives 1234.5 and is truncated to 1234, while -0.0019 gives -1.9 and becomes
  // -1. A velocity of 40.0 gives 40000, which is refused.
  return put_int16(out, std::trunc(value * 1000.0), name, failure);
}

// Moves `bytes` out, so the caller's string is left empty after a success.
ZelkFrame done(std::string& bytes, bool ok, std::string& failure) {
  if (!ok) return ZelkFrame{std::nullopt, failure};
  return ZelkFrame{std::move(bytes), {}};
}

}  // namespace

ZelkFrame zelk_fast_position_frame(double position, double velocity, double torque) {
  // A successful frame is 9 bytes: command, 4 for position, then 2 each for velocity and torque.
  std::string bytes(1, static_cast<char>(ZelkFastCommand::POSITION));
  std::string failure;
  // If position fails, velocity and torque are never checked, and `failure` names only position.
  const bool ok = put_f32(bytes, position, "position", failure) && put_scaled(bytes, velocity, "velocity", failure) &&
                  put_scaled(bytes, torque, "torque", failure);
  return done(bytes, ok, failure);
}

ZelkFrame zelk_fast_velocity_frame(double velocity, double torque) {
  std::string bytes(1, static_cast<char>(ZelkFastCommand::VELOCITY));
  std::string failure;
  // 9 bytes: the command byte and two float32 values.
  const bool ok = put_f32(bytes, velocity, "velocity", failure) && put_f32(bytes, torque, "torque", failure);
  return done(bytes, ok, failure);
}

ZelkFrame zelk_fast_torque_frame(double torque) {
  std::string bytes(1, static_cast<char>(ZelkFastCommand::TORQUE));
  std::string failure;
  // 5 bytes: the command byte and one float32.
  const bool ok = put_f32(bytes, torque, "torque", failure);
  return done(bytes, ok, failure);
}

std::string zelk_fast_feedback_request() { return std::string(1, static_cast<char>(ZelkFastCommand::FEEDBACK)); }

ZelkFrame zelk_fast_free_frame(long long cmd, double position, long long velocity, long long torque) {
  // The range is checked before the cast, so 256 is refused rather than sent as 0.
  if (cmd < 0 || cmd > 255) return ZelkFrame{std::nullopt, fmt::format("cmd {} is not a byte", cmd)};
  std::string bytes(1, static_cast<char>(cmd));
  std::string failure;
  // Velocity and torque go out unscaled. They are converted to double only for the shared range
  // check, so 40000 is refused.
  const bool ok = put_f32(bytes, position, "position", failure) &&
                  put_int16(bytes, static_cast<double>(velocity), "velocity", failure) &&
                  put_int16(bytes, static_cast<double>(torque), "torque", failure);
  return done(bytes, ok, failure);
}

std::optional<ZelkFastFeedback> zelk_fast_decode(std::string_view reply) {
  // Shorter replies give nullopt. Byte 0 and anything past byte 16 are not examined.
  if (reply.size() < kZelkFastReplySize) return std::nullopt;
  const auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    // Accumulates from the highest byte down, so the byte at `at` ends up as the lowest: a
    // little-endian read.
    for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(reply[at + static_cast<std::size_t>(k)]);
    return value;
  };
  ZelkFastFeedback feedback;
  feedback.position = std::bit_cast<float>(u32(1));
  feedback.velocity = std::bit_cast<float>(u32(5));
  feedback.current = std::bit_cast<float>(u32(9));
  // Conversion to a signed type keeps the bit pattern, so 0xFFFFFFFF reads as -1.
  feedback.fourth = static_cast<std::int32_t>(u32(13));
  return feedback;
}

}  // namespace tarvic_core::yb
