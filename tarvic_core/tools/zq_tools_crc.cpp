#include "tarvic_core/tools/zq_tools_crc.hpp"

#include <array>

namespace tarvic_core {

namespace {

// One table step per byte instead of eight shifts: the CRC runs once per frame over most of
// a serial stream, so it sits on the readers' hot path.
constexpr std::array<std::uint16_t, 256> make_modbus_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    unsigned crc = value;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xA001U : crc >> 1;
    table[value] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kModbusTable = make_modbus_table();

}  // namespace

std::uint16_t crc16_modbus(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kModbusTable[(crc ^ byte) & 0xFFU]);
  }
  return crc;
}

}  // namespace tarvic_core
