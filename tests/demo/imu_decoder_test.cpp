/*
 * Drives the IMU serial decoder one byte at a time and checks what it reports. The tests cover the
 * Modbus CRC and its byte order, how frame payloads turn into floats, which frames complete a
 * motion-plus-angle pair, and how a readings record becomes display text. feed builds a fresh
 * decoder for each stream. It collects the decoder's messages and one measurement text per
 * completed pair, and it keeps the readings left at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_test_support.hpp"
#include "tarvic_core/demo/zq_demo_imu.hpp"

namespace tarvic_core::demo {
namespace {

using testing_support::imu_frame;

// Read in this z, y, x order, the gyro slots 5, 6, 7 land as angularVelocity {7, 6, 5}, and the
// acceleration slots 0, 0, 4 land as {4, 0, 0}.
const std::vector<float> kMotion{1, 2, 3, 0, 0, 4, 5, 6, 7, 99};  // mag z,y,x; acc z,y,x; gyro z,y,x; unused
// Its gyro slots give {70, 60, 50}, so the expected angularVelocity shows whether this frame's
// values were kept.
const std::vector<float> kMotion2{10, 20, 30, 0, 0, 1, 50, 60, 70, 99};
const std::vector<float> kAngle{11, 12, 13, 99};  // euler z, y, x; unused

TEST(ImuChecksum, ModbusCrcTravelsLowByteFirst) {
  const std::string text = "123456789";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(crc16_modbus(bytes), 0x4B37);
  const std::vector<std::uint8_t> low_first{0x37, 0x4B}, high_first{0x4B, 0x37};
  // checkSum accepts the two CRC bytes only low byte first, 0x37 then 0x4B.
  EXPECT_TRUE(checkSum(bytes, low_first));
  EXPECT_FALSE(checkSum(bytes, high_first));
}

TEST(ImuChecksum, FloatsComeOutLastFirstAndTheInputIsReversed) {
  const std::string frame = imu_frame({1.5f, -2.0f});
  // The first float of an imu_frame starts at offset 7, and two floats span 8 bytes.
  std::vector<std::uint8_t> payload(frame.begin() + 7, frame.begin() + 15);
  const std::vector<std::uint8_t> original = payload;
  const std::vector<float> floats = hex_to_ieee(payload);
  EXPECT_EQ(floats, (std::vector<float>{-2.0f, 1.5f}));
  // hex_to_ieee reverses its argument in place, so a caller that needs the raw bytes afterwards
  // must copy them first.
  EXPECT_EQ(payload, std::vector<std::uint8_t>(original.rbegin(), original.rend()));
}

struct DecoderRun {
  std::vector<std::string> messages;
  std::vector<std::string> texts;
  ImuReadings last;
};

DecoderRun feed(const std::string& bytes) {
  DecoderRun run;
  ImuFrameDecoder decoder([&](const std::string& m) { run.messages.push_back(m); },
                          [&](const ImuReadings& r) { run.texts.push_back(measurement_text(r)); });
  // Bytes go in one at a time, so every case also checks that the decoder keeps partial-frame
  // state between calls.
  for (char c : bytes) decoder.handleSerialData(static_cast<std::uint8_t>(c));
  run.last = decoder.readings;
  return run;
}

struct StreamCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> messages;
  std::size_t texts;
  std::array<float, 3> angular;  // after the stream
};

TEST(ImuDecoder, ByteStreamTable) {
  const std::string m = imu_frame(kMotion), a = imu_frame(kAngle);
  // A header with length byte 0 and two trailing bytes is reported as an unsupported length, and
  // the decoder must still find the motion frame behind it.
  const std::string zero_len{'\xAA', '\x55', '\x00', '\x01', '\x02'};
  // A repeat of the frame kind already held is reported with its length byte (44 for motion, 20
  // for angle) and dropped, and angular {7, 6, 5} shows that the first motion values survive. A
  // frame failing its CRC still completes the pair but leaves its values at zero.
  const std::vector<StreamCase> cases{
      {"motion then angle", m + a, {}, 1, {7, 6, 5}},
      {"angle then motion", a + m, {}, 1, {7, 6, 5}},
      {"junk before the header", std::string("\x01\x55\x02", 3) + m + a, {}, 1, {7, 6, 5}},
      {"stray AA before the header keeps the frame", "\xAA" + m + a, {}, 1, {7, 6, 5}},
      {"stray AA then junk", std::string("\xAA\x01\x02", 3) + m + a, {}, 1, {7, 6, 5}},
      {"length 0 is unsupported", zero_len + m + a, {"该数据处理类没有提供该 0 的解析", "或数据错误"}, 1, {7, 6, 5}},
      {"second motion frame before the angle", m + imu_frame(kMotion2) + a,
       {"该数据处理类没有提供该 44 的解析", "或数据错误"}, 1, {7, 6, 5}},
      {"second angle frame before the motion", a + a + m, {"该数据处理类没有提供该 20 的解析", "或数据错误"}, 1, {7, 6, 5}},
      {"bad CRC still counts toward the pair", imu_frame(kMotion, false, true) + a, {"校验失败"}, 1, {0, 0, 0}},
      {"CRC high byte first fails", imu_frame(kMotion, true) + a, {"校验失败"}, 1, {0, 0, 0}},
      {"only one kind gives no text", m, {}, 0, {7, 6, 5}},
      {"two pairs give two texts", m + a + imu_frame(kMotion2) + a, {}, 2, {70, 60, 50}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DecoderRun run = feed(c.bytes);
    EXPECT_EQ(run.messages, c.messages);
    EXPECT_EQ(run.texts.size(), c.texts);
    EXPECT_EQ(run.last.angularVelocity, c.angular);
  }
}

TEST(ImuDecoder, LongestFrameWaitsFor260Bytes) {
  // Length byte 255 means 3 header bytes, 255 body bytes and 2 CRC bytes, 260 in all. These 259
  // bytes leave the decoder waiting, and one more byte completes the frame.
  std::string bytes{'\xAA', '\x55', '\xFF'};
  bytes += std::string(256, '\x00');
  DecoderRun run = feed(bytes);
  EXPECT_TRUE(run.messages.empty());
  run = feed(bytes + '\x00');
  EXPECT_EQ(run.messages, (std::vector<std::string>{"该数据处理类没有提供该 255 的解析", "或数据错误"}));
}

TEST(ImuDecoder, ValuesLandOnTheirAxes) {
  const DecoderRun run = feed(imu_frame(kMotion) + imu_frame(kAngle));
  EXPECT_EQ(run.last.angularVelocity, (std::array<float, 3>{7, 6, 5}));
  // The acceleration slots 0, 0, 4 give x 4, which the text below shows as -9.80 on x.
  EXPECT_EQ(run.last.acceleration, (std::array<float, 3>{4, 0, 0}));
  EXPECT_EQ(run.last.magnetometer, (std::array<float, 3>{3, 2, 1}));
  EXPECT_EQ(run.last.angle_degree, (std::array<float, 3>{13, 12, 11}));
  ASSERT_EQ(run.texts.size(), 1u);
  EXPECT_EQ(run.texts[0],
            "\n加速度(m/s²)：\n    x轴：-9.80\n    y轴：-0.00\n    z轴：-0.00\n\n"
            "角速度(rad/s)：\n    x轴：7.00\n    y轴：6.00\n    z轴：5.00\n\n"
            "欧拉角(°)：\n    x轴：13.00\n    y轴：12.00\n    z轴：11.00\n\n"
            "磁场：\n    x轴：3.00\n    y轴：2.00\n    z轴：1.00\n");
}

TEST(ImuMeasurementText, AccelerationIsTheReversedDirectionAtGravity) {
  struct Case {
    std::array<float, 3> raw;
    const char* expected;
  };
  // measurement_text scales the raw acceleration to length 9.8 and flips its sign. For example,
  // {3, 0, 4} has length 5, so x is -0.6 × 9.8 = -5.88 and z is -0.8 × 9.8 = -7.84. A zero vector
  // stays 0.00 rather than -0.00.
  const std::vector<Case> cases{
      {{0, 0, 1}, "    x轴：-0.00\n    y轴：-0.00\n    z轴：-9.80\n"},
      {{0, 0, -2}, "    x轴：-0.00\n    y轴：-0.00\n    z轴：9.80\n"},
      {{3, 0, 4}, "    x轴：-5.88\n    y轴：-0.00\n    z轴：-7.84\n"},
      {{0, 0, 0}, "    x轴：0.00\n    y轴：0.00\n    z轴：0.00\n"},
  };
  for (const Case& c : cases) {
    ImuReadings r;
    r.acceleration = c.raw;
    const std::string text = measurement_text(r);
    // The prefix ends at the newline that closes the acceleration block, so only those three axis
    // lines are compared.
    EXPECT_EQ(text.substr(0, text.find("\n\n角速度") + 1), std::string("\n加速度(m/s²)：\n") + c.expected);
    // The other fields of a default ImuReadings print as zero.
    EXPECT_NE(text.find("角速度(rad/s)：\n    x轴：0.00\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvic_core::demo
