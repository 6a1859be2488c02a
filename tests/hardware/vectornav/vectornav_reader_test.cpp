// The VectorNav reader's pass and process over a fake sensor on a pty, sending to a loopback
// socket of the test: what a pass reads, what it sends, and that it never waits for a line.
#include "tarvic_core/hardware/vectornav/vectornav_reader.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/captured_log.hpp"
#include "support/fake_vectornav_imu.hpp"
#include "support/loopback_host.hpp"

namespace tarvic_core::vectornav {
// A namespace of its own: this program's tests compile together in unity batches, where
// these helpers would meet same-named ones from the other tests.
namespace vectornav_reader_test {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeVectorNavImu;
using testing_support::vnymr_example_line;

const std::string kExampleDatagram =
    "{'quat': [0, 0, 0, 0], 'angle_degree': [-1.953, 0.023, 6.38], 'angular_velocity': [-0.001222, -0.00045, "
    "-0.001218], 'acceleration': [0.005, 0.344, -9.758]}";

// The control process's end of the loopback transfer.
class Receiver {
 public:
  Receiver() {
    socket_ = net::UdpSocket::open();
    EXPECT_TRUE(socket_.bind({testing_support::process_loopback_host(), 0}));
    endpoint_ = *socket_.local_endpoint();
  }
  const net::Endpoint& endpoint() const { return endpoint_; }
  std::optional<std::string> next(std::chrono::milliseconds timeout = 1000ms) {
    std::vector<std::uint8_t> buffer(1024);
    const auto got = socket_.receive_from(buffer, std::chrono::steady_clock::now() + timeout);
    if (got.status != net::IoStatus::OK) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buffer.data()), got.size);
  }

 private:
  net::UdpSocket socket_;
  net::Endpoint endpoint_;
};

class VectorNavSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = imu_reader::ReaderPort::open(LOG_NAME, imu.pty().device(),
                                        {.baud_rate = SERIAL_BAUD, .read_timeout = SERIAL_READ_TIMEOUT});
    ASSERT_TRUE(port);
    send = net::UdpSocket::open();
  }

  // Writes `bytes` as the sensor and waits until the port holds them.
  void sensor_writes(const std::string& bytes) {
    const std::size_t before = waiting();
    ASSERT_TRUE(imu.write(bytes));
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (waiting() < before + bytes.size() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(waiting(), before + bytes.size());
  }

  std::size_t waiting() { return *port->serial().in_waiting().value; }

  FakeVectorNavImu imu;
  std::optional<imu_reader::ReaderPort> port;
  net::UdpSocket send;
  Receiver receiver;
};

TEST_F(VectorNavSenderTest, NothingWaitingSendsNothing) {
  VectorNavSender sender("/dev/ttyUSB0", *port, send, receiver.endpoint());
  EXPECT_EQ(sender.step(), FunctionResult::SUCCESS);
  EXPECT_EQ(sender.sent(), 0u);
  EXPECT_FALSE(receiver.next(20ms));
}

TEST_F(VectorNavSenderTest, APartialFirstLineIsSkippedWithAnErrorLineAndTheNextLineIsSent) {
  VectorNavSender sender("/dev/ttyUSB0", *port, send, receiver.endpoint());
  const std::string line = vnymr_example_line();
  CapturedLog log;
  sensor_writes(line.substr(40));  // the port was opened in the middle of a line
  EXPECT_EQ(sender.step(), FunctionResult::SUCCESS);
  EXPECT_FALSE(receiver.next(20ms));
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].severity, "ERROR");
  EXPECT_EQ(log.entries()[0].message, "USB IMU VectorNav /dev/ttyUSB0 line skipped: 9 fields, not 13 (1 bad lines)");
  sensor_writes(line);
  EXPECT_EQ(sender.step(), FunctionResult::SUCCESS);
  EXPECT_EQ(receiver.next(), kExampleDatagram);
  EXPECT_EQ(sender.sent(), 1u);
}

TEST_F(VectorNavSenderTest, APassNeverWaitsForALineStillArriving) {
  VectorNavSender sender("/dev/ttyUSB0", *port, send, receiver.endpoint());
  const std::string line = vnymr_example_line();
  sensor_writes(line.substr(0, 50));
  // The port's read time-out is 1 s: a pass that waited for the line end would take it.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sender.step(), FunctionResult::SUCCESS);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(waiting(), 0u);  // taken into the reader, not left to block on
  EXPECT_FALSE(receiver.next(20ms));
  sensor_writes(line.substr(50));
  EXPECT_EQ(sender.step(), FunctionResult::SUCCESS);
  EXPECT_EQ(receiver.next(), kExampleDatagram);
  EXPECT_EQ(sender.lines().bad_lines(), 0u);
}

