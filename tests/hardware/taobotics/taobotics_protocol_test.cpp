// The Taobotics frame parser, byte by byte.
#include "tarvic_core/hardware/taobotics/taobotics_protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_taobotics_imu.hpp"

namespace tarvic_core::taobotics {
namespace {

using testing_support::taobotics_angle_frame;
using testing_support::taobotics_frame;
using testing_support::taobotics_motion_frame;

using Values = std::array<double, 3>;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Feeds a byte string and keeps what the parser answered and wrote.
struct Feeder {
  TaoboticsRecord record;
  std::ostringstream out;
  int successes = 0;
  // Index of every byte that answered SUCCESS, counted over all feeds.
  std::vector<std::size_t> success_at;
  std::size_t fed = 0;

  void feed(const std::string& data) {
    for (const char c : data) {
      const auto result = handle_serial_data(record, static_cast<std::uint8_t>(c), out);
      if (result) {
        EXPECT_EQ(*result, FunctionResult::SUCCESS);
        ++successes;
        success_at.push_back(fed);
      }
      ++fed;
    }
  }
  std::string take_output() {
    std::string text = out.str();
    out.str("");
    return text;
  }
};

const std::string kUnknownLines(int length) {
  return "该数据处理类没有提供该 " + std::to_string(length) + " 的解析\n或数据错误\n";
}

std::string flip_bit(std::string frame, std::size_t position) {
  frame[position] = static_cast<char>(frame[position] ^ 0x10);
  return frame;
}

std::string crc_high_first(std::string frame) {
  std::swap(frame[frame.size() - 1], frame[frame.size() - 2]);
  return frame;
}

const std::string kMotion = taobotics_motion_frame({1, 2, 3}, {0.5f, -0.25f, 1}, {10, 20, -30});
const std::string kAngle = taobotics_angle_frame({1.0f, -2.5f, 90.0f});

TEST(TaoboticsChecksum, ModbusCrcLowByteFirst) {
  const std::string digits = "123456789";
  const std::vector<std::uint8_t> list(digits.begin(), digits.end());
  const std::vector<std::uint8_t> low_first{0x37, 0x4B}, high_first{0x4B, 0x37}, one{0x37};
  EXPECT_TRUE(checksum(list, low_first));
  EXPECT_FALSE(checksum(list, high_first));
  EXPECT_FALSE(checksum(list, one));
  EXPECT_EQ(testing_support::taobotics_test_crc(digits), 0x4B37);
}

TEST(TaoboticsChecksum, NumbersAreLittleEndianSinglesInOrder) {
  const std::vector<std::uint8_t> raw{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0x00, 0x00,
                                      0xC0, 0x7F, 0x00, 0x00, 0x80, 0xFF, 0x01, 0x02};
  const auto numbers = hex_to_ieee(raw);
  ASSERT_EQ(numbers.size(), 4u);  // the two trailing bytes make no number
  EXPECT_EQ(numbers[0], 1.0);
  EXPECT_EQ(numbers[1], -2.5);
  EXPECT_TRUE(std::isnan(numbers[2]));
  EXPECT_EQ(numbers[3], -std::numeric_limits<double>::infinity());
  // The exact single-precision value, widened.
  const auto tenth = hex_to_ieee(std::vector<std::uint8_t>{0xCD, 0xCC, 0xCC, 0x3D});
  EXPECT_EQ(tenth[0], static_cast<double>(0.1f));
}

TEST(TaoboticsParser, TheAngleExampleByteByByte) {
  const std::string frame = bytes({0xAA, 0x55, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x20, 0xC0, 0, 0,
                                   0xB4, 0x42, 0xAE, 0x57});
  ASSERT_EQ(frame, kAngle);  // the test frame builder agrees with the published bytes
  Feeder f;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const auto result = handle_serial_data(f.record, static_cast<std::uint8_t>(frame[i]), f.out);
    EXPECT_FALSE(result.has_value()) << i;
    EXPECT_EQ(f.record.key, i + 1 == frame.size() ? 0 : static_cast<int>(i + 1)) << i;
  }
  EXPECT_EQ(f.record.angle_degree, (Values{1.0, -2.5, 90.0}));
  EXPECT_EQ(f.record.pub_flag, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(f.record.angular_velocity, (Values{}));
  EXPECT_EQ(f.take_output(), "");
}

TEST(TaoboticsParser, TheMotionExample) {
  const std::string frame = taobotics_frame({0, 1, 2, 3, 0.5f, -0.25f, 1, 10, 20, -30});
  ASSERT_EQ(frame.size(), MOTION_FRAME_LENGTH);
  EXPECT_EQ(frame.substr(47), bytes({0x6B, 0x50}));
  Feeder f;
  f.feed(frame);
  EXPECT_EQ(f.record.angular_velocity, (Values{1, 2, 3}));
  EXPECT_EQ(f.record.acceleration, (Values{0.5, -0.25, 1}));
  EXPECT_EQ(f.record.magnetometer, (Values{10, 20, -30}));
  EXPECT_EQ(f.record.angle_degree, (Values{}));
  EXPECT_EQ(f.record.pub_flag, (std::array<bool, 2>{false, true}));
  EXPECT_EQ(f.successes, 0);
}

TEST(TaoboticsParser, ASetInEitherOrderSucceedsOnItsLastByte) {
  for (const auto& [first, second] : {std::pair{kMotion, kAngle}, std::pair{kAngle, kMotion}}) {
    Feeder f;
    f.feed(first + second);
    EXPECT_EQ(f.success_at, (std::vector<std::size_t>{first.size() + second.size() - 1}));
    EXPECT_EQ(f.record.pub_flag, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(f.record.angle_degree, (Values{1.0, -2.5, 90.0}));
    EXPECT_EQ(f.record.angular_velocity, (Values{1, 2, 3}));
    EXPECT_EQ(f.take_output(), "");
  }
}

TEST(TaoboticsParser, AFrameFailingItsCrcKeepsTheValuesAndCountsForItsSet) {
  const std::string motion2 = taobotics_motion_frame({7, 8, 9}, {4, 5, 6}, {1, 1, 1});
  const std::string angle2 = taobotics_angle_frame({5, 6, 7});
  struct Case {
    const char* name;
    std::string bad;
    std::string other;
  };
  const std::vector<Case> cases{
      {"motion payload bit", flip_bit(motion2, 20), kAngle},
      {"motion length-byte-covered bit", flip_bit(motion2, 4), kAngle},
      {"motion crc high first", crc_high_first(motion2), kAngle},
      {"angle payload bit", flip_bit(angle2, 12), kMotion},
      {"angle crc high first", crc_high_first(angle2), kMotion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Feeder f;
    // Values from a first complete set, then the damaged frame and a good one of the other kind.
    f.feed(kMotion + kAngle);
    ASSERT_EQ(f.successes, 1);
    f.feed(c.bad);
    EXPECT_EQ(f.take_output(), "校验失败\n");
    EXPECT_EQ(f.record.angular_velocity, (Values{1, 2, 3}));
    EXPECT_EQ(f.record.angle_degree, (Values{1.0, -2.5, 90.0}));
    f.feed(c.other);
    EXPECT_EQ(f.successes, 2);
    EXPECT_EQ(f.record.pub_flag, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(f.take_output(), "");
  }
}

TEST(TaoboticsParser, AnUnknownLengthIsRejectedAtOnceAndTheNextFrameParses) {
  for (const int length : {0, 1, 0x10, 0x15, 0x2B, 0x2D, 0x55, 0xAA, 255}) {
    SCOPED_TRACE(length);
    Feeder f;
    f.feed(bytes({0xAA, 0x55, length}));
    EXPECT_EQ(f.take_output(), kUnknownLines(length));
    EXPECT_EQ(f.record.pub_flag, (std::array<bool, 2>{true, true}));
    // The frame right behind it is not swallowed as the rest of a long candidate.
    f.feed(kAngle);
    EXPECT_EQ(f.record.angle_degree, (Values{1.0, -2.5, 90.0}));
    EXPECT_EQ(f.take_output(), "");
  }
}

TEST(TaoboticsParser, JunkAheadOfAFrameIsSkipped) {
  struct Case {
    const char* name;
    std::string junk;
    std::string output;
  };
  const std::vector<Case> cases{
      {"plain bytes", bytes({0x00, 0x55, 0x14, 0x01, 0xFF}), ""},
      {"a stray 0xAA", bytes({0xAA}), ""},
      {"two stray 0xAA", bytes({0xAA, 0xAA}), ""},
      {"0xAA then a byte", bytes({0xAA, 0x01}), ""},
      {"a header with an unknown length", bytes({0xAA, 0x55, 0x07, 0x00}), kUnknownLines(7)},
      {"a header whose length byte is 0xAA", bytes({0xAA, 0x55}), kUnknownLines(0xAA)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Feeder f;
    f.feed(c.junk + kMotion);
    EXPECT_EQ(f.record.angular_velocity, (Values{1, 2, 3}));
    EXPECT_EQ(f.record.magnetometer, (Values{10, 20, -30}));
    EXPECT_EQ(f.take_output(), c.output);
  }
}

// A candidate that turns out bad must not take the valid frame behind it along: the search
// starts again at the byte after the candidate's 0xAA.
TEST(TaoboticsParser, AValidFrameBehindAnUnfinishedCandidateIsFound) {
  struct Case {
    const char* name;
    std::string junk;
    std::string output;
  };
  const std::vector<Case> cases{
      // A motion header whose 49 bytes take in the whole angle frame and fail the CRC.
      {"cut motion frame", kMotion.substr(0, 10), "校验失败\n"},
      {"cut angle frame", kAngle.substr(0, 20), "校验失败\n"},
      {"bare motion header", bytes({0xAA, 0x55, 0x2C}), "校验失败\n"},
      // The angle frame lies wholly inside the failed candidate and is found in its bytes.
      {"motion header and four bytes", bytes({0xAA, 0x55, 0x2C, 0, 0, 0, 0}), "校验失败\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Feeder f;
    f.feed(c.junk + kAngle + std::string(MOTION_FRAME_LENGTH, '\0'));
    EXPECT_EQ(f.record.angle_degree, (Values{1.0, -2.5, 90.0}));
    EXPECT_EQ(f.take_output(), c.output);
    // The parser hunts again afterwards.
    f.feed(kMotion);
    EXPECT_EQ(f.record.angular_velocity, (Values{1, 2, 3}));
  }
}

TEST(TaoboticsParser, AFrameInsideAFailedCandidateIsFoundWithoutMoreBytes) {
  // AA 55 2C, four bytes, the angle frame (25), and 17 more bytes: 49 bytes, CRC wrong. The
  // angle frame is complete inside them, so it is taken when the candidate fails.
  Feeder f;
  f.feed(bytes({0xAA, 0x55, 0x2C, 0, 0, 0, 0}) + kAngle + std::string(16, '\x01'));
  EXPECT_EQ(f.record.key, 48);
  EXPECT_EQ(f.record.angle_degree, (Values{}));
  f.feed(bytes({0x01}));
  EXPECT_EQ(f.record.angle_degree, (Values{1.0, -2.5, 90.0}));
  // The failed motion candidate and the angle frame make a set, closed by this same byte.
  EXPECT_EQ(f.successes, 1);
  EXPECT_EQ(f.take_output(), "校验失败\n");
}

TEST(TaoboticsParser, AStreamOfOneKindKeepsUpdating) {
  Feeder f;
  for (float x = 1; x <= 5; ++x) {
    f.feed(taobotics_motion_frame({x, 0, 0}, {0, 0, x}, {0, x, 0}));
    EXPECT_EQ(f.record.angular_velocity, (Values{x, 0, 0}));
    EXPECT_EQ(f.record.acceleration, (Values{0, 0, x}));
    EXPECT_EQ(f.record.magnetometer, (Values{0, x, 0}));
  }
  EXPECT_EQ(f.successes, 0);
  EXPECT_EQ(f.record.pub_flag, (std::array<bool, 2>{false, true}));
  EXPECT_EQ(f.take_output(), "");
  // A damaged repeat still says so and changes nothing.
  f.feed(flip_bit(taobotics_motion_frame({9, 9, 9}, {9, 9, 9}, {9, 9, 9}), 30));
  EXPECT_EQ(f.take_output(), "校验失败\n");
  EXPECT_EQ(f.record.angular_velocity, (Values{5, 0, 0}));
  // The other kind closes the set as before.
  f.feed(kAngle);
  EXPECT_EQ(f.successes, 1);
  EXPECT_EQ(f.record.pub_flag, (std::array<bool, 2>{true, true}));
  // The same with the angle frames repeating.
  f.feed(kAngle + taobotics_angle_frame({3, 4, 5}));
  EXPECT_EQ(f.record.angle_degree, (Values{3, 4, 5}));
  EXPECT_EQ(f.successes, 1);
}

TEST(TaoboticsParser, AnEmptyOrCutStreamChangesNoValue) {
  Feeder f;
  f.feed("");
  EXPECT_EQ(f.record.key, 0);
  f.feed(kMotion.substr(0, 30));
  EXPECT_EQ(f.record.key, 30);
  EXPECT_EQ(f.record.angular_velocity, (Values{}));
  EXPECT_EQ(f.record.pub_flag, (std::array<bool, 2>{true, true}));
  // The rest comes later (the next read) and completes the frame.
  f.feed(kMotion.substr(30));
  EXPECT_EQ(f.record.angular_velocity, (Values{1, 2, 3}));
}

TEST(TaoboticsParser, ARecordInAStateItNeverLeavesIsHuntedAfresh) {
  for (const int key : {-7, 49, 1000}) {
    Feeder f;
    f.record.key = key;
    f.feed(kAngle);
    EXPECT_EQ(f.record.angle_degree, (Values{1.0, -2.5, 90.0})) << key;
  }
  Feeder f;
  f.record.key = 10;
  f.record.buff[2] = 0x99;  // a length this parser never keeps
  f.feed(kAngle);
  EXPECT_EQ(f.record.angle_degree, (Values{1.0, -2.5, 90.0}));
}

// Random junk, biased towards header pieces, ahead of a valid frame: the frame is always
// found once enough bytes followed to finish any candidate that began in the junk.
TEST(TaoboticsParser, NoValidFrameIsLostBehindRandomJunk) {
  std::mt19937 random(2026);
  const std::vector<std::string> pieces{bytes({0xAA}),       bytes({0xAA, 0x55}), bytes({0xAA, 0x55, 0x2C}),
                                        bytes({0xAA, 0x55, 0x14}), bytes({0x55}),       bytes({0x00})};
  Feeder f;
  for (int round = 0; round < 2000; ++round) {
    std::string junk;
    const int parts = static_cast<int>(random() % 12);
    for (int i = 0; i < parts; ++i) {
      if (random() % 2 == 0) {
        junk += pieces[random() % pieces.size()];
      } else {
        junk.push_back(static_cast<char>(random() % 256));
      }
    }
    const float v = static_cast<float>(round);
    const bool motion = random() % 2 == 0;
    const std::string frame = motion ? taobotics_motion_frame({v, -v, 1}, {2, v, 3}, {v, 4, 5})
                                     : taobotics_angle_frame({v, 0.5f, -v});
    f.feed(junk + frame + std::string(MOTION_FRAME_LENGTH, '\0'));
    if (motion) {
      ASSERT_EQ(f.record.angular_velocity, (Values{v, -v, 1})) << round;
      ASSERT_EQ(f.record.magnetometer, (Values{v, 4, 5})) << round;
    } else {
      ASSERT_EQ(f.record.angle_degree, (Values{v, 0.5, -v})) << round;
    }
  }
}

// The bulk form (the readers' path) must leave what byte-by-byte feeding leaves: the values,
// the parse state, the lines written and the sets counted, however the reads split the stream.
TEST(TaoboticsParserTest, BulkFeedingMatchesFeedingByteByByte) {
  std::mt19937 random(99);
  std::string stream;
  for (int i = 0; i < 300; ++i) {
    const float v = static_cast<float>(i);
    const int pick = static_cast<int>(random() % 4);
    if (pick == 0) stream += taobotics_motion_frame({v, 1, 2}, {3, v, 4}, {5, 6, v});
    if (pick == 1) stream += taobotics_angle_frame({v, -v, 0.25f});
    if (pick == 2) {
      std::string damaged = taobotics_angle_frame({v, v, v});
      damaged[10] = static_cast<char>(damaged[10] ^ 0x10);
      stream += damaged;
    }
    const int junk = static_cast<int>(random() % 8);
    for (int k = 0; k < junk; ++k) stream += static_cast<char>(random() % 3 == 0 ? 0xAA : random() % 256);
  }
  Feeder by_byte;
  by_byte.feed(stream);
  TaoboticsRecord record;
  std::ostringstream out;
  std::size_t sets = 0;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min<std::size_t>(1 + random() % 97, stream.size() - at);
    sets += handle_serial_data(
        record, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(stream.data()) + at, n), out);
    at += n;
  }
  EXPECT_EQ(sets, static_cast<std::size_t>(by_byte.successes));
  EXPECT_EQ(out.str(), by_byte.out.str());
  EXPECT_EQ(record.angle_degree, by_byte.record.angle_degree);
  EXPECT_EQ(record.angular_velocity, by_byte.record.angular_velocity);
  EXPECT_EQ(record.magnetometer, by_byte.record.magnetometer);
  EXPECT_EQ(record.key, by_byte.record.key);
  EXPECT_EQ(record.pub_flag, by_byte.record.pub_flag);
  EXPECT_EQ(record.decoded, by_byte.record.decoded);
  EXPECT_GT(sets, 10u);
}

}  // namespace
}  // namespace tarvic_core::taobotics
