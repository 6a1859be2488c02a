#pragma once
// The byte layer of the hex frame protocol: big-endian numbers to and from byte sequences,
// pattern search and clipped slices. Nothing here logs; failures come back as result codes
// with fixed values (-1 for a position, 0 for a number, an empty sequence for bytes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

// Every buffer, frame image and slice of the hex layer.
using ByteArray = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

template <class T>
struct CommToolResult {
  FunctionResult result;
  T value;
};

// The elements at positions [start, stop) of `array`, clipped at its end: a range that runs
// past the end yields only the elements present (possibly none). Positions are 64-bit because
// a frame's length field can announce up to 2^32 - 1 bytes.
ByteView array_slice(ByteView array, std::uint64_t start, std::uint64_t stop);

struct ArrayFindRange {
  // Lowest start position that counts; a negative value excludes nothing.
  std::int64_t start_index = 0;
  // Highest start position that counts (inclusive); negative counts from the end, -1 being
  // the last element.
  std::int64_t stop_index = -1;
};

// The lowest position in `input_array` where `find_array` starts, within the range.
// (FAIL, -1) when there is none.
CommToolResult<std::int64_t> array_find(ByteView input_array, ByteView find_array, ArrayFindRange range = {});

// The unsigned big-endian value of 1, 2 or 4 bytes; (FAIL, 0) for any other length.
CommToolResult<std::uint32_t> array_to_int(ByteView array);

// The low 8 x size bits of `value` (two's complement), most significant byte first, for size
// 1, 2 or 4; (FAIL, empty) for any other size. Higher bits are dropped without complaint.
CommToolResult<ByteArray> int_to_array(std::int64_t value, std::size_t size);

// Four bytes as a big-endian two's complement signed 32-bit integer.
std::int32_t hex2int32(std::span<const std::uint8_t, 4> data);

// Four bytes as a big-endian IEEE 754 single, rounded to 4 decimal places (ties to even on the
// exact value); infinities and NaN pass unchanged.
double hex2float(std::span<const std::uint8_t, 4> data);

// hex2float of exactly 4 bytes; (FAIL, 0) for any other length.
CommToolResult<double> array_to_float(ByteView array);

// The 4-byte big-endian two's complement of `data`.
std::array<std::uint8_t, 4> int2hex(std::int32_t data);

// The 4-byte big-endian IEEE 754 single nearest to `data` (ties to even); nullopt when a finite
// value is too large for single precision.
std::optional<std::array<std::uint8_t, 4>> float2hex(double data);

// float2hex of `value` for size 4; (FAIL, empty) for any other size or a value out of range.
CommToolResult<ByteArray> float_to_array(double value, std::size_t size);

}  // namespace tarvic_core