TEST_F(VectorNavSenderTest, EveryWaitingLineIsReadAndOnlyTheNewestIsSent) {
  VectorNavSender sender("/dev/ttyUSB0", *port, send, receiver.endpoint());
  testing_support::VnymrSample sample;
  std::string lines;
  for (int i = 1; i <= 4; ++i) {
    sample.yaw = 10 * i;
    lines += testing_support::vnymr_line(sample);
  }
  sensor_writes(lines);
  EXPECT_EQ(sender.step(), FunctionResult::SUCCESS);
  const auto datagram = receiver.next();
  ASSERT_TRUE(datagram);
  EXPECT_NE(datagram->find("'angle_degree': [0.0, 0.0, 40.0]"), std::string::npos) << *datagram;
  EXPECT_FALSE(receiver.next(20ms));  // one datagram per pass
  EXPECT_EQ(waiting(), 0u);
}

TEST_F(VectorNavSenderTest, BadLinesAreCountedWithAtMostOneErrorLinePerInterval) {
  VectorNavSender sender("/dev/ttyUSB0", *port, send, receiver.endpoint(), 1h);
  CapturedLog log;
  for (int i = 0; i < 3; ++i) {
    sensor_writes("$VNYMR,junk\r\n\x01\x02\r\n");
    EXPECT_EQ(sender.step(), FunctionResult::SUCCESS);
  }
  sensor_writes(vnymr_example_line());
  EXPECT_EQ(sender.step(), FunctionResult::SUCCESS);
  EXPECT_EQ(receiver.next(), kExampleDatagram);  // the reader goes on after bad lines
  EXPECT_EQ(sender.lines().bad_lines(), 6u);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "USB IMU VectorNav /dev/ttyUSB0 line skipped: 1 fields, not 13 (2 bad lines)");

  // With the interval over, the next line reports every bad line since the previous one.
  VectorNavSender quick("/dev/ttyUSB0", *port, send, receiver.endpoint(), 0ms);
  CapturedLog second;
  sensor_writes("a\nb\n");
  quick.step();
  sensor_writes("c\n");
  quick.step();
  EXPECT_EQ(second.messages(),
            (std::vector<std::string>{"USB IMU VectorNav /dev/ttyUSB0 line skipped: 1 fields, not 13 (2 bad lines)",
                                      "USB IMU VectorNav /dev/ttyUSB0 line skipped: 1 fields, not 13 (1 bad lines)"}));
}

TEST_F(VectorNavSenderTest, APortThatHungUpFailsThePassAndMarksThePortLost) {
  VectorNavSender sender("/dev/ttyUSB0", *port, send, receiver.endpoint());
  CapturedLog log;
  imu.stop();
  imu.pty().close_master();
  EXPECT_EQ(sender.step(), FunctionResult::FAIL);
  EXPECT_TRUE(sender.port_lost());
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].rfind("USB IMU VectorNav " + imu.pty().device() + " inWaiting error: ", 0), 0u)
      << log.messages()[0];
}

TEST(VectorNavProcessTest, RunsThePassOnItsPeriodUntilStopped) {
  FakeVectorNavImu imu;
  Receiver receiver;
  const std::string path = imu.pty().device();
  imu.stream(vnymr_example_line(), 1ms);
  CapturedLog log;
  std::stop_source stop;
  FunctionResult result = FunctionResult::RUNNING;
  std::jthread reader([&] {
    result = process_usb_imu_vectornav_send(path, receiver.endpoint().port, 0.01, receiver.endpoint().ip,
                                            net::UdpSocket::open(), stop.get_token());
  });
  // About ten lines a pass: each pass sends one datagram of the newest.
  std::vector<std::string> datagrams;
  const auto start = std::chrono::steady_clock::now();
  while (datagrams.size() < 5 && std::chrono::steady_clock::now() - start < 3s) {
    if (auto datagram = receiver.next(100ms)) datagrams.push_back(*datagram);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  stop.request_stop();
  reader.join();
  EXPECT_EQ(result, FunctionResult::SUCCESS);
  ASSERT_EQ(datagrams.size(), 5u);
  for (const auto& datagram : datagrams) EXPECT_EQ(datagram, kExampleDatagram);
  EXPECT_GE(elapsed, 30ms);  // paced by the period, not by the lines
  const auto messages = log.messages();
  ASSERT_GE(messages.size(), 5u);
  EXPECT_EQ(messages[0], "子进程 usb_imu = " + path);
  EXPECT_EQ(messages[1], "子进程 od = {'" + path + "': {}}");
  EXPECT_EQ(messages[2], "子进程 发送 socket_address = ('" + receiver.endpoint().ip + "', " +
                             std::to_string(receiver.endpoint().port) + ")");
  EXPECT_EQ(messages[3], "USB IMU VectorNav " + path + " is already opened.");
  EXPECT_EQ(messages[4], "子进程 upload_period = 0.01");
}

TEST(VectorNavProcessTest, APortThatCannotBeOpenedEndsTheReaderAtOnce) {
  Receiver receiver;
  CapturedLog log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(process_usb_imu_vectornav_send("/tmp/tarvic_missing_USB0", receiver.endpoint().port, 0.002,
                                           receiver.endpoint().ip, net::UdpSocket::open()),
            FunctionResult::FAIL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[3].rfind("USB IMU VectorNav /tmp/tarvic_missing_USB0 init error: could not open port ", 0), 0u)
      << messages[3];
  EXPECT_EQ(log.entries()[3].severity, "ERROR");
}

}  // namespace
}  // namespace vectornav_reader_test
}  // namespace tarvic_core::vectornav
