/*
 * Tests the HiPNUC protocol layer from raw bytes upward. cut_frame and its helpers find the 5A A5
 * header, read the little-endian 16-bit length and reject lengths of 1024 or more. They then check
 * an XMODEM CRC16 and report the first complete frame's header and last-byte positions. The
 * per-tag decoders turn payload slices into Json records. extraction_information_from_frame walks
 * a frame's tagged packets, keeps those the switches select, and queues one record per frame.
 * These tests share the counters in protocol_state (node counts, samples received, the rate-timer
 * flag), so tests that change them put module_node_num back to 0 and the alive flag back to true.
 */
#include "tarvic_core/hardware/hipnuc/hipnuc_protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/eventually.hpp"
#include "support/fake_hipnuc_imu.hpp"

namespace tarvic_core::hipnuc {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::hipnuc_f32;
using testing_support::hipnuc_frame;
using testing_support::hipnuc_le16;
using testing_support::hipnuc_le32;
using testing_support::HipnucSolution;

// Narrows each int to a byte, so test tables can be written as plain hex literals.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// ---- framing ---------------------------------------------------------------------------

struct CutCase {
  const char* name;
  std::vector<std::uint8_t> buffer;
  FrameStatus status;
  std::size_t header = 0;
  std::size_t end = 0;
};

TEST(HipnucFramingTest, CutsTheFirstCompleteFrame) {
  // Header 5A A5, length 02 00 (2), CRC bytes 07 1A, then the payload 90 01. Six header bytes plus
  // two payload bytes end at index 7.
  const auto good = bytes({0x5A, 0xA5, 0x02, 0x00, 0x07, 0x1A, 0x90, 0x01});
  auto with = [](std::vector<std::uint8_t> base, std::initializer_list<int> more, bool front = false) {
    auto extra = bytes(more);
    if (front) base.insert(base.begin(), extra.begin(), extra.end());
    else base.insert(base.end(), extra.begin(), extra.end());
    return base;
  };
  auto changed = [&](std::size_t index, int value) {
    auto copy = good;
    copy[index] = static_cast<std::uint8_t>(value);
    return copy;
  };
  // Length bytes FF 03 read little-endian give 0x03FF = 1023, the longest allowed payload. With no
  // payload present, the cut must wait rather than fail.
  std::vector<std::uint8_t> long_frame = bytes({0x5A, 0xA5, 0xFF, 0x03});
  const std::vector<CutCase> cases = {
      {"empty", {}, FrameStatus::NOT_COMPLETED},
      {"no header", bytes({1, 2, 3}), FrameStatus::NOT_COMPLETED},
      {"5A last", bytes({1, 0x5A}), FrameStatus::NOT_COMPLETED},
      {"5A 00 5A", bytes({0x5A, 0x00, 0x5A}), FrameStatus::NOT_COMPLETED},
      {"length missing", bytes({0x5A, 0xA5}), FrameStatus::NOT_COMPLETED},
      {"length half", bytes({0x5A, 0xA5, 0x02}), FrameStatus::NOT_COMPLETED},
      {"empty payload", bytes({0x5A, 0xA5, 0x00, 0x00, 0xFC, 0x4B}), FrameStatus::COMPLETE, 0, 5},
      {"payload 90 01", good, FrameStatus::COMPLETE, 0, 7},
      {"one byte before", with(good, {0x00}, true), FrameStatus::COMPLETE, 1, 8},
      {"bytes after", with(good, {0x5A, 0xA5, 0x33}), FrameStatus::COMPLETE, 0, 7},
      {"last byte missing", std::vector<std::uint8_t>(good.begin(), good.end() - 1), FrameStatus::NOT_COMPLETED},
      {"payload changed", changed(7, 0x02), FrameStatus::ERROR_FRAME, 0},
      {"crc changed", changed(4, 0x08), FrameStatus::ERROR_FRAME, 0},
      {"length asks for more", changed(2, 0x03), FrameStatus::NOT_COMPLETED, 0},
      {"length asks for less", changed(2, 0x01), FrameStatus::ERROR_FRAME, 0},
      {"N = 1024 before its payload", bytes({0x5A, 0xA5, 0x00, 0x04}), FrameStatus::ERROR_FRAME, 0},
      {"N = 32768", bytes({0x5A, 0xA5, 0x00, 0x80}), FrameStatus::ERROR_FRAME, 0},
      {"N = 1023 waits", long_frame, FrameStatus::NOT_COMPLETED},
      {"false 5A skipped", with(good, {0x5A, 0x00}, true), FrameStatus::COMPLETE, 2, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameCut cut = cut_frame(c.buffer);
    EXPECT_EQ(cut.status, c.status);
    if (c.status != FrameStatus::NOT_COMPLETED) EXPECT_EQ(cut.header_pos, c.header);
    if (c.status == FrameStatus::COMPLETE) {
      EXPECT_EQ(cut.end_pos, c.end);
      EXPECT_EQ(intercept_one_complete_frame(c.buffer), std::make_pair(c.header, c.end));
    } else if (c.status == FrameStatus::ERROR_FRAME) {
      EXPECT_THROW(intercept_one_complete_frame(c.buffer), HipnucFrame_ErrorFrame_Exception);
    } else {
      EXPECT_THROW(intercept_one_complete_frame(c.buffer), HipnucFrame_NotCompleted_Exception);
    }
  }
}

// 1023 payload bytes plus 6 header bytes make 1029 bytes, so the last index is 1028. The frame is
// NOT_COMPLETED with one byte missing and COMPLETE once it is back.
TEST(HipnucFramingTest, ALongestFrameCompletesAtItsLastByte) {
  std::string payload(1023, '\x00');
  std::string frame = hipnuc_frame(payload);
  auto buffer = bytes(frame);
  buffer.pop_back();
  EXPECT_EQ(cut_frame(buffer).status, FrameStatus::NOT_COMPLETED);
  buffer.push_back(0);
  const FrameCut cut = cut_frame(buffer);
  ASSERT_EQ(cut.status, FrameStatus::COMPLETE);
  EXPECT_EQ(cut.end_pos, 1028u);
}

TEST(HipnucFramingTest, FindsTheHeader) {
  // The first 5A is followed by 00, so the search moves on to the 5A at index 2.
  EXPECT_EQ(find_frameheader(bytes({0x5A, 0x00, 0x5A, 0xA5})), 2u);
  EXPECT_EQ(find_frameheader(bytes({0x5A, 0x5A, 0xA5})), 1u);
  EXPECT_THROW(find_frameheader(bytes({0x5A, 0x00, 0x5A})), HipnucFrame_NotCompleted_Exception);
  EXPECT_THROW(find_frameheader(bytes({})), HipnucFrame_NotCompleted_Exception);
  const auto frame = bytes({0x5A, 0xA5, 0x02, 0x00});
  EXPECT_EQ(_get_frame_length(frame, 0), 2u);
  // The header says length 2, but four bytes hold only the header and length, so verification
  // waits for the payload.
  EXPECT_THROW(_verify_frame_length(frame, 0), HipnucFrame_NotCompleted_Exception);
  EXPECT_THROW(_verify_frame_length(bytes({0x5A, 0xA5, 0x00, 0x04}), 0), HipnucFrame_ErrorFrame_Exception);
  EXPECT_NO_THROW(_verify_frame_crc(bytes({0x5A, 0xA5, 0x00, 0x00, 0xFC, 0x4B})));
  EXPECT_THROW(_verify_frame_crc(bytes({0x5A, 0xA5, 0x00, 0x00, 0xFC, 0x4C})), HipnucFrame_ErrorFrame_Exception);
}

TEST(HipnucFramingTest, CrcIsXmodem) {
  const auto digits = bytes(std::string("123456789"));
  // crc16_update takes the data, a byte count, a start offset and an initial value. "123456789"
  // gives 0x31C3 over all nine bytes from offset 0.
  EXPECT_EQ(crc16_update(digits, 9, 0), 0x31C3);
  // Zero bytes return the initial value cut to 16 bits: 0x1ABCD becomes 0xABCD.
  EXPECT_EQ(crc16_update(digits, 0, 0, 0x1ABCD), 0xABCD);
  // Two ranges chained equal one range.
  EXPECT_EQ(crc16_update(digits, 5, 4, crc16_update(digits, 4, 0)), 0x31C3);
}

TEST(HipnucFramingTest, ExceptionsFormOneFamilyWithTheirTexts) {
  EXPECT_STREQ(HipnucFrame_Exception().what(), "IMU: HI221GW Frame Error");
  EXPECT_STREQ(HipnucFrame_NoValid_Exception().what(), "IMU: No valid frame received");
  EXPECT_STREQ(HipnucFrame_NotCompleted_Exception().what(), "IMU: No full frame received");
  EXPECT_STREQ(HipnucFrame_ErrorFrame_Exception().what(), "IMU: Error frame");
  EXPECT_STREQ(HipnucFrame_ErrorFrame_Exception("other").what(), "other");
  // Returns true only when the thrown object is caught as the HipnucFrame_Exception base, proving
  // each subclass derives from it.
  auto catches = [](auto raise) {
    try {
      raise();
    } catch (const HipnucFrame_Exception&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(catches([] { throw HipnucFrame_NoValid_Exception(); }));
  EXPECT_TRUE(catches([] { throw HipnucFrame_NotCompleted_Exception(); }));
  EXPECT_TRUE(catches([] { throw HipnucFrame_ErrorFrame_Exception(); }));
}

// ---- decoders --------------------------------------------------------------------------

TEST(HipnucPacketTest, BasicPackets) {
  // The byte after the id is ignored.
  EXPECT_EQ(_parse_data_packet_0x90(bytes({0x07, 0xFF})).dump(), R"({"id":7})");
  // Fields are little-endian int16 taken unscaled: 18 FC is -1000 and E8 03 is 1000. The seventh
  // byte is ignored.
  EXPECT_EQ(_parse_data_packet_0xA0(bytes({0x18, 0xFC, 0xE8, 0x03, 0x00, 0x00, 0x99})).dump(),
            R"({"acc":[{"X":-1000,"Y":1000,"Z":0}]})");
  EXPECT_EQ(_parse_data_packet_0xC0(bytes({0x00, 0x80, 0xFF, 0x7F, 0, 0}), 5).dump(),
            R"({"mag":[{"X":-32768,"Y":32767,"Z":0}]})");
  EXPECT_EQ(_parse_data_packet_0xB0(bytes({1, 0, 2, 0, 3, 0})).dump(), R"({"gyr":[{"X":1,"Y":2,"Z":3}]})");
  // Pitch and roll are int16 divided by 100 and yaw by 10: 0x2710 = 10000 gives 100.0, 0xD8F0 =
  // -10000 gives -100.0, and 0x0708 = 1800 gives 180.0.
  EXPECT_EQ(py_repr(_parse_data_packet_0xD0(bytes({0x10, 0x27, 0xF0, 0xD8, 0x08, 0x07}))),
            "{'euler': [{'Pitch': 100.0, 'Roll': -100.0, 'Yaw': 180.0}]}");
  EXPECT_EQ(py_repr(_parse_data_packet_0xD0(bytes({0x39, 0x30, 0xC7, 0xCF, 0x2D, 0x00}))),
            "{'euler': [{'Pitch': 123.45, 'Roll': -123.45, 'Yaw': 4.5}]}");
  auto quat = bytes(hipnuc_f32(1.0f) + hipnuc_f32(-0.70710677f) + hipnuc_f32(0) + hipnuc_f32(0));
  // Quaternion floats are rounded to three decimals: -0.70710677 becomes -0.707.
  EXPECT_EQ(py_repr(_parse_data_packet_0xD1(quat)), "{'quat': [{'W': 1.0, 'X': -0.707, 'Y': 0.0, 'Z': 0.0}]}");
  // Fifteen bytes are one short of four floats, so decoding throws.
  quat.pop_back();
  EXPECT_THROW(_parse_data_packet_0xD1(quat), HipnucPacketError);
  EXPECT_THROW(_parse_data_packet_0x90(bytes({})), HipnucPacketError);
  EXPECT_THROW(_parse_data_packet_0xA0(bytes({1, 2, 3, 4, 5})), HipnucPacketError);
}

// Only some fields are set. The acceleration Z of 1.0 in the expected records comes from
// HipnucSolution's defaults.
HipnucSolution sample_solution() {
  HipnucSolution s;
  s.id = 5;
  s.timestamp_ms = 12345;
  s.acc[0] = 9.80665f;
  s.mag[0] = 12.5f;
  s.mag[1] = 13.5f;
  s.mag[2] = -2.5f;
  s.euler[0] = 10.5f;
  s.quat[0] = 0.70710678f;
  s.quat[3] = 0.70710678f;
  return s;
}

TEST(HipnucPacketTest, SolutionRecord) {
  const auto data = bytes(testing_support::hipnuc_solution_data(sample_solution()));
  const Json record = _parse_data_packet_0x91(data);
  // Timestamps in milliseconds become seconds (12345 gives 12.345). Magnetometer values round half
  // to even (12.5 to 12, 13.5 to 14, -2.5 to -2). Euler comes out as Roll, Pitch, Yaw here, unlike
  // the Pitch-first 0xD0 packet.
  EXPECT_EQ(py_repr(record),
            "{'id': [{'': 5}], 'timestamp': [{'(s)': 12.345}], 'acc': [{'X': 9.80665016, 'Y': 0.0, 'Z': 1.0}], "
            "'gyr': [{'X': 0.0, 'Y': 0.0, 'Z': 0.0}], 'mag': [{'X': 12, 'Y': 14, 'Z': -2}], "
            "'euler': [{'Roll': 10.5, 'Pitch': 0.0, 'Yaw': 0.0}], 'quat': [{'W': 0.707, 'X': 0.0, 'Y': 0.0, 'Z': 0.707}]}");
  // Bytes 1 to 6 are not read; a node count changes nothing; extra bytes are ignored.
  auto noisy = data;
  for (int i = 1; i <= 6; ++i) noisy[i] = 0xEE;
  noisy.insert(noisy.end(), 30, 0x42);
  EXPECT_EQ(_parse_data_packet_0x91(noisy, 5), record);
  // 75 bytes are the least a solution record needs. One fewer throws.
  auto exact = std::vector<std::uint8_t>(data.begin(), data.begin() + 75);
  EXPECT_EQ(_parse_data_packet_0x91(exact), record);
  exact.pop_back();
  EXPECT_THROW(_parse_data_packet_0x91(exact), HipnucPacketError);
}

TEST(HipnucPacketTest, SolutionEdgeValues) {
  HipnucSolution s;
  s.timestamp_ms = 0xFFFFFFFF;
  s.mag[0] = 0.4f;
  s.mag[1] = -0.6f;
  s.acc[1] = NAN;
  const Json record = _parse_data_packet_0x91(bytes(testing_support::hipnuc_solution_data(s)));
  // 0xFFFFFFFF ms gives 4294967.295 s with no wrap of the 32-bit count.
  EXPECT_EQ(record["timestamp"][0]["(s)"].get<double>(), 4294967.295);
  // 0.4 rounds to 0 and -0.6 to -1.
  EXPECT_EQ(record["mag"][0]["X"], 0);
  EXPECT_EQ(record["mag"][0]["Y"], -1);
  // A NaN acceleration passes through as a double. A NaN, infinite or huge magnetometer value
  // cannot be rounded to an integer, so the record is rejected.
  EXPECT_TRUE(std::isnan(record["acc"][0]["Y"].get<double>()));
  for (float bad : {NAN, INFINITY, 1e30f}) {
    s.mag[2] = bad;
    EXPECT_THROW(_parse_data_packet_0x91(bytes(testing_support::hipnuc_solution_data(s))), HipnucPacketError);
  }
}

TEST(HipnucPacketTest, RawRecord) {
  // Layout: one id byte, six unread bytes, a 32-bit timestamp, then six int16 values. That is 1 +
  // 6 + 4 + 12 = 23 bytes, all taken unscaled.
  std::string data = std::string("\x05", 1) + std::string(6, '\x77') + hipnuc_le32(12345) + hipnuc_le16(0x7FFF) +
                     hipnuc_le16(0x8000) + hipnuc_le16(1) + hipnuc_le16(-1) + hipnuc_le16(2) + hipnuc_le16(3);
  ASSERT_EQ(data.size(), 23u);
  EXPECT_EQ(py_repr(_parse_data_packet_0x93(bytes(data))),
            "{'id': 5, 'timestamp': 12345, 'acc': [{'X': 32767, 'Y': -32768, 'Z': 1}], 'gyr': [{'X': -1, 'Y': 2, 'Z': 3}]}");
  data.pop_back();
  EXPECT_THROW(_parse_data_packet_0x93(bytes(data)), HipnucPacketError);
}

TEST(HipnucPacketTest, GatewaySolution) {
  ProtocolState& state = protocol_state();
  // The first byte is the gateway id and the second the node count. A count of 0 yields empty
  // lists and stores 0 as the module node count.
  EXPECT_EQ(py_repr(_parse_data_packet_0x62(bytes({0x05, 0x00, 9, 9, 9, 9, 9}))),
            "{'GWD': [{'': 5}], 'id': [], 'timestamp': [], 'acc': [], 'gyr': [], 'mag': [], 'euler': [], 'quat': []}");
  EXPECT_EQ(state.module_node_num.load(), 0);

  HipnucSolution a = sample_solution(), b = sample_solution();
  b.id = 6;
  b.euler[2] = -45.25f;
  auto node = [](const HipnucSolution& s) {
    std::string n = testing_support::hipnuc_solution_data(s);
    // Each gateway node is one unread byte plus a 75-byte solution record, 76 bytes in all.
    return std::string("\xEE", 1) + n.substr(0, 75);  // node byte 0 is not read
  };
  // Gateway id 3 and node count 2, then five filler bytes and two nodes: 7 + 2 × 76 = 159 bytes.
  std::string data = std::string("\x03\x02", 2) + std::string(5, '\x11') + node(a) + node(b);
  ASSERT_EQ(data.size(), 159u);
  const Json record = _parse_data_packet_0x62(bytes(data), 9);
  EXPECT_EQ(state.module_node_num.load(), 2);
  EXPECT_EQ(state.rel_node_num.load(), 2);
  ASSERT_EQ(record["id"].size(), 2u);
  EXPECT_EQ(record["id"][1][""], 6);
  // Lists keep node order, so index 1 holds the second node's id 6 and yaw -45.25.
  EXPECT_EQ(record["euler"][1]["Yaw"].get<double>(), -45.25);
  EXPECT_EQ(record["mag"][0]["Y"], 14);
  const Json single = _parse_data_packet_0x91(bytes(testing_support::hipnuc_solution_data(a)));
  // A node inside a gateway packet decodes the same as a stand-alone 0x91 record.
  EXPECT_EQ(record["quat"][0], single["quat"][0]);

  data.pop_back();
  // A gateway packet one byte short throws and leaves the stored node count at its last good value
  // of 2.
  EXPECT_THROW(_parse_data_packet_0x62(bytes(data)), HipnucPacketError);
  EXPECT_EQ(state.module_node_num.load(), 2);
  state.module_node_num = 4;
  // A one-byte packet lacks even the node count. It throws and leaves the preset 4 untouched.
  EXPECT_THROW(_parse_data_packet_0x62(bytes({0x01})), HipnucPacketError);
  EXPECT_EQ(state.module_node_num.load(), 4);
  state.module_node_num = 0;
}

TEST(HipnucPacketTest, GatewayRaw) {
  // One 24-byte raw node: an unread byte, id 9, six zero bytes, a 32-bit millisecond timestamp,
  // three acceleration values and three gyro values as int16.
  std::string nodebytes = std::string("\xEE\x09", 2) + std::string(6, '\x00') + hipnuc_le32(12345) +
                          hipnuc_le16(1000) + hipnuc_le16(-1000) + hipnuc_le16(0) + hipnuc_le16(10) +
                          hipnuc_le16(-1) + hipnuc_le16(0);
  std::string data = std::string("\x07\x01", 2) + std::string(5, '\x00') + nodebytes;
  ASSERT_EQ(data.size(), 31u);
  // Unlike 0x93, gateway raw values are scaled: acceleration is divided by 1000 (1000 gives 1.0)
  // and gyro by 10 (-1 gives -0.1). The timestamp is converted to seconds.
  EXPECT_EQ(py_repr(_parse_data_packet_0x63(bytes(data))),
            "{'GWD': [{'': 7}], 'id': [{'': 9}], 'timestamp': [{'(s)': 12.345}], "
            "'acc': [{'X': 1.0, 'Y': -1.0, 'Z': 0.0}], 'gyr': [{'X': 1.0, 'Y': -0.1, 'Z': 0.0}]}");
  // Restores the node count this decode changed in the shared state.
  protocol_state().module_node_num = 0;
}

// ---- extraction ------------------------------------------------------------------------

std::vector<std::uint8_t> frame_of(const std::string& payload) { return bytes(hipnuc_frame(payload)); }

TEST(HipnucExtractionTest, WalksThePacketsOfAFrame) {
  protocol_state().module_node_num = 0;
  // Passes the reader's own switch table, so the cases show which tags the reader merges and which
  // it skips.
  const ReportSwitches& switches = reader_report_switches();
  struct Case {
    const char* name;
    std::string payload;
    std::string expected;
  };
  const std::string acc = std::string("\xA0", 1) + hipnuc_le16(1) + hipnuc_le16(2) + hipnuc_le16(3);
  const std::string mag = std::string("\xC0", 1) + hipnuc_le16(1) + hipnuc_le16(2) + hipnuc_le16(3);
  const std::string solution = testing_support::hipnuc_solution_packet(sample_solution());
  const std::vector<Case> cases = {
      {"empty payload", "", "{}"},
      {"unknown tags skipped", std::string("\x00\x01\x02", 3), "{}"},
      {"id then acc", std::string("\x90\x07", 2) + acc, "{'id': 7, 'acc': [{'X': 1, 'Y': 2, 'Z': 3}]}"},
      {"mag not selected", mag + std::string("\x90\x02", 2), "{'id': 2}"},
      {"solution replaces the id", std::string("\x90\x07", 2) + solution,
       py_repr(_parse_data_packet_0x91(bytes(solution.substr(1))))},
      {"packet after a solution is 77 bytes on", solution + std::string("\x90\x09", 2),
       "{'id': 9, " + py_repr(_parse_data_packet_0x91(bytes(solution.substr(1)))).substr(18)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameRecordQueue queue;
    // Every frame, even an empty one, adds exactly one to SamplesReceived and queues exactly one
    // record.
    const long long before = protocol_state().SamplesReceived.load();
    extraction_information_from_frame(frame_of(c.payload), queue, &switches);
    EXPECT_EQ(protocol_state().SamplesReceived.load(), before + 1);
    auto record = queue.get();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(py_repr(*record), c.expected);
    EXPECT_TRUE(queue.empty());
  }
}

TEST(HipnucExtractionTest, AShortPacketDecodesNothing) {
  FrameRecordQueue queue;
  const ReportSwitches& switches = reader_report_switches();
  // 0x90 07 decodes, but 0xA0 has two of its six bytes, so the whole frame fails and the id
  // already decoded is not queued.
  const auto frame = frame_of(std::string("\x90\x07\xA0\x01\x02", 5));
  EXPECT_THROW(extraction_information_from_frame(frame, queue, &switches), HipnucPacketError);
  EXPECT_TRUE(queue.empty());
  // extract_frame_record reports the same failure as a value: no record, and error text that names
  // the failing tag.
  const ExtractResult result = extract_frame_record(frame, &switches);
  EXPECT_FALSE(result.record.has_value());
  EXPECT_NE(result.error.find("0xA0"), std::string::npos) << result.error;
  // Without switches the first known packet fails; unknown ones alone do not.
  EXPECT_THROW(extraction_information_from_frame(frame_of(std::string("\x90\x07", 2)), queue, nullptr),
               std::invalid_argument);
  EXPECT_NO_THROW(extraction_information_from_frame(frame_of(std::string("\x01", 1)), queue, nullptr));
}

TEST(HipnucExtractionTest, GatewayPacketsStoreTheirNodeCountEvenWhenNotMerged) {
  protocol_state().module_node_num = 0;
  ReportSwitches all_off;
  for (const auto& [type, on] : reader_report_switches()) all_off[type] = false;
  // Gateway raw packet with node count 1: tag, gateway id, count, five zero bytes, one 24-byte
  // node, and one extra zero byte.
  std::string raw = std::string("\x63\x07\x01", 3) + std::string(5, '\x00') + std::string(24, '\x00') +
                    std::string(1, '\x00');
  FrameRecordQueue queue;
  // 9 + 24 * 1 bytes on from the tag comes the id packet.
  extraction_information_from_frame(frame_of(raw + std::string("\x90\x04", 2)), queue, &reader_report_switches());
  EXPECT_EQ(py_repr(*queue.get()), "{'id': 4}");
  EXPECT_EQ(protocol_state().module_node_num.load(), 1);
  protocol_state().module_node_num = 0;
  // With every switch off, the record is empty, yet the gateway packet still stores its node count
  // of 1.
  extraction_information_from_frame(frame_of(raw), queue, &all_off);
  EXPECT_EQ(py_repr(*queue.get()), "{}");
  EXPECT_EQ(protocol_state().module_node_num.load(), 1);
  protocol_state().module_node_num = 0;
}

TEST(HipnucExtractionTest, QueueKeepsTheNewestWithADropCount) {
  // Capacity 3: five puts drop the two oldest and keep 2, 3, 4 in order. A get on the empty queue
  // returns nothing once its 1 ms wait runs out.
  FrameRecordQueue queue(3);
  for (int i = 0; i < 5; ++i) queue.put(Json(i));
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.dropped(), 2u);
  EXPECT_EQ(*queue.get(), 2);
  EXPECT_EQ(*queue.get(), 3);
  EXPECT_EQ(*queue.get(), 4);
  EXPECT_FALSE(queue.get(1ms).has_value());
}

TEST(HipnucRateReportTest, ReportsTheFramesOfEachIntervalUntilClosed) {
  std::mutex mutex;
  std::vector<std::string> lines;
  const auto count = [&] {
    std::lock_guard lock(mutex);
    return lines.size();
  };
  protocol_state().sample_rate_alive_flag = true;
  // Aligns the previous count with the current one, so the first report counts only the 3 samples
  // added below.
  protocol_state().prevSamplesReceived = protocol_state().SamplesReceived.load();
  {
    // The close follows the first report at once; the interval leaves a busy machine ample
    // time for that before the next report is due.
    constexpr auto kInterval = 200ms;
    SampleRateTimer timer(kInterval, [&](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    });
    protocol_state().SamplesReceived += 3;
    timer.arm();
    ASSERT_TRUE(eventually([&] { return count() >= 1; }));
    sample_rate_timer_close();
    ASSERT_TRUE(eventually([&] { return count() >= 2; }));
    std::this_thread::sleep_for(2 * kInterval);  // room for a report that should not come
  }
  protocol_state().sample_rate_alive_flag = true;
  std::lock_guard lock(mutex);
  // Closing lets the report already armed still fire, with 0 new frames, and stops any after it.
  ASSERT_EQ(lines.size(), 2u);  // one report, and the one already armed when closed
  EXPECT_EQ(lines[0].rfind("每秒幀率： 3 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("每秒幀率： 0 ", 0), 0u) << lines[1];
  // "%Y-%m-%d %H:%M:%S.%f"
  EXPECT_EQ(lines[0].size(), std::string("每秒幀率： 3 ").size() + 26) << lines[0];
}

}  // namespace
}  // namespace tarvic_core::hipnuc
