#pragma once
// Big-endian fields of the fast datagrams and the subscription stream.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace tarvic_core::zq_mvk {

// The caller has checked that four bytes follow `offset`.
inline std::uint32_t be_uint32(std::span<const std::uint8_t> data, std::size_t offset) {
  return (std::uint32_t{data[offset]} << 24) | (std::uint32_t{data[offset + 1]} << 16) |
         (std::uint32_t{data[offset + 2]} << 8) | std::uint32_t{data[offset + 3]};
}
inline float be_float(std::span<const std::uint8_t> data, std::size_t offset) {
  return std::bit_cast<float>(be_uint32(data, offset));
}
inline std::int32_t be_int32(std::span<const std::uint8_t> data, std::size_t offset) {
  return std::bit_cast<std::int32_t>(be_uint32(data, offset));
}

}  // namespace tarvic_core::zq_mvk
