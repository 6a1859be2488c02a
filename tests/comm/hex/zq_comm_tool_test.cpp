/*
 * Tests the byte helpers of the communication tool: searching a byte sequence for a pattern, with
 * optional bounds on where a match may begin; big-endian conversion between unsigned integers of
 * one, two or four bytes and byte arrays; bounded slicing; and 32-bit signed integers and
 * single-precision floats to and from four bytes. Each test runs a table of inputs through one
 * helper and compares the result code and the value it returns. The helpers that return pairs
 * report FAIL with a zero or empty value for the sizes and ranges they refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comm/hex/hex_test_support.hpp"
#include "tarvic_core/comm/hex/zq_comm_tool.hpp"

namespace tarvic_core {
namespace {

using hex_test::bytes;

// One row of the array_find table. `name` labels a failing row through SCOPED_TRACE, `range`
// bounds the first byte of the match, and `index` is -1 in every FAIL row.
struct FindCase {
  const char* name;
  ByteArray input;
  ByteArray pattern;
  ArrayFindRange range;
  FunctionResult result;
  std::int64_t index;
};

// The header sits at index 1 of "00 70 71 72 73 05", so start_index 2 leaves no place to begin.
// stop_index 1 still finds it because stop bounds where a match starts, not where it ends. A
// negative stop counts from the end: in ten bytes -2 becomes 8, so AB at 8 is found and AB at 9 is
// not, while -20 stays negative and fails. An empty pattern matches at 0, but only in a non-empty
// input.
TEST(CommTool, ArrayFindHonoursInclusiveStartAndStopOfTheMatchStart) {
  const ByteArray header = bytes("70 71 72 73");
  const ByteArray framed = bytes("00 70 71 72 73 05");
  const std::vector<FindCase> cases = {
      {"header after one byte", framed, header, {}, FunctionResult::SUCCESS, 1},
      {"start past the match", framed, header, {.start_index = 2}, FunctionResult::FAIL, -1},
      {"match ending at the last byte", bytes("01 02 03 04"), bytes("03 04"), {}, FunctionResult::SUCCESS, 2},
      {"sequence searched for itself", framed, framed, {}, FunctionResult::SUCCESS, 0},
      {"lowest of two matches", bytes("AA 01 AA 01"), bytes("AA 01"), {.start_index = 0}, FunctionResult::SUCCESS, 0},
      {"second match from its start", bytes("AA 01 AA 01"), bytes("AA 01"), {.start_index = 1}, FunctionResult::SUCCESS,
       2},
      {"empty pattern", bytes("01 02"), {}, {}, FunctionResult::SUCCESS, 0},
      {"empty pattern in an empty sequence", {}, {}, {}, FunctionResult::FAIL, -1},
      {"pattern longer than the input", bytes("70 71"), header, {}, FunctionResult::FAIL, -1},
      {"start above stop", framed, header, {.start_index = 3, .stop_index = 2}, FunctionResult::FAIL, -1},
      {"stop bounds the start only", framed, header, {.stop_index = 1}, FunctionResult::SUCCESS, 1},
      {"stop before the match", framed, header, {.stop_index = 0}, FunctionResult::FAIL, -1},
      {"negative start excludes nothing", framed, header, {.start_index = -5}, FunctionResult::SUCCESS, 1},
      {"stop counted from the end", bytes("00 00 00 00 00 00 00 00 AB 00"), bytes("AB"), {.stop_index = -2},
       FunctionResult::SUCCESS, 8},
      {"stop counted from the end excludes", bytes("00 00 00 00 00 00 00 00 00 AB"), bytes("AB"), {.stop_index = -2},
       FunctionResult::FAIL, -1},
      {"stop still negative after counting", framed, header, {.stop_index = -20}, FunctionResult::FAIL, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [result, index] = array_find(c.input, c.pattern, c.range);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(index, c.index);
  }
}

// Bytes are read most significant first: 70 71 72 73 gives 0x70717273 = 1886483059, and 01 02
// gives 0x0102 = 258. Empty, three-byte and five-byte inputs fail with value 0.
TEST(CommTool, ArrayToIntReadsUnsignedBigEndianOfOneTwoOrFourBytes) {
  const std::vector<std::pair<ByteArray, CommToolResult<std::uint32_t>>> cases = {
      {bytes("70 71 72 73"), {FunctionResult::SUCCESS, 1886483059u}},
      {bytes("FF FF FF FF"), {FunctionResult::SUCCESS, 4294967295u}},
      {bytes("01 02"), {FunctionResult::SUCCESS, 258u}},
      {bytes("FE"), {FunctionResult::SUCCESS, 254u}},
      {{}, {FunctionResult::FAIL, 0u}},
      {bytes("01 02 03"), {FunctionResult::FAIL, 0u}},
      {bytes("01 02 03 04 05"), {FunctionResult::FAIL, 0u}},
  };
  for (const auto& [input, expected] : cases) {
    auto [result, value] = array_to_int(input);
    EXPECT_EQ(result, expected.result) << input.size() << " bytes";
    EXPECT_EQ(value, expected.value) << input.size() << " bytes";
  }
}

// The value is cut to its low `size` bytes of the two's complement, written big-endian.
// 0x123456789 in four bytes drops the leading 1, 300 = 0x12C in one byte keeps 2C, and -1 in two
// bytes gives FF FF. Sizes 3, 0 and 8 fail with an empty array.
TEST(CommTool, IntToArrayKeepsTheLowBitsOfTheTwosComplement) {
  struct Case {
    std::int64_t value;
    std::size_t size;
    FunctionResult result;
    ByteArray expected;
  };
  const std::vector<Case> cases = {
      {0x10010101, 4, FunctionResult::SUCCESS, bytes("10 01 01 01")},
      {-1, 2, FunctionResult::SUCCESS, bytes("FF FF")},
      {0x123456789, 4, FunctionResult::SUCCESS, bytes("23 45 67 89")},
      {300, 1, FunctionResult::SUCCESS, bytes("2C")},
      {0xFFFFFFFE, 4, FunctionResult::SUCCESS, bytes("FF FF FF FE")},
      {5, 3, FunctionResult::FAIL, {}},
      {5, 0, FunctionResult::FAIL, {}},
      {5, 8, FunctionResult::FAIL, {}},
  };
  for (const auto& c : cases) {
    auto [result, array] = int_to_array(c.value, c.size);
    EXPECT_EQ(result, c.result) << c.value << " size " << c.size;
    EXPECT_EQ(array, c.expected) << c.value << " size " << c.size;
  }
}

// A slice covers [begin, end) with end clamped to the size: (2, 10) on three bytes yields one
// byte. A begin at or past the size, or above end, yields nothing.
TEST(CommTool, ArraySliceNeverReadsPastTheEnd) {
  const ByteArray data = bytes("01 02 03");
  EXPECT_EQ(ByteArray(array_slice(data, 1, 3).begin(), array_slice(data, 1, 3).end()), bytes("02 03"));
  EXPECT_EQ(array_slice(data, 2, 10).size(), 1u);
  EXPECT_TRUE(array_slice(data, 3, 4).empty());
  EXPECT_TRUE(array_slice(data, 2, 1).empty());
  // Positions beyond 32 bits, as a length field of 0xFFFFFFFF plus an offset gives them.
  EXPECT_EQ(array_slice(data, 0, 0x1'0000'000Aull).size(), 3u);
  EXPECT_TRUE(array_slice(data, 0x1'0000'0009ull, 0x1'0000'000Aull).empty());
}

// Both directions use big-endian two's complement: FF FF FF FE is -2, and INT32_MIN is 80 00 00
// 00.
TEST(CommTool, SignedAndSingleConversions) {
  EXPECT_EQ(hex2int32(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFE}), -2);
  EXPECT_EQ(int2hex(-2), (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(int2hex(std::numeric_limits<std::int32_t>::min()), (std::array<std::uint8_t, 4>{0x80, 0, 0, 0}));

  // Four decimals, ties to even on the exact value.
  EXPECT_EQ(hex2float(std::array<std::uint8_t, 4>{0x3F, 0x9D, 0x70, 0xA4}), 1.23);
  // 0x3D000000 is exactly 0.03125, a tie at four decimals, and ties to even gives 0.0312 rather
  // than 0.0313.
  EXPECT_EQ(hex2float(std::array<std::uint8_t, 4>{0x3D, 0x00, 0x00, 0x00}), 0.0312);
  EXPECT_EQ(hex2float(std::array<std::uint8_t, 4>{0xC0, 0x49, 0x0F, 0xDB}), -3.1416);
  // Infinity and NaN pass through without rounding.
  EXPECT_TRUE(std::isinf(hex2float(std::array<std::uint8_t, 4>{0x7F, 0x80, 0x00, 0x00})));
  EXPECT_TRUE(std::isnan(hex2float(std::array<std::uint8_t, 4>{0x7F, 0xC0, 0x00, 0x00})));

  EXPECT_EQ(float2hex(1.5), (std::array<std::uint8_t, 4>{0x3F, 0xC0, 0x00, 0x00}));
  // 7F 7F FF FF is the largest finite single. 1e39 lies above it, so no bytes come back, yet an
  // infinite double still encodes as single infinity FF 80 00 00.
  EXPECT_EQ(float2hex(3.4028234663852886e38), (std::array<std::uint8_t, 4>{0x7F, 0x7F, 0xFF, 0xFF}));
  EXPECT_FALSE(float2hex(1e39).has_value());
  EXPECT_EQ(float2hex(-std::numeric_limits<double>::infinity()), (std::array<std::uint8_t, 4>{0xFF, 0x80, 0, 0}));
}

// The pair-returning wrappers fail on any input other than four bytes, with value 0.0, and fail on
// size 2 or an out-of-range value, with an empty array.
TEST(CommTool, FloatResultPairs) {
  auto read = array_to_float(bytes("3F 9D 70 A4"));
  EXPECT_EQ(read.result, FunctionResult::SUCCESS);
  EXPECT_EQ(read.value, 1.23);
  for (const ByteArray& wrong : {ByteArray{}, bytes("3F 9D 70"), bytes("3F 9D 70 A4 00")}) {
    auto failed = array_to_float(wrong);
    EXPECT_EQ(failed.result, FunctionResult::FAIL);
    EXPECT_EQ(failed.value, 0.0);
  }

  auto written = float_to_array(1.5, 4);
  EXPECT_EQ(written.result, FunctionResult::SUCCESS);
  EXPECT_EQ(written.value, bytes("3F C0 00 00"));
  for (auto [value, size] : {std::pair{1.5, std::size_t{2}}, std::pair{1e39, std::size_t{4}}}) {
    auto failed = float_to_array(value, size);
    EXPECT_EQ(failed.result, FunctionResult::FAIL);
    EXPECT_TRUE(failed.value.empty());
  }
}

}  // namespace
}  // namespace tarvic_core
