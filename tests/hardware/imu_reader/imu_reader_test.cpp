/*
 * Tests the pieces that the USB IMU readers share: the text form of a record and its strict
 * parser, the table of loopback UDP ports, the receive thread that takes datagrams from one
 * sender, and the orientation math. The datagram tests check that text written by
 * imu_datagram_text parses back to an equal record, and that the parser refuses anything outside
 * that form. The receiver fixture binds a reader socket and a foreign socket on the loopback host.
 * It then starts a ReceiveThread whose store callback appends to a vector under a mutex, so each
 * test can check exactly which records got through.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "support/captured_log.hpp"
#include "support/loopback_host.hpp"
#include "tarvic_core/hardware/imu_reader/imu_orientation.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_datagram.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_ports.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_receiver.hpp"

namespace tarvic_core::imu_reader {
namespace {

using namespace std::chrono_literals;

// ---- datagram text ---------------------------------------------------------------------

TEST(ImuDatagramTest, TextHasThePrintedFormOfTheRecord) {
  ImuRecord record;
  record.quat = {0.0, 0.0, 0.707, 0.707};
  record.acceleration = {0.0, -0.0, 1.0};
  // The values cover a tiny exponent, a long fraction and a large magnitude. The expected text
  // shows 1e16 printed as 1e+16 and the sign of -0.0 kept.
  record.angle_degree = {1.235e-05, -179.12345678, 1e16};
  EXPECT_EQ(imu_datagram_text(record),
            "{'quat': [0.0, 0.0, 0.707, 0.707], 'angle_degree': [1.235e-05, -179.12345678, 1e+16], "
            "'angular_velocity': [0.0, 0.0, 0.0], 'acceleration': [0.0, -0.0, 1.0]}");
  ImuRecord unit;
  unit.quat[3] = 1;
  unit.acceleration[2] = 1;
  const std::string text = imu_datagram_text(unit);
  // Only the length of this mostly zero record is pinned: 133 characters, with quat w and
  // acceleration z set to 1.
  EXPECT_EQ(text.size(), 133u);
  // Integers stay integers when the record comes as JSON.
  Json json = Json::object();
  json["quat"] = Json::array({0, 0, 0, 1});
  // The JSON overload prints only the keys the object holds, so a one-key object gives one-key
  // text.
  EXPECT_EQ(imu_datagram_text(json), "{'quat': [0, 0, 0, 1]}");
}

TEST(ImuDatagramTest, ParsesWhatTheReaderWrites) {
  ImuRecord record;
  record.quat = {0.1, -0.2, 0.3, 0.9};
  record.angle_degree = {-179.12345678, 1e-05, 42.0};
  record.angular_velocity = {1, 2, 3};
  record.acceleration = {0, 0, 9.80665016};
  std::string error;
  // Round trip: the printed text of a record must parse back to a record equal to it.
  auto parsed = parse_imu_datagram(imu_datagram_text(record), error);
  ASSERT_TRUE(parsed.has_value()) << error;
  EXPECT_EQ(*parsed, record);
  // Blanks and tabs around it, double quotes, integers, exponent forms, key order.
  parsed = parse_imu_datagram(
      " \t{\"acceleration\": [0, 0, 1E2], 'quat': [0,0,0,1], 'angle_degree': [1.5e-3, -2, 3.],"
      " 'angular_velocity': [1, 2, 3],}\t ",
      error);
  ASSERT_TRUE(parsed.has_value()) << error;
  // The capital exponent in 1E2 reads as 100, and the bare trailing dot in "3." is accepted, since
  // the parse succeeded.
  EXPECT_EQ(parsed->acceleration[2], 100.0);
  EXPECT_EQ(parsed->angle_degree[0], 0.0015);
  EXPECT_EQ(parsed->quat[3], 1.0);
}

TEST(ImuDatagramTest, RefusesEverythingElse) {
  const std::string good = "{'quat': [0, 0, 0, 1], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], "
                           "'acceleration': [0, 0, 1]}";
  // Each case changes one thing about an otherwise valid record. Examples are a non-finite number,
  // code in place of a literal, a wrong key set, wrong list length or nesting, extra or cut text,
  // invalid UTF-8, a leading plus sign, an unquoted key, and an exponent too large for a double.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"nan", "{'quat': [nan, 0, 0, 1], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], 'acceleration': [0, 0, 1]}"},
      {"inf", "{'quat': [inf, 0, 0, 1], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], 'acceleration': [0, 0, 1]}"},
      {"call", "__import__('os').system('x')"},
      {"bare list", "[1, 2, 3]"},
      {"number", "42"},
      {"missing key", "{'quat': [0, 0, 0, 1], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0]}"},
      {"extra key", good.substr(0, good.size() - 1) + ", 'kill_flag': [1]}"},
      {"short list", "{'quat': [0, 0, 1], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], 'acceleration': [0, 0, 1]}"},
      {"nested", "{'quat': [[0], 0, 0, 1], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], 'acceleration': [0, 0, 1]}"},
      {"trailing text", good + " x"},
      {"cut", good.substr(0, 60)},
      {"bad utf-8", good + "\xff"},
      {"plus sign", "{'quat': [+1, 0, 0, 1], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], 'acceleration': [0, 0, 1]}"},
      {"unquoted key", "{quat: [0, 0, 0, 1]}"},
      {"out of range", "{'quat': [1e999, 0, 0, 1], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], 'acceleration': [0, 0, 1]}"},
  };
  std::string error;
  // The unchanged base text must parse, so each failure below comes from the change made in that
  // case.
  ASSERT_TRUE(parse_imu_datagram(good, error).has_value()) << error;
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // The error is cleared before each case, so a non-empty message proves that this case set it.
    error.clear();
    EXPECT_FALSE(parse_imu_datagram(text, error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

// ---- ports -----------------------------------------------------------------------------

TEST(LoopbackPortsTest, PortsGoOutInOrderOfFirstUseAndStay) {
  LoopbackPorts ports;
  // Ports are handed out from 20001 upward in order of first request. They are keyed by reader
  // name and device together, so the same device under another name gets a new port.
  EXPECT_EQ(ports.port_for("hipnuc", "/dev/ttyUSB0"), 20001);
  EXPECT_EQ(ports.port_for("hipnuc", "/dev/ttyUSB1"), 20002);
  EXPECT_EQ(ports.port_for("taobotics", "/dev/ttyUSB0"), 20003);
  // A second request for a known pair returns the port already given.
  EXPECT_EQ(ports.port_for("hipnuc", "/dev/ttyUSB0"), 20001);
  EXPECT_EQ(ports.port_of("hipnuc", "/dev/ttyUSB1"), 20002);
  // port_of only looks a pair up; a pair never given a port answers 0.
  EXPECT_EQ(ports.port_of("vectornav", "/dev/ttyUSB1"), 0);
  EXPECT_EQ(ports.host(), "127.0.0.1");
}

// ---- receive thread --------------------------------------------------------------------

struct ReceiverFixture : ::testing::Test {
  std::string host = testing_support::process_loopback_host();
  // The reader socket plays the expected sender. The foreign socket is a second sender on the same
  // host whose datagrams must be rejected.
  net::UdpSocket reader = net::UdpSocket::open();
  net::UdpSocket foreign = net::UdpSocket::open();
  net::Endpoint receive_address;
  std::mutex mutex;
  // Records passed to the store callback; the mutex guards them against the callback running
  // alongside the test.
  std::vector<ImuRecord> stored;

  void SetUp() override {
    // Binding port 0 lets the system choose a free port, so tests running in parallel do not
    // collide.
    ASSERT_TRUE(reader.bind_exclusive({host, 0}));
    ASSERT_TRUE(foreign.bind_exclusive({host, 0}));
  }
  // Binds a fresh receiving socket and saves its address in receive_address so the senders know
  // where to send. Ownership of the socket then moves into the thread.
  std::unique_ptr<ReceiveThread> start(bool check_frequency = false) {
    net::UdpSocket socket = net::UdpSocket::open();
    EXPECT_TRUE(socket.bind_exclusive({host, 0}));
    receive_address = *socket.local_endpoint();
    ReceiverOptions options;
    options.device = "/dev/ttyUSB0";
    options.log_name = "USB IMU Hipnuc ";
    options.check_frequency = check_frequency;
    // Only datagrams whose source is the reader socket's endpoint are taken as records.
    options.sender = *reader.local_endpoint();
    options.poll_slice = 10ms;
    options.store = [this](const ImuRecord& record) {
      std::lock_guard lock(mutex);
      stored.push_back(record);
    };
    return std::make_unique<ReceiveThread>(std::move(socket), std::move(options));
  }
  // Polls every 5 ms up to 200 times, about one second, then reports whether the record count
  // reached the target.
  bool wait_records(const ReceiveThread& thread, std::uint64_t count) {
    for (int i = 0; i < 200 && thread.records() < count; ++i) std::this_thread::sleep_for(5ms);
    return thread.records() >= count;
  }
};

// Records built this way differ only in quat w, so each stored record can be told apart by that
// one value.
ImuRecord record_with(double w) {
  ImuRecord record;
  record.quat[3] = w;
  return record;
}

TEST_F(ReceiverFixture, TakesOnlyItsReaderAndSurvivesBadDatagrams) {
  CapturedLog log;
  auto thread = start();
  // A valid datagram, but from the foreign socket: it must be counted as foreign, not stored.
  ASSERT_TRUE(foreign.send_to(imu_datagram_text(record_with(7)), receive_address));
  // The cut text, the invalid UTF-8 and the record behind 300 leading blanks all come from the
  // right sender, yet the test expects all three to be counted as bad.
  ASSERT_TRUE(reader.send_to("{'quat': [junk", receive_address));
  ASSERT_TRUE(reader.send_to("\xff\xfe", receive_address));
  ASSERT_TRUE(reader.send_to(std::string(300, ' ') + imu_datagram_text(record_with(8)), receive_address));
  ASSERT_TRUE(reader.send_to(imu_datagram_text(record_with(1)), receive_address));
  ASSERT_TRUE(wait_records(*thread, 1));
  // The foreign datagram may be handled after the good record, so its count is waited for
  // separately.
  for (int i = 0; i < 200 && thread->foreign_datagrams() < 1; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(thread->running());
  thread->stop();
  EXPECT_FALSE(thread->running());
  EXPECT_EQ(thread->foreign_datagrams(), 1u);
  EXPECT_EQ(thread->bad_datagrams(), 3u);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].quat[3], 1.0);
  // One error line for the burst of bad datagrams, not one each.
  int error_lines = 0;
  for (const auto& entry : log.entries()) {
    if (entry.severity == "ERROR") {
      ++error_lines;
      EXPECT_EQ(entry.message.rfind("USB IMU Hipnuc /dev/ttyUSB0 socket receive error: ", 0), 0u) << entry.message;
    }
  }
  // Three bad datagrams in a row must give only one ERROR line.
  EXPECT_EQ(error_lines, 1);
}

TEST_F(ReceiverFixture, StopClosesTheSocket) {
  auto thread = start();
  const net::Endpoint address = receive_address;
  thread->stop();
  net::UdpSocket again = net::UdpSocket::open();
  // The exclusive bind to the same address succeeds only if stop closed the thread's socket.
  EXPECT_TRUE(again.bind_exclusive(address));
}

TEST_F(ReceiverFixture, CountsRecordsOnceASecondWhenAsked) {
  CapturedLog log;
  auto thread = start(true);
  ASSERT_TRUE(reader.send_to(imu_datagram_text(record_with(1)), receive_address));
  ASSERT_TRUE(wait_records(*thread, 1));
  // The wait runs past one second, so the next record falls into a new counting period. The test
  // expects one count line that includes both records.
  std::this_thread::sleep_for(1000ms);
  ASSERT_TRUE(reader.send_to(imu_datagram_text(record_with(2)), receive_address));
  ASSERT_TRUE(wait_records(*thread, 2));
  thread->stop();
  std::vector<std::string> counts;
  for (const auto& message : log.messages()) {
    if (message.find("receive_count") != std::string::npos) counts.push_back(message);
  }
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0], "子线程 usb_imu = /dev/ttyUSB0 receive_count = 2");
}

// ---- orientation -----------------------------------------------------------------------

TEST(ImuOrientationTest, EulerToQuaternion) {
  struct Case {
    Eigen::Vector3d euler;
    Eigen::Vector4d quat;
  };
  // h = sqrt(0.5) is both the sine and the cosine of 45 degrees, so a 90 degree turn about one
  // axis is (h on that axis, w = h).
  const double h = std::sqrt(0.5);
  // Input is in degrees. By these cases the first element turns about x, the second about y and
  // the third about z, and the quaternion comes out as (x, y, z, w).
  const std::vector<Case> cases = {
      {{0, 0, 0}, {0, 0, 0, 1}},
      {{0, 0, 90}, {0, 0, h, h}},
      {{90, 0, 0}, {h, 0, 0, h}},
      {{0, 90, 0}, {0, h, 0, h}},
      {{30, 20, 10}, {0.239298, 0.189308, 0.038135, 0.951549}},
  };
  for (const auto& c : cases) {
    const Eigen::Vector4d q = euler_angle_ypr_to_quat(c.euler);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c.quat[i], 1e-6) << c.euler.transpose();
  }
  // A 180 degree turn about x gives x of exactly 1 and a w equal to cos(pi/2), which is a tiny
  // nonzero double, so both are compared exactly.
  const Eigen::Vector4d roll180 = euler_angle_ypr_to_quat({180, 0, 0});
  EXPECT_EQ(roll180[0], 1.0);
  EXPECT_EQ(roll180[3], std::cos(M_PI / 2));
}

// Each row vector is rotated by the inverse of its row's quaternion (x, y, z, w). For example, (0,
// 0, h, h) is +90 degrees about z, and its inverse takes (1, 0, 0) to (0, -1, 0).
TEST(ImuOrientationTest, RotatesByTheInverse) {
  const float h = std::sqrt(0.5f);
  struct Case {
    Eigen::RowVector4f q;
    Eigen::RowVector3f v, expected;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 1}, {0, 0, -1}, {0, 0, -1}},
      {{0, 0, h, h}, {1, 0, 0}, {0, -1, 0}},
      {{h, 0, 0, h}, {0, 0, -1}, {0, -1, 0}},
      {{0, h, 0, h}, {0, 0, -1}, {1, 0, 0}},
      {{1, 0, 0, 0}, {0, 0, -1}, {0, 0, 1}},
      {{0, 0, 0, 0}, {0, 0, -1}, {0, 0, 1}},
  };
  // The cases are stacked into one N×4 and one N×3 matrix, so the function is checked on a whole
  // batch of rows in one call.
  Eigen::Matrix<float, Eigen::Dynamic, 4> q(static_cast<Eigen::Index>(cases.size()), 4);
  Eigen::Matrix<float, Eigen::Dynamic, 3> v(static_cast<Eigen::Index>(cases.size()), 3);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    q.row(static_cast<Eigen::Index>(i)) = cases[i].q;
    v.row(static_cast<Eigen::Index>(i)) = cases[i].v;
  }
  const auto out = quat_rotate_inverse<float>(q, v);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out(static_cast<Eigen::Index>(i), k), cases[i].expected[k], 1e-6) << i;
  }
}

}  // namespace
}  // namespace tarvic_core::imu_reader
