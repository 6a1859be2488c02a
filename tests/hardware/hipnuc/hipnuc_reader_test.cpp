/*
 * Tests HipnucStreamReader, which takes raw serial bytes through feed, keeps an incomplete tail in
 * a buffer, and cuts and decodes frames. Each solution frame becomes a reading with quat,
 * angle_degree, angular_velocity and acceleration, and next_reading takes readings from a bounded
 * queue that keeps the newest. Frames with bad CRC or length are logged and skipped. Frames that
 * fail to decode are counted in dropped_frames, and their log lines are limited to a few before a
 * count. Records that decode but lack the solution fields are logged and skipped without counting
 * as dropped.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_reader.hpp"

#include <gtest/gtest.h>

#include "support/captured_log.hpp"
#include "support/stranger_flood.hpp"
#include "support/fake_hipnuc_imu.hpp"

namespace tarvic_core::hipnuc {
namespace {

using testing_support::hipnuc_frame;
using testing_support::hipnuc_solution_packet;
using testing_support::HipnucSolution;

std::string frame_with_w(float w) {
  HipnucSolution s;
  s.quat[0] = w;
  return hipnuc_frame(hipnuc_solution_packet(s));
}

// Readings order the quaternion x, y, z, w, so index 3 is the w that frame_with_w set as quat[0].
double w_of(const Json& reading) { return reading["quat"][3].get<double>(); }

TEST(HipnucStreamReaderTest, TurnsFramesIntoReadingsInOrder) {
  HipnucSolution s;
  s.quat[0] = 0.707f;
  s.quat[3] = 0.707f;
  s.euler[0] = 1.5f;
  s.gyr[2] = -2.25f;
  HipnucStreamReader reader("/dev/ttyUSB0");
  reader.feed(hipnuc_frame(hipnuc_solution_packet(s)));
  auto reading = reader.next_reading();
  ASSERT_TRUE(reading.has_value());
  // quat[0] and quat[3] of the solution appear at indices 3 and 2 of the reading. Acceleration Z
  // is HipnucSolution's default of 1.0.
  EXPECT_EQ(py_repr(*reading),
            "{'quat': [0.0, 0.0, 0.707, 0.707], 'angle_degree': [1.5, 0.0, 0.0], "
            "'angular_velocity': [0.0, 0.0, -2.25], 'acceleration': [0.0, 0.0, 1.0]}");
  EXPECT_FALSE(reader.next_reading().has_value());
}

TEST(HipnucStreamReaderTest, CutsEveryWayTheBytesArrive) {
  HipnucStreamReader reader("/dev/ttyUSB0");
  const std::string a = frame_with_w(0.25f), b = frame_with_w(0.5f), c = frame_with_w(0.75f);
  // Junk first, three frames in one read, the last one split.
  reader.feed("\x01\x02" + a + "\x33" + b + c.substr(0, 10));
  // The two complete frames and the junk around them are consumed. Only the ten bytes of the split
  // frame stay buffered until the rest arrives.
  EXPECT_EQ(reader.buffered(), 10u);
  reader.feed(c.substr(10));
  EXPECT_EQ(reader.buffered(), 0u);
  std::vector<double> ws;
  while (auto reading = reader.next_reading()) ws.push_back(w_of(*reading));
  EXPECT_EQ(ws, (std::vector<double>{0.25, 0.5, 0.75}));
}

TEST(HipnucStreamReaderTest, ABadFrameIsSkippedAndTheNextWaitsForMoreBytes) {
  CapturedLog log;
  HipnucStreamReader reader("/dev/ttyUSB0");
  std::string bad = frame_with_w(0.25f);
  // Flipping a payload bit breaks the CRC, so the first frame is rejected as an error frame.
  bad[10] ^= 0x40;
  reader.feed(bad + frame_with_w(0.5f));
  EXPECT_FALSE(reader.next_reading().has_value());
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "IMU: Error frame");
  // After an error frame, the good frame behind it is cut only on a later feed; an empty feed is
  // enough.
  reader.feed("");
  auto reading = reader.next_reading();
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(w_of(*reading), 0.5);
}

TEST(HipnucStreamReaderTest, BytesThatCannotBeginAFrameAreDropped) {
  HipnucStreamReader reader("/dev/ttyUSB0");
  reader.feed(std::string(5000, '\x11'));
  // Bytes that contain no 5A cannot begin a header, so all 5000 are discarded rather than
  // buffered.
  EXPECT_EQ(reader.buffered(), 0u);
  reader.feed(std::string(100, '\x11') + "\x5A");
  // A trailing 5A may be the first half of a header, so that one byte is kept.
  EXPECT_EQ(reader.buffered(), 1u);
  reader.feed(frame_with_w(1.0f).substr(1));
  auto reading = reader.next_reading();
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(w_of(*reading), 1.0);
}

TEST(HipnucStreamReaderTest, AStreamOfBadFramesStaysBounded) {
  CapturedLog log;
  HipnucStreamReader reader("/dev/ttyUSB0");
  // Every header announces a length of 1024 or more: each feed skips one and keeps the rest.
  std::string bad;
  for (int i = 0; i < 4000; ++i) bad += std::string("\x5A\xA5\x00\x04", 4);
  for (int i = 0; i < 5; ++i) reader.feed(bad);
  EXPECT_LE(reader.buffered(), HipnucStreamReader::BUFFER_LIMIT);
  reader.feed(frame_with_w(0.5f));
  // Each feed skips only one bad header, so empty feeds are repeated, up to 10000 times, until the
  // good frame is reached and queued.
  for (int i = 0; i < 10000 && !reader.queue().size(); ++i) reader.feed("");
  auto reading = reader.next_reading();
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(w_of(*reading), 0.5);
}

TEST(HipnucStreamReaderTest, UndecodableFramesAndIncompleteRecordsAreSkipped) {
  CapturedLog log;
  HipnucStreamReader reader("/dev/ttyUSB0");
  HipnucSolution nan_mag;
  nan_mag.mag[0] = NAN;
  const std::string quat_only = std::string("\xD1", 1) + testing_support::hipnuc_f32(1) +
                                testing_support::hipnuc_f32(0) + testing_support::hipnuc_f32(0) +
                                testing_support::hipnuc_f32(0);
  reader.feed(hipnuc_frame(hipnuc_solution_packet(nan_mag)) + hipnuc_frame(std::string("\xA0\x01", 2)) +
              hipnuc_frame(quat_only) + hipnuc_frame(std::string("\x62\x01\x00", 3) + std::string(5, '\0')) +
              frame_with_w(0.5f));
  // The NaN-magnetometer solution and the short 0xA0 packet fail to decode, making two dropped
  // frames. The quaternion-only and zero-node gateway frames decode, then their records are
  // skipped without being counted.
  EXPECT_EQ(reader.dropped_frames(), 2u);
  auto reading = reader.next_reading();
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(w_of(*reading), 0.5);
  int errors = 0;
  for (const auto& entry : log.entries()) errors += entry.severity == "ERROR";
  EXPECT_EQ(errors, 4);  // two frames dropped, two records skipped
}

// Mend: a device or a line that keeps sending frames that cannot be decoded writes a few lines
// a second, then how many were left out, not one line per frame.
TEST(HipnucStreamReaderTest, UndecodableFramesWriteAFewLinesThenACount) {
  // FrozenLogWindow keeps the log limiter in one window, so all twenty drops fall under the same
  // limit.
  testing_support::FrozenLogWindow window;
  CapturedLog log;
  HipnucStreamReader reader("/dev/ttyUSB7");
  std::string frames;
  for (int i = 0; i < 20; ++i) frames += hipnuc_frame(std::string("\xA0\x01", 2));
  reader.feed(frames);
  EXPECT_EQ(reader.dropped_frames(), 20u);
  window.tell();
  const auto lines = testing_support::bounded_lines(log.messages(), "USB IMU Hipnuc /dev/ttyUSB7 frame dropped: ",
                                                    "USB IMU Hipnuc frame dropped");
  // Twenty drops give five per-frame lines naming the device, and one count line for the other
  // fifteen: six messages in all.
  EXPECT_EQ(lines.written, 5u);
  EXPECT_EQ(lines.left_out, 15u);
  EXPECT_EQ(log.messages().size(), 6u);
}

TEST(HipnucStreamReaderTest, TheSocketFormRoundsToThreeDecimals) {
  HipnucSolution s;
  s.quat[1] = 0.70710677f;
  s.euler[0] = 179.9996f;
  s.acc[0] = -0.0004f;
  HipnucStreamReader reader("/dev/ttyUSB0", {.round_decimals = 3});
  reader.feed(hipnuc_frame(hipnuc_solution_packet(s)));
  auto reading = reader.next_reading();
  ASSERT_TRUE(reading.has_value());
  // Rounding to three decimals: 0.70710677 gives 0.707 and 179.9996 gives 180.0, while -0.0004
  // gives -0.0, keeping its sign. The quaternion w of 1.0 is the HipnucSolution default.
  EXPECT_EQ(py_repr(*reading),
            "{'quat': [0.707, 0.0, 0.0, 1.0], 'angle_degree': [180.0, 0.0, 0.0], "
            "'angular_velocity': [0.0, 0.0, 0.0], 'acceleration': [-0.0, 0.0, 1.0]}");
}

TEST(HipnucStreamReaderTest, QueueKeepsTheNewestSixteen) {
  HipnucStreamReader reader("/dev/ttyUSB0");
  std::string burst;
  for (int i = 0; i < 20; ++i) burst += frame_with_w(static_cast<float>(i));
  reader.feed(burst);
  // The queue holds sixteen, so twenty frames drop the four oldest, and the first reading left has
  // w = 4.
  EXPECT_EQ(reader.queue().dropped(), 4u);
  EXPECT_EQ(w_of(*reader.next_reading()), 4.0);
}

}  // namespace
}  // namespace tarvic_core::hipnuc
