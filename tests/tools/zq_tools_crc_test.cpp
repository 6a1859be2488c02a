#include "tarvic_core/tools/zq_tools_crc.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tarvic_core {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc16Modbus, PublishedCheckValueAndContinuation) {
  EXPECT_EQ(crc16_modbus(bytes_of("123456789")), 0x4B37);
  EXPECT_EQ(crc16_modbus(bytes_of("")), 0xFFFF);
  // Split anywhere, the second part continues from the first part's register.
  EXPECT_EQ(crc16_modbus(bytes_of("6789"), crc16_modbus(bytes_of("12345"))), 0x4B37);
  // Single bytes against the bitwise definition.
  EXPECT_EQ(crc16_modbus(bytes_of(std::string_view("\x00", 1))), 0x40BF);
  EXPECT_EQ(crc16_modbus(bytes_of("\xFF")), 0x00FF);
}

}  // namespace
}  // namespace tarvic_core
