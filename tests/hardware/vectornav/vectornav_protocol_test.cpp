// The VectorNav text lines: which lines fill a record and how, the datagram text of a record,
// and the line reader that cuts a serial byte stream into whole lines.
#include "tarvic_core/hardware/vectornav/vectornav_protocol.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "support/fake_vectornav_imu.hpp"

namespace tarvic_core::vectornav {
namespace {

using imu_reader::ImuRecord;
using testing_support::vnymr_example_line;
using testing_support::vnymr_sentence;

// The record the example line must give: the line's first three fields land in angle_degree in
// reverse order, so +006.380,+000.023,-001.953 becomes {-1.953, 0.023, 6.38}. Fields 7 to 9 fill
// acceleration and fields 10 to 12 fill angular_velocity, both in line order. The quaternion keeps
// its default.
const ImuRecord kExampleRecord = [] {
  ImuRecord r;
  r.angle_degree = {-1.953, 0.023, 6.38};
  r.angular_velocity = {-0.001222, -0.00045, -0.001218};
  r.acceleration = {0.005, 0.344, -9.758};
  return r;
}();

// The quaternion is printed as four zeros, and each double is printed in its shortest form, so the
// line's -0.000450 is written as -0.00045.
const std::string kExampleDatagram =
    "{'quat': [0, 0, 0, 0], 'angle_degree': [-1.953, 0.023, 6.38], 'angular_velocity': [-0.001222, -0.00045, "
    "-0.001218], 'acceleration': [0.005, 0.344, -9.758]}";

// A full round trip: line to record, record to text, and text back through parse_imu_datagram to
// an equal record.
TEST(VnymrLineTest, TheExampleLineFillsTheRecordAndItsDatagram) {
  std::string error;
  const auto record = parse_vnymr_line(vnymr_example_line(), error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(*record, kExampleRecord);
  EXPECT_EQ(vnymr_datagram_text(*record), kExampleDatagram);
  // Pinning the length makes any change in number formatting or spacing show up here.
  EXPECT_EQ(kExampleDatagram.size(), 155u);
  // The receive thread's strict parser reads it back to the same doubles.
  std::string parse_error;
  EXPECT_EQ(imu_reader::parse_imu_datagram(vnymr_datagram_text(*record), parse_error), kExampleRecord) << parse_error;
}

// Every form below must give the same record: the text from '*' on is dropped without being
// verified, and CR and LF are stripped.
TEST(VnymrLineTest, AcceptedFormsOfAWholeLine) {
  const std::string body =
      "$VNYMR,+006.380,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218";
  const std::vector<std::string> lines = {
      body + "*64\r\n",  // as sent
      body + "*00\r\n",  // the checksum is not checked
      body + "*64\n",    body + "*64", body + "\r\n",  // line ends and the checksum are optional
      body + "*6",       // a cut checksum still leaves the numbers whole
  };
  for (const auto& line : lines) {
    std::string error;
    const auto record = parse_vnymr_line(line, error);
    ASSERT_TRUE(record) << line << ": " << error;
    EXPECT_EQ(*record, kExampleRecord) << line;
  }
}

// Here field 1 is -090, field 2 is 9. and field 3 is +0.5, giving angle_degree {0.5, 9.0, -90.0}.
// The exponent form 1e-3 is read, a whole value is printed with ".0", -0.000000 keeps its sign as
// -0.0, and -0.000012 is printed as -1.2e-05, which still parses back to the same double.
TEST(VnymrLineTest, NumbersTravelInTheirShortestForm) {
  std::string error;
  const auto record = parse_vnymr_line(
      vnymr_sentence("VNYMR,-090,9.,+0.5,0,0,0,+009.000,-0.000012,1e-3,-0.000000,123456.75,0.0001"), error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(record->angle_degree, (std::array<double, 3>{0.5, 9.0, -90.0}));
  EXPECT_EQ(record->acceleration, (std::array<double, 3>{9.0, -0.000012, 0.001}));
  EXPECT_EQ(vnymr_datagram_text(*record),
            "{'quat': [0, 0, 0, 0], 'angle_degree': [0.5, 9.0, -90.0], 'angular_velocity': [-0.0, 123456.75, 0.0001], "
            "'acceleration': [9.0, -1.2e-05, 0.001]}");
  std::string parse_error;
  const auto back = imu_reader::parse_imu_datagram(vnymr_datagram_text(*record), parse_error);
  ASSERT_TRUE(back) << parse_error;
  EXPECT_EQ(back->acceleration[1], -0.000012);
}

// The fixed seed makes all 20000 cases repeat on every run. Field 1 lands in angle_degree[2],
// which is compared with std::from_chars.
TEST(VnymrLineTest, EveryNumberReadsAsTheGeneralConversionReadsIt) {
  std::mt19937_64 random(11);
  const std::string rest = ",+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218";
  for (int i = 0; i < 20000; ++i) {
    // Up to 20 digits on either side of the point, with and without sign and leading zeros.
    std::string number;
    const int sign = static_cast<int>(random() % 3);
    if (sign == 1) number += '+';
    if (sign == 2) number += '-';
    // Each side gets 0 to 20 digits.
    const int whole = static_cast<int>(random() % 21), fraction = static_cast<int>(random() % 21);
    for (int k = 0; k < whole; ++k) number += static_cast<char>('0' + random() % 10);
    // With no whole digits, a point and at least one fraction digit are forced, so the number is
    // never empty or a bare sign, for example ".7".
    if (fraction > 0 || whole == 0) number += '.';
    for (int k = 0; k < fraction || (whole == 0 && k == 0); ++k) number += static_cast<char>('0' + random() % 10);
    std::string error;
    const auto record = parse_vnymr_line("$VNYMR," + number + rest, error);
    ASSERT_TRUE(record) << number << ": " << error;
    double expected = 0;
    // std::from_chars does not take a leading '+', so it is stripped before the expected value is
    // read.
    const std::string_view digits = std::string_view(number).substr(number[0] == '+' ? 1 : 0);
    std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    // Comparing bit patterns tells -0.0 from 0.0, which EXPECT_EQ on doubles would treat as equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(record->angle_degree[2]), std::bit_cast<std::uint64_t>(expected)) << number;
  }
}

// The field count is checked before the header, which is why "NYMR,..." with 13 fields fails on
// its header. A byte outside the line's characters is reported first, with its zero-based
// position: "$VNYMR,+006.380,+000.023,-001.953" is 33 bytes long, so 0xb0 sits at position 33.
// Fields are numbered from 1 after the header. nan, inf, hex floats and an overflowing 1e999 are
// all refused.
TEST(VnymrLineTest, LinesThatAreNotWholeAreRefusedWithAReason) {
  struct Case {
    std::string line;
    std::string error;
  };
  const std::string good = "+006.380,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,"
                           "-0.000450,-0.001218";
  const std::vector<Case> cases = {
      // The tail of a line the port was opened in the middle of.
      {"0.344,-09.758,-0.001222,-0.000450,-0.001218*64\r\n", "5 fields, not 13"},
      {"6.380,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218*64",
       "12 fields, not 13"},
      {"NYMR," + good + "*64", "header 'NYMR' is not $VNYMR"},
      {"," + good, "header '' is not $VNYMR"},
      {"$VNQMR," + good + "*64", "header '$VNQMR' is not $VNYMR"},
      {"$VNYMR," + good + ",+1.0*64", "14 fields, not 13"},
      {"$VNYMR,+006.380,,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218",
       "field 2 '' is not a number"},
      {"$VNYMR,+006.380,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,"
       "-0.0012 8*64",
       "field 12 '-0.0012 8' is not a number"},
      // The magnetic field is not used, but a line with a broken field is not whole.
      {"$VNYMR,+006.380,+000.023,-001.953,+1.06x0,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218",
       "field 4 '+1.06x0' is not a number"},
      {"$VNYMR,nan,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218",
       "field 1 'nan' is not a number"},
      {"$VNYMR,inf,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218",
       "field 1 'inf' is not a number"},
      {"$VNYMR,+.,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218",
       "field 1 '+.' is not a number"},
      {"$VNYMR,1e999,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,"
       "-0.001218",
       "field 1 '1e999' is not a number"},
      {"$VNYMR,0x1p3,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,"
       "-0.001218",
       "field 1 '0x1p3' is not a number"},
      {"$VNYMR,+006.380,+000.023,-001.953\xb0,+1.0640", "byte 0xb0 at position 33 does not belong in a line"},
      {std::string("$VNYMR,+006.\0", 13), "byte 0x00 at position 12 does not belong in a line"},
      {"\r\n", "1 fields, not 13"},
      {"", "1 fields, not 13"},
  };
  // Each line must fail with exactly this reason.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_vnymr_line(c.line, error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

// ---- line reader -----------------------------------------------------------------------

TEST(VectorNavLineReaderTest, APartialFirstLineIsSkippedAndTheNextWholeLineIsRead) {
  // The tail from byte 40 on splits into 9 fields and is counted as bad as soon as its line end
  // arrives.
  const std::string line = vnymr_example_line();
  VectorNavLineReader reader;
  // The port was opened in the middle of a line: its tail comes first.
  reader.feed(line.substr(40));
  EXPECT_EQ(reader.bad_lines(), 1u);
  EXPECT_FALSE(reader.take_newest());
  reader.feed(line);
  EXPECT_EQ(reader.take_newest(), kExampleRecord);
  EXPECT_EQ(reader.bad_lines(), 1u);
  std::string reason;
  // take_bad_lines hands over the count since the last take with its reason, then starts again
  // from zero.
  EXPECT_EQ(reader.take_bad_lines(reason), 1u);
  EXPECT_EQ(reason, "9 fields, not 13");
  EXPECT_EQ(reader.take_bad_lines(reason), 0u);
}

// Bytes without a line feed stay buffered. The example line's last byte is its LF, so the loop
// stops one byte short of it.
TEST(VectorNavLineReaderTest, ALineStillArrivingWaitsForItsEnd) {
  const std::string line = vnymr_example_line();
  VectorNavLineReader reader;
  // One byte at a time, as a slow port delivers it.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    reader.feed(line.substr(i, 1));
    EXPECT_FALSE(reader.take_newest()) << i;
  }
  EXPECT_EQ(reader.buffered(), line.size() - 1);
  reader.feed("\n");
  EXPECT_EQ(reader.take_newest(), kExampleRecord);
  EXPECT_EQ(reader.buffered(), 0u);
  EXPECT_EQ(reader.bad_lines(), 0u);
}

// Five whole lines, then the first 30 bytes of a sixth. yaw is read into angle_degree[2].
TEST(VectorNavLineReaderTest, EveryWaitingLineIsReadAndTheNewestIsKept) {
  testing_support::VnymrSample sample;
  std::string burst;
  for (int i = 1; i <= 5; ++i) {
    sample.yaw = i;
    burst += testing_support::vnymr_line(sample);
  }
  sample.yaw = 6;
  const std::string sixth = testing_support::vnymr_line(sample);
  burst += sixth.substr(0, 30);  // and the start of the next
  VectorNavLineReader reader;
  reader.feed(burst);
  // Only the last whole line is kept. records() still counts all five, and the partial sixth waits
  // in the buffer.
  const auto newest = reader.take_newest();
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->angle_degree[2], 5.0);
  EXPECT_EQ(reader.records(), 5u);
  EXPECT_FALSE(reader.take_newest());  // taken once
  reader.feed(sixth.substr(30));
  EXPECT_EQ(reader.take_newest()->angle_degree[2], 6.0);
}

// 10000 bytes with no line feed: the buffer is capped at LINE_LIMIT.
TEST(VectorNavLineReaderTest, JunkWithoutLineEndsKeepsTheBufferBounded) {
  VectorNavLineReader reader;
  const std::string junk(100, 'x');
  for (int i = 0; i < 100; ++i) {
    reader.feed(junk);
    EXPECT_LE(reader.buffered(), VectorNavLineReader::LINE_LIMIT);
  }
  // The overlong line counts once, up to its line feed.
  EXPECT_EQ(reader.bad_lines(), 1u);
  // The bad count stays at 1: the junk up to this LF belongs to the same overlong line.
  reader.feed(junk + "\r\n" + vnymr_example_line());
  EXPECT_EQ(reader.take_newest(), kExampleRecord);
  EXPECT_EQ(reader.bad_lines(), 1u);
  std::string reason;
  reader.take_bad_lines(reason);
  EXPECT_EQ(reason, "line longer than 512 bytes");

  // A line of exactly the limit is still judged as a line.
  VectorNavLineReader at_limit;
  // LINE_LIMIT is 512, as the reason above shows. 512 commas followed by an LF is not overlong, so
  // it is split into 513 fields.
  at_limit.feed(std::string(VectorNavLineReader::LINE_LIMIT, ','));
  at_limit.feed("\n" + vnymr_example_line());
  EXPECT_EQ(at_limit.take_bad_lines(reason), 1u);
  EXPECT_EQ(reason, "513 fields, not 13");
  EXPECT_EQ(at_limit.take_newest(), kExampleRecord);
}

TEST(VectorNavLineReaderTest, BadLinesBetweenGoodOnesAreCountedAndSkipped) {
  VectorNavLineReader reader;
  const std::string line = vnymr_example_line();
  // Three bad lines, each a different failure: too few fields, foreign bytes, and a cut line. None
  // of them drops the good record read before them.
  reader.feed(line + "$VNYMR,garbage\r\n" + "\xff\xfe\r\n" + line.substr(0, 50) + "\r\n");
  EXPECT_EQ(reader.records(), 1u);
  EXPECT_EQ(reader.bad_lines(), 3u);
  EXPECT_EQ(reader.take_newest(), kExampleRecord);
}

}  // namespace
}  // namespace tarvic_core::vectornav
