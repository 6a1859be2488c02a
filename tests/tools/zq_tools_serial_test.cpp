/*
 * Tests SerialPort against a pseudo-terminal pair from the test support code. It checks raw
 * transfer of every byte value both ways, reads that end at the timeout, line reads, errors
 * returned as text with Python-style errno tags, hang-up, close-on-exec, a replaceable port lister
 * and serial_access_denied's reasons. Each operation returns a result whose ok() tells whether it
 * holds a value or an error string.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/pty_pair.hpp"
#include "tarvic_core/tools/zq_tools_serial.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using testing_support::PtyPair;
using testing_support::ScopedSerialPorts;

SerialPort open_port(const std::string& path, std::chrono::milliseconds timeout = 200ms, int baud = 921600) {
  // The read timeout bounds how long each read or read_line waits for more bytes.
  auto opened = SerialPort::open(path, {.baud_rate = baud, .read_timeout = timeout});
  EXPECT_TRUE(opened.ok()) << opened.error;
  return std::move(*opened.value);
}

TEST(SerialPortTest, BytesTravelUnchangedBothWays) {
  PtyPair pty;
  SerialPort port = open_port(pty.device());
  ASSERT_TRUE(port.is_open());
  // Every byte value, CR/LF and XON/XOFF included: a raw port translates nothing.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  ASSERT_TRUE(pty.write(all));
  // The pause lets the bytes reach the port before in_waiting counts them.
  std::this_thread::sleep_for(20ms);
  auto waiting = port.in_waiting();
  ASSERT_TRUE(waiting.ok()) << waiting.error;
  EXPECT_EQ(*waiting.value, 256u);
  auto got = port.read(256);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(*got.value, all);

  ASSERT_TRUE(port.write("LOG IMU91 ONTIME 0.01\r\n").ok());
  // 23 is the length of the command line, including its CR and LF.
  EXPECT_EQ(pty.read(23, 500ms), "LOG IMU91 ONTIME 0.01\r\n");
}

TEST(SerialPortTest, ReadStopsAtTheTimeoutWithWhatCame) {
  PtyPair pty;
  SerialPort port = open_port(pty.device(), 50ms);
  ASSERT_TRUE(pty.write("abc"));
  const auto start = std::chrono::steady_clock::now();
  auto got = port.read(10);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got.value, "abc");
  // Only 3 of the 10 bytes asked for ever come, so the read waits out its 50 ms (45 ms allows for
  // timer slack) and returns them without an error.
  EXPECT_GE(took, 45ms);
  EXPECT_LT(took, 1s);
}

TEST(SerialPortTest, ReadLineTakesOneLine) {
  PtyPair pty;
  SerialPort port = open_port(pty.device(), 200ms, 115200);
  ASSERT_TRUE(pty.write("$VNYPR,1,2,3*00\r\nrest"));
  auto line = port.read_line();
  ASSERT_TRUE(line.ok()) << line.error;
  // A line ends after its LF, and the CR stays in it.
  EXPECT_EQ(*line.value, "$VNYPR,1,2,3*00\r\n");
  auto rest = port.read_line();
  ASSERT_TRUE(rest.ok());
  // The remaining text has no newline, so it comes back whole once the timeout ends the read.
  EXPECT_EQ(*rest.value, "rest");
}

TEST(SerialPortTest, FailuresComeBackAsText) {
  auto missing = SerialPort::open("/dev/ttyUSB_tarvic_missing", {.baud_rate = 921600});
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("could not open port /dev/ttyUSB_tarvic_missing"), std::string::npos) << missing.error;
  EXPECT_NE(missing.error.find("[Errno 2]"), std::string::npos) << missing.error;

  PtyPair pty;
  auto bad_baud = SerialPort::open(pty.device(), {.baud_rate = 12345});
  EXPECT_FALSE(bad_baud.ok());
  EXPECT_FALSE(serial_baud_supported(12345));
  EXPECT_TRUE(serial_baud_supported(921600));
  EXPECT_TRUE(serial_baud_supported(115200));

  // A default-constructed port is closed, and every operation on it reports an error.
  SerialPort closed;
  EXPECT_FALSE(closed.in_waiting().ok());
  EXPECT_FALSE(closed.read(1).ok());
  EXPECT_FALSE(closed.write("x").ok());
}

TEST(SerialPortTest, AHungUpDeviceFailsTheCountAndTheRead) {
  PtyPair pty;
  SerialPort port = open_port(pty.device());
  // Closing the master hangs up the device. The count and the read must then fail instead of
  // reporting zero bytes.
  pty.close_master();
  EXPECT_FALSE(port.in_waiting().ok());
  EXPECT_FALSE(port.read(1).ok());
}

TEST(SerialPortTest, PortIsCloseOnExec) {
  PtyPair pty;
  SerialPort port = open_port(pty.device());
  // With FD_CLOEXEC set, a program started by exec does not inherit the open port.
  EXPECT_NE(::fcntl(port.fd(), F_GETFD) & FD_CLOEXEC, 0);
  port.close();
  EXPECT_FALSE(port.is_open());
}

TEST(SerialPortListerTest, TheListerCanBeReplacedAndRestored) {
  {
    // While in scope, the lister returns exactly these devices in this order.
    ScopedSerialPorts ports({"/dev/ttyUSB7", "/dev/ttyACM0"});
    auto listed = serial_list_ports();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].device, "/dev/ttyUSB7");
    EXPECT_EQ(listed[1].device, "/dev/ttyACM0");
  }
  // The machine's own list again: whatever it is, it lists no fake.
  for (const auto& port : serial_list_ports()) EXPECT_NE(port.device, "/dev/ttyUSB7");
}

TEST(SerialAccessTest, TellsWhyAccessIsRefused) {
  PtyPair pty;
  // nullopt means the path can be opened. Otherwise the text gives the errno reason.
  EXPECT_EQ(serial_access_denied(pty.device()), std::nullopt);
  auto missing = serial_access_denied("/dev/ttyUSB_tarvic_missing");
  ASSERT_TRUE(missing.has_value());
  EXPECT_NE(missing->find("[Errno 2]"), std::string::npos);
  // Root ignores permission bits, so the read-only case is checked only for other users.
  if (::geteuid() != 0) {
    char path[] = "/tmp/tarvic_serial_access_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::chmod(path, 0400);
    auto read_only = serial_access_denied(path);
    ::unlink(path);
    ASSERT_TRUE(read_only.has_value());
    // The file allows reading only, so opening it for reading and writing is refused with errno
    // 13.
    EXPECT_NE(read_only->find("[Errno 13]"), std::string::npos) << *read_only;
  }
}

}  // namespace
}  // namespace tarvic_core
