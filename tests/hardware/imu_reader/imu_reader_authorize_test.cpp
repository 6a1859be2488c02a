// The access check shared by the USB IMU readers.
#include "tarvic_core/hardware/imu_reader/imu_reader_authorize.hpp"

#include <gtest/gtest.h>

#include "support/captured_log.hpp"
#include "support/pty_pair.hpp"

namespace tarvic_core::imu_reader {
namespace {

using testing_support::PtyPair;
using testing_support::ScopedSerialPorts;

// Each of the three scopes sets its own listed serial ports and captures its own log. A listed USB
// path passes with no log line. A listed path without "USB", or a USB path that is not listed,
// fails with two lines. A listed path that does not exist fails with one line.
TEST(ImuReaderAuthorize, NeedsAListedUsbPortWithAccess) {
  PtyPair pty;
  const std::string path = pty.usb_path();
  {
    ScopedSerialPorts ports({path});
    CapturedLog log;
    EXPECT_EQ(imu_reader_authorize(path), FunctionResult::SUCCESS);
    EXPECT_TRUE(log.messages().empty());
  }
  {
    // Listed, but without "USB" in its path; and a USB path that is not listed.
    ScopedSerialPorts ports({pty.device()});
    // Both refused paths must produce the same two lines, each naming the path that was asked for,
    // and the first line must be at ERROR severity.
    for (const std::string& asked : {pty.device(), path}) {
      CapturedLog log;
      EXPECT_EQ(imu_reader_authorize(asked), FunctionResult::FAIL);
      EXPECT_EQ(log.messages(), (std::vector<std::string>{"USB not found: " + asked,
                                                          "Please check the connection of the USB device!"}));
      EXPECT_EQ(log.entries().at(0).severity, "ERROR");
    }
  }
  {
    ScopedSerialPorts ports({"/tmp/tarvic_missing_USB0"});
    CapturedLog log;
    EXPECT_EQ(imu_reader_authorize("/tmp/tarvic_missing_USB0"), FunctionResult::FAIL);
    ASSERT_EQ(log.messages().size(), 1u);
    // Only the prefix up to the errno is compared, because the rest of the line is the system's
    // error text.
    EXPECT_EQ(log.messages()[0].rfind("USB authority setup failed: [Errno 2]", 0), 0u) << log.messages()[0];
  }
}

}  // namespace
}  // namespace tarvic_core::imu_reader
