/*
 * Implements the byte helpers: slices clip their bounds instead of failing, search is a linear
 * scan, and integers are assembled or split one byte at a time, most significant first. Floats
 * travel as their 32-bit IEEE pattern via bit_cast, and decoding also rounds the value through
 * text.
 */
#include "tarvic_core/comm/hex/zq_comm_tool.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace tarvic_core {

ByteView array_slice(ByteView array, std::uint64_t start, std::uint64_t stop) {
  const std::uint64_t size = array.size();
  const std::uint64_t begin = std::min(start, size);
  // End is clamped between begin and size, so a stop below start gives an empty view; for size 5,
  // (3, 10) yields 2 elements and (7, 9) yields none.
  const std::uint64_t end = std::clamp(stop, begin, size);
  return array.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

CommToolResult<std::int64_t> array_find(ByteView input_array, ByteView find_array, ArrayFindRange range) {
  const auto input_length = static_cast<std::int64_t>(input_array.size());
  const auto find_length = static_cast<std::int64_t>(find_array.size());
  const std::int64_t stop_index = range.stop_index < 0 ? input_length + range.stop_index : range.stop_index;
  const std::int64_t first = std::max<std::int64_t>(range.start_index, 0);
  // Capping at input_length - find_length keeps every comparison inside the input; with 10 bytes
  // and a 2-byte pattern the last start tried is 8, and a pattern longer than the input skips the
  // loop and fails.
  const std::int64_t last = std::min(stop_index, input_length - find_length);
  for (std::int64_t position = first; position <= last; ++position) {
    if (std::equal(find_array.begin(), find_array.end(), input_array.begin() + position)) {
      return {FunctionResult::SUCCESS, position};
    }
  }
  return {FunctionResult::FAIL, -1};
}

CommToolResult<std::uint32_t> array_to_int(ByteView array) {
  switch (array.size()) {
    case 1:
    case 2:
    case 4: {
      std::uint32_t value = 0;
      // Each byte shifts the earlier ones up, so {0x01, 0x02} gives 0x0102 = 258.
      for (std::uint8_t byte : array) value = (value << 8) | byte;
      return {FunctionResult::SUCCESS, value};
    }
    default:
      return {FunctionResult::FAIL, 0};
  }
}

CommToolResult<ByteArray> int_to_array(std::int64_t value, std::size_t size) {
  if (size != 1 && size != 2 && size != 4) return {FunctionResult::FAIL, {}};
  ByteArray bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Byte i from the right takes bits 8i to 8i+7, so -2 with size 2 gives {0xFF, 0xFE}.
    bytes[size - 1 - i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
  return {FunctionResult::SUCCESS, std::move(bytes)};
}

std::int32_t hex2int32(std::span<const std::uint8_t, 4> data) {
  const std::uint32_t bits = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                             (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
  // Conversion to the signed type is modular, so {0xFF, 0xFF, 0xFF, 0xFE} gives -2.
  return static_cast<std::int32_t>(bits);
}

double hex2float(std::span<const std::uint8_t, 4> data) {
  const double value = std::bit_cast<float>(static_cast<std::uint32_t>(hex2int32(data)));
  if (!std::isfinite(value)) return value;
  // to_chars with a fixed precision rounds the exact binary value, ties to even.
  char text[64];
  // Widening to double is exact, so the rounding sees the true single value; 0.1f, which is
  // 0.10000000149..., becomes "0.1000" and returns 0.1.
  auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  double rounded = 0.0;
  std::from_chars(text, written.ptr, rounded);
  return rounded;
}

CommToolResult<double> array_to_float(ByteView array) {
  if (array.size() != 4) return {FunctionResult::FAIL, 0.0};
  return {FunctionResult::SUCCESS, hex2float(array.first<4>())};
}

std::array<std::uint8_t, 4> int2hex(std::int32_t data) {
  const auto bits = static_cast<std::uint32_t>(data);
  return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

std::optional<std::array<std::uint8_t, 4>> float2hex(double data) {
  // From FLT_MAX plus half an ulp on, a finite value would round to infinity.
  constexpr double overflow = 0x1.ffffffp127;
  if (std::isfinite(data) && std::fabs(data) >= overflow) return std::nullopt;
  const auto single = static_cast<float>(data);
  // The single's bit pattern goes out most significant byte first; 1.0 gives {0x3F, 0x80, 0x00,
  // 0x00}.
  return int2hex(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(single)));
}

CommToolResult<ByteArray> float_to_array(double value, std::size_t size) {
  if (size != 4) return {FunctionResult::FAIL, {}};
  auto bytes = float2hex(value);
  if (!bytes) return {FunctionResult::FAIL, {}};
  return {FunctionResult::SUCCESS, ByteArray(bytes->begin(), bytes->end())};
}

}  // namespace tarvic_core
