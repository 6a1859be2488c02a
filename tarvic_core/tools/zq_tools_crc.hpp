#pragma once
// Checksums of device frames that more than one driver (and the demo programs) compute.
#include <cstdint>
#include <span>

namespace tarvic_core {

// CRC-16/MODBUS: reflected polynomial 0xA001, register starts at 0xFFFF, no final XOR. The
// check value over the ASCII digits "123456789" is 0x4B37; frames carry it low byte first.
// `crc` continues a computation over bytes that came before.
std::uint16_t crc16_modbus(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0xFFFF);

}  // namespace tarvic_core
