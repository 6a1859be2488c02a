// The Taobotics per-byte frame parser against a plain model of the stream: a frame is taken
// wherever AA 55 and a known length byte begin bytes whose CRC matches; a rejected candidate
// moves the search one byte on. Values, set flags, the number of completed sets and the held
// candidate must agree with the model for any bytes.
#include "fuzz/fuzz_target.hpp"
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

#include "tarvic_core/hardware/taobotics/taobotics_protocol.hpp"

namespace {

using namespace tarvic_core::taobotics;

struct Model {
  TaoboticsRecord record;
  int sets = 0;
  std::size_t held = 0;  // bytes of an unfinished candidate at the end
};

Model model_of(const std::uint8_t* data, std::size_t size) {
  Model model;
  std::size_t i = 0;
  while (i < size) {
    if (data[i] != FRAME_HEADER_1) {
      ++i;
      continue;
    }
    if (i + 1 == size) break;
    if (data[i + 1] != FRAME_HEADER_2) {
      ++i;
      continue;
    }
    if (i + 2 == size) break;
    const std::uint8_t length = data[i + 2];
    if (length != KIND_MOTION && length != KIND_ANGLE) {
      ++i;
      continue;
    }
    const std::size_t frame_length = std::size_t{length} + 5;
    if (i + frame_length > size) break;
    const std::span<const std::uint8_t> frame(data + i, frame_length);
    const bool ok = checksum(frame.subspan(2, frame_length - 4), frame.subspan(frame_length - 2));
    const bool motion = length == KIND_MOTION;
    if (ok) {
      const auto numbers = hex_to_ieee(frame.subspan(7, frame_length - 9));
      auto& first = motion ? model.record.angular_velocity : model.record.angle_degree;
      for (int k = 0; k < 3; ++k) first[k] = numbers[1 + k];
      if (motion) {
        for (int k = 0; k < 3; ++k) model.record.acceleration[k] = numbers[4 + k];
        for (int k = 0; k < 3; ++k) model.record.magnetometer[k] = numbers[7 + k];
      }
    }
    model.record.pub_flag[motion ? 0 : 1] = false;
    if (!model.record.pub_flag[0] && !model.record.pub_flag[1]) {
      model.record.pub_flag = {true, true};
      ++model.sets;
    }
    i += ok ? frame_length : 1;
  }
  model.held = size - i;
  return model;
}

// NaN never equals itself: compare the bits.
bool same(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  for (std::size_t k = 0; k < 3; ++k) {
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  }
  return true;
}

}  // namespace

TARVIC_FUZZ_TARGET("taobotics_frame") {
  static std::ostream discard(nullptr);
  TaoboticsRecord record;
  int sets = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (handle_serial_data(record, data[i], discard)) ++sets;
    if (record.key < 0 || record.key >= static_cast<int>(MOTION_FRAME_LENGTH)) __builtin_trap();
  }
  const Model model = model_of(data, size);
  if (sets != model.sets || record.pub_flag != model.record.pub_flag) __builtin_trap();
  if (!same(record.angle_degree, model.record.angle_degree) ||
      !same(record.angular_velocity, model.record.angular_velocity) ||
      !same(record.acceleration, model.record.acceleration) ||
      !same(record.magnetometer, model.record.magnetometer)) {
    __builtin_trap();
  }
  if (static_cast<std::size_t>(record.key) != model.held) __builtin_trap();
  return 0;
}
