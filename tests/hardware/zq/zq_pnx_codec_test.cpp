// Byte layouts of the hand drivers, without any network: Inspire register frames and their
// decoding, DexHand control frames, reply parsing and configuration datagrams.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hardware/zq/pnx_test_support.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_Inspire.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_krt.hpp"

namespace tarvic_core::pnx {
namespace {

using testing::from_hex;
using testing::to_hex;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Inspire ----------------------------------------------------------------------------

TEST(InspireFrames, RequestFramesCarryHeadIdLengthCommandRegisterAndChecksum) {
  // Frame builders need a hand object for its ID and command fields, but building a frame sends
  // nothing.
  InspireHand hand("127.0.0.1");
  struct Case {
    const char* name;
    std::string frame;
    const char* hex;
  };
  // Layout: head EB 90, ID, length (3 plus the data size), command, register low byte then high
  // byte, data, and a checksum. The checksum is the low byte of the sum of every byte after the
  // head. For get_pos: 01+04+11+FE+05+0C = 0x125, giving 25.
  const Case cases[] = {
      {"get_pos", hand.read_frame(inspire::Register::POS_ACT, 12), "EB 90 01 04 11 FE 05 0C 25"},
      {"get_status", hand.read_frame(inspire::Register::STATUS, 6), "EB 90 01 04 11 4C 06 06 6E"},
      {"clean_error", hand.command_frame(inspire::Register::CLEAN_ERROR), "EB 90 01 04 12 EC 03 01 07"},
      {"calibration", hand.command_frame(inspire::Register::CALIBRATION), "EB 90 01 04 12 F1 03 01 0C"},
      {"set_angle",
       hand.request_frame(hand.kCmd_Handg3_Write, inspire::Register::ANGLE_SET,
                          inspire::pack_six_int16({1000, 1000, 1000, 1000, 1000, -1}).bytes),
       "EB 90 01 0F 12 CE 05 E8 03 E8 03 E8 03 E8 03 E8 03 FF FF 8A"},
      {"set_pos", hand.request_frame(hand.kCmd_Handg3_Write, inspire::Register::POS_SET,
                                     inspire::pack_six_int16({0, 0, 0, 0, 0, 0}).bytes),
       "EB 90 01 0F 12 C2 05 00 00 00 00 00 00 00 00 00 00 00 00 E9"},
  };
  // Each case is compared as spaced uppercase hex so that a mismatch shows the exact byte.
  for (const auto& c : cases) EXPECT_EQ(to_hex(c.frame), c.hex) << c.name;
}

// ID and the read command are changed after construction and show up in the next frame. Checksum:
// 02+04+21+FE+05+0C = 0x136, giving 36.
TEST(InspireFrames, FieldsAreReadFromTheObjectEachTime) {
  InspireHand hand("127.0.0.1");
  hand.ID = 2;
  hand.kCmd_Handg3_Read = 0x21;
  EXPECT_EQ(to_hex(hand.read_frame(inspire::Register::POS_ACT, 12)), "EB 90 02 04 21 FE 05 0C 36");
}

TEST(InspireFrames, SixValuesAreTruncatedAndMustFitSixteenBits) {
  struct Case {
    std::vector<double> values;
    const char* hex;  // nullptr: refused
  };
  // Values are truncated toward zero: 2.9 becomes 2 and -2.9 becomes -2, written FE FF. They are
  // then written as little-endian int16. A seventh value is dropped, fewer than six is refused,
  // and a value outside int16 after truncation is refused. 32767.9 truncates to 32767 and is kept.
  // NaN and infinity are refused.
  const Case cases[] = {
      {{2.9, -2.9, 0, 0, 0, 0}, "02 00 FE FF 00 00 00 00 00 00 00 00"},
      {{1, 2, 3, 4, 5, 6, 7}, "01 00 02 00 03 00 04 00 05 00 06 00"},
      {{-32768, 32767, 32767.9, -32768.9, 0, 0}, "00 80 FF 7F FF 7F 00 80 00 00 00 00"},
      {{1, 2, 3, 4, 5}, nullptr},
      {{}, nullptr},
      {{40000, 0, 0, 0, 0, 0}, nullptr},
      {{0, 0, 0, 0, 0, -32769}, nullptr},
      {{kNaN, 0, 0, 0, 0, 0}, nullptr},
      {{0, kInf, 0, 0, 0, 0}, nullptr},
  };
  for (const auto& c : cases) {
    // A refused encoding carries no bytes, so nothing partial can be sent.
    const EncodedFrame frame = inspire::pack_six_int16(c.values);
    if (c.hex) {
      EXPECT_TRUE(frame.ok()) << frame.error;
      EXPECT_EQ(to_hex(frame.bytes), c.hex);
    } else {
      EXPECT_FALSE(frame.ok()) << c.values.size();
      EXPECT_TRUE(frame.bytes.empty());
    }
  }
}

TEST(InspireFrames, RepliesAreDecodedBySelectorUpToTheChecksum) {
  // Reply head 90 EB, then ID, length 0F, command, register, twelve data bytes and a checksum.
  const std::string reply20 = from_hex("90 EB 01 0F 11 FE 05 E8 03 00 00 FF FF 01 00 10 27 00 80 5A");
  struct Case {
    std::string reply;
    const char* type;
    std::optional<std::vector<int>> values;
  };
  // "6short" reads the data as little-endian signed 16-bit pairs; "6byte" reads each data byte as
  // unsigned. A reply with no data decodes to an empty list, and an unknown selector gives
  // nullopt. The data range comes from the reply's size, not its length byte: the appended case
  // keeps 0F yet decodes seven values.
  const Case cases[] = {
      {reply20, "6short", std::vector<int>{1000, 0, -1, 1, 10000, -32768}},
      {reply20, "6byte", std::vector<int>{0xE8, 0x03, 0, 0, 0xFF, 0xFF, 0x01, 0, 0x10, 0x27, 0, 0x80}},
      {from_hex("90 EB 01 09 11 4C 06 00 01 02 03 04 05 77"), "6byte", std::vector<int>{0, 1, 2, 3, 4, 5}},
      {from_hex("90 EB 01 03 11 FE 05 99"), "6short", std::vector<int>{}},
      {from_hex("90 EB 01 03 11 FE 05 99"), "6byte", std::vector<int>{}},
      // An odd data length: the last value takes the checksum as its high byte.
      {reply20 + "\x7F", "6short", std::vector<int>{1000, 0, -1, 1, 10000, -32768, 0x7F5A}},
      {reply20, "6long", std::nullopt},
  };
  for (const auto& c : cases) {
    // Equality on the optional also separates nullopt from an empty list.
    EXPECT_EQ(inspire::decode(c.reply, c.type), c.values) << c.type << " " << to_hex(c.reply);
  }
}

// ---- DexHand control frames ---------------------------------------------------------------

TEST(DexHandFrames, ValuesAreBigEndianSinglesAndOnlyFiniteOverflowIsRefused) {
  // This is 2^128 - 2^103, halfway between the largest single (2^128 - 2^104) and 2^128.
  // Round-to-nearest-even sends it to infinity, which makes it the smallest finite double that
  // overflows a single.
  const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  struct Case {
    double value;
    const char* hex;  // nullptr: refused
  };
  // Infinities are encoded as single infinities and accepted. Only finite values that round past
  // the largest single are refused.
  const Case cases[] = {
      {6.0, "40 C0 00 00"},
      {-2.0, "C0 00 00 00"},
      {20.0, "41 A0 00 00"},
      {0.1, "3D CC CC CD"},
      {kInf, "7F 80 00 00"},
      {-kInf, "FF 80 00 00"},
      {std::numeric_limits<float>::max(), "7F 7F FF FF"},
      {std::nextafter(overflow, 0.0), "7F 7F FF FF"},  // rounds down to the largest single
      {overflow, nullptr},
      {1e300, nullptr},
      {-1e300, nullptr},
  };
  for (const auto& c : cases) {
    const EncodedFrame frame = krt::float32_be(c.value);
    if (c.hex) {
      EXPECT_EQ(to_hex(frame.bytes), c.hex) << c.value;
    } else {
      EXPECT_FALSE(frame.ok()) << c.value;
    }
  }
  const EncodedFrame nan = krt::float32_be(kNaN);
  ASSERT_TRUE(nan.ok());
  // Only the first byte of NaN is checked, since its payload bits are not fixed. 7F is a positive
  // sign plus the top exponent bits.
  EXPECT_EQ(to_hex(nan.bytes.substr(0, 1)), "7F");
}

TEST(DexHandFrames, FingerIdsTruncateOrMustBeWholeAndFitAByte) {
  struct Case {
    double id;
    bool truncate;
    int byte;  // -1: refused
  };
  // With truncate, the id is cut toward zero and must then fit 0 to 255. -0.5 becomes 0 and 255.99
  // becomes 255, while -1 and 256 are refused. Without truncate, the id must be whole: 2.9 is
  // refused and 3 is kept. NaN and infinity are refused either way.
  const Case cases[] = {{2.9, true, 2},   {2.9, false, -1}, {3, false, 3},      {7, true, 7},
                        {255, false, 255}, {256, true, -1},  {-1, true, -1},     {-0.5, true, 0},
                        {kNaN, true, -1},  {kInf, true, -1}, {255.99, true, 255}};
  for (const auto& c : cases) {
    const EncodedFrame frame = krt::finger_byte(c.id, c.truncate);
    if (c.byte < 0) {
      EXPECT_FALSE(frame.ok()) << c.id;
    } else {
      ASSERT_TRUE(frame.ok()) << c.id;
      // The byte is cast to unsigned char because char may be signed, and 255 would otherwise
      // compare as -1.
      EXPECT_EQ(static_cast<unsigned char>(frame.bytes.at(0)), c.byte) << c.id;
    }
  }
}

TEST(DexHandFrames, ControlFramesHaveLeadCodeZeroFingerThenValues) {
  using krt::ControlCode;
  struct Case {
    EncodedFrame frame;
    const char* hex;
  };
  // Each frame is lead 01, the control code, 00, the finger byte, then each value as a big-endian
  // single. The last argument is how many values the code needs. CLEAN_ERROR with none is just
  // four bytes.
  const Case cases[] = {
      {krt::control_frame(ControlCode::ANGLE, 2, {6.0}, 1), "01 02 00 02 40 C0 00 00"},
      {krt::control_frame(ControlCode::ANGLE_ALL, 0, {1, 2, 3, 4, 5, 6, 7}, 6),
       "01 11 00 00 3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00"},
      {krt::control_frame(ControlCode::POS_PID, 3, {1.0, 0.0, 0.5}, 3),
       "01 05 00 03 3F 80 00 00 00 00 00 00 3F 00 00 00"},
      {krt::control_frame(ControlCode::POS_LIMIT, 1, {0.0, 12.0}, 2), "01 08 00 01 00 00 00 00 41 40 00 00"},
      {krt::control_frame(ControlCode::VELOCITY_LIMIT, 4, {100.0}, 1), "01 09 00 04 42 C8 00 00"},
      {krt::control_frame(ControlCode::PWM, 0, {-200, 0, 0, 0, 0, 200}, 6),
       "01 14 00 00 C3 48 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 43 48 00 00"},
      {krt::control_frame(ControlCode::CLEAN_ERROR, 0, {}, 0), "01 F1 00 00"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.frame.ok()) << c.frame.error;
    EXPECT_EQ(to_hex(c.frame.bytes), c.hex);
  }
  // Five values where six are needed is refused. So is a value that overflows a single.
  EXPECT_FALSE(krt::control_frame(ControlCode::ANGLE_ALL, 0, {1, 2, 3, 4, 5}, 6).ok());
  EXPECT_FALSE(krt::control_frame(ControlCode::POS_PID, 1, {1, 1e300, 1}, 3).ok());
}

// ---- DexHand replies ----------------------------------------------------------------------

TEST(DexHandReplies, IntegersMustEachBeFollowedByOneSpace) {
  struct Case {
    std::optional<std::string> reply;
    // A nullopt reply stands for no reply at all.
    std::optional<std::vector<std::int64_t>> values;  // empty: a number-format failure
  };
  // A token must be followed by one space to count. The unterminated tail is dropped, which is why
  // "600" with no space and "ok" vanish. A token that is followed by a space must be a valid
  // signed int64. A leading space, a double space, "1\n" or a lone sign fails, as does 2^63.
  const Case cases[] = {
      {"100 200 300 400 500 600 ", std::vector<std::int64_t>{100, 200, 300, 400, 500, 600}},
      {"100 200 300 400 500 600", std::vector<std::int64_t>{100, 200, 300, 400, 500}},
      {"1 -2 +3 \r\n", std::vector<std::int64_t>{1, -2, 3}},
      {"1 2 ok", std::vector<std::int64_t>{1, 2}},
      {"9223372036854775807 ", std::vector<std::int64_t>{9223372036854775807}},
      {"", std::vector<std::int64_t>{}},
      {std::nullopt, std::vector<std::int64_t>{}},
      {"0 1.0 ", std::nullopt},
      {" 1 ", std::nullopt},
      {"1  2 ", std::nullopt},
      {"1 x 3 ", std::nullopt},
      {"1\n 2 ", std::nullopt},
      {"- ", std::nullopt},
      {"9223372036854775808 ", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = krt::string2int(c.reply);
    if (c.values) {
      EXPECT_EQ(parsed.result, FunctionResult::SUCCESS) << c.reply.value_or("None");
      EXPECT_EQ(parsed.values, *c.values) << c.reply.value_or("None");
    } else {
      // Only failing cases reach here, and all of them have a reply, so the dereference holds.
      EXPECT_EQ(parsed.result, FunctionResult::FAIL) << *c.reply;
      EXPECT_TRUE(parsed.values.empty());
      EXPECT_FALSE(parsed.error.empty());
    }
  }
}

TEST(DexHandReplies, RealsAcceptDecimalExponentAndSpecialWords) {
  // The spacing rule is the same as for integers. A leading or trailing dot and exponents are
  // accepted. 1e400 overflows to infinity and is kept rather than refused.
  const auto parsed = krt::string2float("1.5 -0.5 0 12 3e1 .25 5. -1E-2 +7 1e400 \n");
  ASSERT_EQ(parsed.result, FunctionResult::SUCCESS) << parsed.error;
  EXPECT_EQ(parsed.values, (std::vector<double>{1.5, -0.5, 0.0, 12.0, 30.0, 0.25, 5.0, -0.01, 7.0, kInf}));

  // The special words are matched without regard to case and may carry a sign.
  const auto words = krt::string2float("inf -Infinity NaN +nan ");
  ASSERT_EQ(words.result, FunctionResult::SUCCESS);
  ASSERT_EQ(words.values.size(), 4u);
  EXPECT_EQ(words.values[0], kInf);
  EXPECT_EQ(words.values[1], -kInf);
  EXPECT_TRUE(std::isnan(words.values[2]));
  EXPECT_TRUE(std::isnan(words.values[3]));

  // Refused: a lone dot, an exponent missing its mantissa or digits, a second dot, hex, a comma, a
  // partial word, a NaN payload, an underscore, a leading space and a tab.
  for (const char* bad : {". ", "e5 ", "1e ", "1.2.3 ", "0x10 ", "1,5 ", "infinit ", "nan(1) ", "1_0 ", " 1 ",
                          "1\t "}) {
    const auto failed = krt::string2float(std::string(bad));
    EXPECT_EQ(failed.result, FunctionResult::FAIL) << bad;
    EXPECT_TRUE(failed.values.empty()) << bad;
  }
}

// ---- DexHand configuration ----------------------------------------------------------------

TEST(DexHandConfiguration, DottedValuesAreFourDecimalBytes) {
  struct Case {
    std::uint8_t code;
    const char* text;
    const char* hex;  // nullptr: refused
  };
  // The first byte is the code, then the four parts as decimal bytes. Each part may carry
  // surrounding whitespace, a sign or leading zeros, and "-0" gives 0. Refused: a part count other
  // than four, a value outside 0 to 255, an empty part, an oversized number, colon-separated text,
  // and two numbers inside one part.
  const Case cases[] = {
      {krt::ConfigCode::SET_IP, "192.168.1.10", "23 C0 A8 01 0A"},
      {krt::ConfigCode::SET_IP, "010.001.000.255", "23 0A 01 00 FF"},
      {krt::ConfigCode::SET_IP, " 1 .+2.\t3.-0", "23 01 02 03 00"},
      {krt::ConfigCode::SET_SN, "1.2.3.4", "25 01 02 03 04"},
      {krt::ConfigCode::SET_MAC, "0.0.0.0", "24 00 00 00 00"},
      {krt::ConfigCode::SET_MAC, "0000000000000001.0.0.0", "24 01 00 00 00"},
      {krt::ConfigCode::SET_IP, "1.2.3", nullptr},
      {krt::ConfigCode::SET_IP, "1.2.3.4.5", nullptr},
      {krt::ConfigCode::SET_IP, "1.2.3.256", nullptr},
      {krt::ConfigCode::SET_IP, "1.2.3.-1", nullptr},
      {krt::ConfigCode::SET_IP, "1.2.3.", nullptr},
      {krt::ConfigCode::SET_IP, "1.2.3.99999999999999999999", nullptr},
      {krt::ConfigCode::SET_IP, "", nullptr},
      {krt::ConfigCode::SET_MAC, "AA:BB:CC:DD:EE:FF", nullptr},
      {krt::ConfigCode::SET_IP, "1.2.3.4 5", nullptr},
  };
  for (const auto& c : cases) {
    // A refused datagram has no bytes, the same rule as the other encoders.
    const EncodedFrame frame = krt::dotted_datagram(c.code, c.text);
    if (c.hex) {
      EXPECT_TRUE(frame.ok()) << c.text << ": " << frame.error;
      EXPECT_EQ(to_hex(frame.bytes), c.hex) << c.text;
    } else {
      EXPECT_FALSE(frame.ok()) << c.text;
      EXPECT_TRUE(frame.bytes.empty()) << c.text;
    }
  }
}

TEST(DexHandConfiguration, NamesAreSixteenBytesAndSidesExactWords) {
  // A name is 0x21 followed by exactly sixteen bytes, NUL-padded or cut.
  EXPECT_EQ(krt::name_datagram("abc").bytes, std::string("\x21" "abc") + std::string(13, '\0'));
  EXPECT_EQ(krt::name_datagram("").bytes, std::string("\x21") + std::string(16, '\0'));
  EXPECT_EQ(krt::name_datagram("abcdefghijklmnopqrst").bytes, "\x21" "abcdefghijklmnop");
  // Cut after the 16th byte even inside a character.
  EXPECT_EQ(krt::name_datagram("aaaaaaaaaaaaaaa\xC3\xA9").bytes, "\x21" "aaaaaaaaaaaaaaa\xC3");
  // Text that is not valid UTF-8 is refused.
  EXPECT_FALSE(krt::name_datagram("bad\xFF").ok());

  // A side is 0x22 followed by 01 for "right" or 00 for "left". Matching is exact and
  // case-sensitive, so "Right" and the empty string are refused.
  EXPECT_EQ(to_hex(krt::type_datagram("right").bytes), "22 01");
  EXPECT_EQ(to_hex(krt::type_datagram("left").bytes), "22 00");
  EXPECT_FALSE(krt::type_datagram("Right").ok());
  EXPECT_FALSE(krt::type_datagram("").ok());
}

TEST(HandText, Utf8ValidityFollowsTheStandard) {
  // Accepted: empty text, ASCII, two-, three- and four-byte sequences, and the highest code point,
  // U+10FFFF.
  for (const char* good : {"", "abc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(is_valid_utf8(good)) << to_hex(good);
  }
  // Refused: a byte that never appears in UTF-8, a truncated lead byte, overlong encodings, a
  // UTF-16 surrogate, a code point above U+10FFFF, a cut four-byte sequence, and a stray
  // continuation byte.
  for (const char* bad : {"\xFF", "\xC3", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF0\x9F\x98", "a\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << to_hex(bad);
  }
}

}  // namespace
}  // namespace tarvic_core::pnx
