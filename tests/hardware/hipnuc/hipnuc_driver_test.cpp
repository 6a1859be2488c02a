// The two loopback forms of the HiPNUC driver, end to end: a fake IMU on a pty, the reader
// child (this test program re-executed), the receive thread and the getters.
#include "tarvic_core/hardware/hipnuc/hipnuc_driver.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/captured_log.hpp"
#include "support/eventually.hpp"
#include "support/child_process.hpp"
#include "support/fake_hipnuc_imu.hpp"
#include "support/loopback_host.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_socket.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_ports.hpp"

namespace tarvic_core::hipnuc {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::FakeHipnucImu;
using testing_support::HipnucSolution;
using testing_support::ScopedSerialPorts;

// The name becomes the test name suffix and picks out the socket form; form yields the driver form
// under test.
struct FormCase {
  const char* name;
  const HipnucDriverForm& (*form)();
};

class HipnucDriverTest : public ::testing::TestWithParam<FormCase> {
 protected:
  // Loopback ports are pointed at the process host before the driver exists, so every port it
  // picks lies on that host. The 20 ms start pause keeps comm short, since comm waits the pause
  // twice.
  void SetUp() override {
    imu_reader::LoopbackPorts::instance().set_host(testing_support::process_loopback_host());
    driver = std::make_unique<HipnucDriver>(GetParam().form());
    driver->set_start_pause(20ms);
  }
  // Each test, and each form, gets a new driver that starts with no registered devices.
  void TearDown() override { driver.reset(); }


  std::unique_ptr<HipnucDriver> driver;
};

// The device's quaternion order is W, X, Y, Z. Most values are exact in float, so the 1e-3
// tolerances only absorb the conversion of 9.80665.
HipnucSolution moving_solution() {
  HipnucSolution s;
  s.quat[0] = 0.5f;  // w
  s.quat[1] = 0.5f;  // x
  s.quat[2] = -0.5f;
  s.quat[3] = 0.25f;
  s.euler[0] = 12.5f;
  s.euler[1] = -3.25f;
  s.euler[2] = 90.125f;
  s.gyr[0] = 0.5f;
  s.acc[2] = 9.80665f;
  return s;
}

// The getters answer zeros and upload succeeds before any init. A stopped device has its kill flag
// SET and no reader child. A second init clears the flag to nullopt without adding a second entry.
TEST_P(HipnucDriverTest, GettersBeforeAndAfterInit) {
  EXPECT_EQ(driver->get_quat("/dev/ttyUSB9"), (std::array<double, 4>{}));
  EXPECT_EQ(driver->get_angle("/dev/ttyUSB9"), (std::array<double, 3>{}));
  EXPECT_EQ(driver->size(), 0u);
  EXPECT_EQ(driver->upload("/dev/ttyUSB9"), FunctionResult::SUCCESS);
  EXPECT_EQ(driver->init("/dev/ttyUSB9"), FunctionResult::SUCCESS);
  EXPECT_EQ(driver->get_acceleration("/dev/ttyUSB9"), (std::array<double, 3>{}));
  EXPECT_EQ(driver->comm({.usb_imu = "/dev/ttyUSB9", .enable = false}), FunctionResult::SUCCESS);
  EXPECT_EQ(driver->kill_flag("/dev/ttyUSB9"), FlagState::SET);
  EXPECT_FALSE(driver->reader_child("/dev/ttyUSB9").has_value());
  EXPECT_EQ(driver->init("/dev/ttyUSB9"), FunctionResult::SUCCESS);
  EXPECT_EQ(driver->kill_flag("/dev/ttyUSB9"), std::nullopt);
  EXPECT_EQ(driver->size(), 1u);
}

// 3, 0, a negative and a fractional frequency are refused by both forms, and 1000 only by the
// socket form. Each refusal logs exactly one ERROR, whether enabling or disabling.
TEST_P(HipnucDriverTest, RefusedFrequenciesStartNothing) {
  driver->init("/dev/ttyUSB0");
  const bool socket_form = std::string(GetParam().name) == "socket";
  std::vector<double> refused = {3, 0, -100, 100.5};
  if (socket_form) refused.push_back(1000);
  for (double frequency : refused) {
    for (bool enable : {true, false}) {
      CapturedLog log;
      EXPECT_EQ(driver->comm({.usb_imu = "/dev/ttyUSB0", .enable = enable, .frequency = frequency}),
                FunctionResult::FAIL);
      ASSERT_EQ(log.entries().size(), 1u);
      EXPECT_EQ(log.entries()[0].severity, "ERROR");
      EXPECT_EQ(log.entries()[0].message.rfind("USB IMU Hipnuc /dev/ttyUSB0 frequency error: ", 0), 0u);
    }
  }
  CapturedLog log;
  driver->comm({.usb_imu = "/dev/ttyUSB0", .frequency = 3});
  EXPECT_EQ(log.messages().at(0), "USB IMU Hipnuc /dev/ttyUSB0 frequency error: 3");
  // A refused start leaves the kill flag unset.
  EXPECT_EQ(driver->kill_flag("/dev/ttyUSB0"), std::nullopt);
  // A device that was never registered is refused before anything starts.
  EXPECT_EQ(driver->comm({.usb_imu = "/dev/ttyUSB5"}), FunctionResult::FAIL);
}

// Authorize needs a path that is listed as a serial port and contains "USB". A listed path that
// does not exist fails with an Errno 2 message, which is ENOENT.
TEST_P(HipnucDriverTest, AuthorizeNeedsAListedUsbPortWithAccess) {
  FakeHipnucImu imu;
  const std::string path = imu.pty().usb_path();
  {
    ScopedSerialPorts ports({path});
    EXPECT_EQ(driver->authorize(path), FunctionResult::SUCCESS);
  }
  {
    // A device without "USB" in its path does not count, even when it exists.
    ScopedSerialPorts ports({imu.pty().device()});
    CapturedLog log;
    EXPECT_EQ(driver->authorize(imu.pty().device()), FunctionResult::FAIL);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"USB not found: " + imu.pty().device(),
                                                        "Please check the connection of the USB device!"}));
  }
  {
    ScopedSerialPorts ports({"/tmp/tarvic_missing_USB0"});
    CapturedLog log;
    EXPECT_EQ(driver->authorize("/tmp/tarvic_missing_USB0"), FunctionResult::FAIL);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("USB authority setup failed: [Errno 2]", 0), 0u) << log.messages()[0];
  }
}

TEST_P(HipnucDriverTest, ACommWhoseAuthorizeFailsEndsTheProgram) {
  // The threadsafe style re-executes the test program for the death test, so the dying comm runs
  // in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With no serial port listed, authorize fails and comm ends the whole process with exit code
  // 255.
  EXPECT_EXIT(
      {
        ScopedSerialPorts ports({});
        driver->init("/dev/ttyUSB0");
        driver->comm({.usb_imu = "/dev/ttyUSB0"});
      },
      ::testing::ExitedWithCode(255), "");
}

// At 100 Hz the IMU is told "ONTIME 0.01", the period in seconds. Device W, X, Y, Z of 0.5, 0.5,
// -0.5, 0.25 come back as X, Y, Z, W of 0.5, -0.5, 0.25, 0.5, so waiting on index 3 waits on W.
TEST_P(HipnucDriverTest, ReadsTheImuEndToEndAndStops) {
  FakeHipnucImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(moving_solution(), 2ms);
  ASSERT_EQ(driver->init(path), FunctionResult::SUCCESS);
  ASSERT_EQ(driver->comm({.usb_imu = path, .frequency = 100}), FunctionResult::SUCCESS);
  EXPECT_TRUE(imu.wait_received("\r\n", 3000ms));
  EXPECT_EQ(imu.received(), "LOG IMU91 ONTIME 0.01\r\n");
  ASSERT_TRUE(eventually([&] { return driver->get_quat(path)[3] != 0.0; })) << imu.frames_sent();
  const auto quat = driver->get_quat(path);
  const auto angle = driver->get_angle(path);
  // X, Y, Z, W from the device's W, X, Y, Z.
  EXPECT_NEAR(quat[0], 0.5, 1e-3);
  EXPECT_NEAR(quat[1], -0.5, 1e-3);
  EXPECT_NEAR(quat[2], 0.25, 1e-3);
  EXPECT_NEAR(quat[3], 0.5, 1e-3);
  EXPECT_NEAR(angle[0], 12.5, 1e-3);
  EXPECT_NEAR(angle[1], -3.25, 1e-3);
  EXPECT_NEAR(angle[2], 90.125, 1e-3);
  EXPECT_NEAR(driver->get_angular_velocity(path)[0], 0.5, 1e-3);
  EXPECT_NEAR(driver->get_acceleration(path)[2], 9.80665, 1e-3);
  EXPECT_EQ(driver->kill_flag(path), std::nullopt);  // a datagram replaced the record whole

  const auto child = driver->reader_child(path);
  ASSERT_TRUE(child.has_value());
  const std::uint16_t port = driver->port(path);
  // Stopping sets the kill flag, ends the reader child and frees its port, while the last values
  // stay readable.
  EXPECT_EQ(driver->comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
  EXPECT_EQ(driver->kill_flag(path), FlagState::SET);
  EXPECT_FALSE(testing_support::process_alive(*child));
  EXPECT_FALSE(driver->reader_running(path));
  // The receive port is free again, and the last values stay.
  net::UdpSocket again = net::UdpSocket::open();
  EXPECT_TRUE(again.bind_exclusive({imu_reader::LoopbackPorts::instance().host(), port}));
  EXPECT_NEAR(driver->get_quat(path)[3], 0.5, 1e-3);
}

TEST_P(HipnucDriverTest, TwoImusRegisteredBeforeCommGetPortsOfTheirOwn) {
  FakeHipnucImu first, second;
  // The second path is a symlink with "_b" added, so it still contains "USB" and differs from the
  // first path.
  const std::string a = first.pty().usb_path(), b = second.pty().usb_path() + "_b";
  std::filesystem::create_symlink(second.pty().device(), b);
  ScopedSerialPorts ports({a, b});
  HipnucSolution one = moving_solution(), two = moving_solution();
  // A different yaw tells the two streams apart.
  two.euler[2] = -45.5f;
  first.stream(one, 2ms);
  second.stream(two, 2ms);
  driver->init(a);
  driver->init(b);
  // Ports are given at init, one per device.
  EXPECT_NE(driver->port(a), driver->port(b));
  ASSERT_EQ(driver->comm({.usb_imu = a, .frequency = 200}), FunctionResult::SUCCESS);
  ASSERT_EQ(driver->comm({.usb_imu = b, .frequency = 200}), FunctionResult::SUCCESS);
  // At 200 Hz the period is 0.005 s.
  EXPECT_TRUE(second.wait_received("LOG IMU91 ONTIME 0.005\r\n", 3000ms));
  ASSERT_TRUE(eventually([&] { return driver->get_angle(a)[2] != 0.0 && driver->get_angle(b)[2] != 0.0; }));
  EXPECT_NEAR(driver->get_angle(a)[2], 90.125, 1e-3);
  EXPECT_NEAR(driver->get_angle(b)[2], -45.5, 1e-3);
  driver->stop_all();
  std::filesystem::remove(b);
}

TEST_P(HipnucDriverTest, AReaderThatEndsIsLoggedAndTheValuesStay) {
  FakeHipnucImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(moving_solution(), 2ms);
  driver->init(path);
  ASSERT_EQ(driver->comm({.usb_imu = path, .frequency = 100}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return driver->get_quat(path)[3] != 0.0; }));
  CapturedLog log;
  imu.stop();
  // The closed master end ends the reader on its own; the driver notices within 5 s and logs an
  // ERROR.
  imu.pty().close_master();  // the device goes away: the reader ends on its own
  ASSERT_TRUE(eventually([&] { return !driver->reader_running(path); }, 5000ms));
  bool logged = false;
  for (const auto& entry : log.entries()) {
    if (entry.severity == "ERROR" && entry.message.rfind("USB IMU Hipnuc " + path + " reader process ended", 0) == 0) {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
  // The last values stay after the reader ends.
  EXPECT_NEAR(driver->get_quat(path)[3], 0.5, 1e-3);
}

// With a 500 ms pause, comm takes at least 1000 ms: one pause after each of its two halves. The 10
// Hz start is sent as "ONTIME 0.1".
TEST_P(HipnucDriverTest, CommWaitsHalfASecondAfterEachHalf) {
  driver->set_start_pause(500ms);
  FakeHipnucImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  driver->init(path);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(driver->comm({.usb_imu = path, .frequency = 10}), FunctionResult::SUCCESS);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_TRUE(imu.wait_received("LOG IMU91 ONTIME 0.1\r\n", 1000ms));
}

TEST_P(HipnucDriverTest, APortTakenByAnotherProgramFailsTheStart) {
  FakeHipnucImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  driver->init(path);
  net::UdpSocket squatter = net::UdpSocket::open();
  // Taking the port the driver picked at init makes its socket creation fail.
  ASSERT_TRUE(squatter.bind_exclusive({imu_reader::LoopbackPorts::instance().host(), driver->port(path)}));
  CapturedLog log;
  EXPECT_EQ(driver->comm({.usb_imu = path}), FunctionResult::FAIL);
  // The failed start leaves no reader child behind.
  EXPECT_FALSE(driver->reader_child(path).has_value());
  bool logged = false;
  for (const auto& message : log.messages()) logged |= message.find("socket create error: ") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_P(HipnucDriverTest, TheReaderSleepsBetweenPasses) {
  FakeHipnucImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  // A frame every 20 ms keeps the reader's own work small also in an instrumented build, which
  // decodes several times slower; a reader that spins to its next pass takes the whole 600 ms
  // (about 60 ticks) whatever it decodes.
  imu.stream(moving_solution(), 20ms);
  driver->init(path);
  // 500 Hz asks for a pass every 2 ms, the densest schedule the test allows.
  ASSERT_EQ(driver->comm({.usb_imu = path, .frequency = 500}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return driver->get_quat(path)[3] != 0.0; }));
  const pid_t child = *driver->reader_child(path);
  const long before = testing_support::process_cpu_ticks(child);
  std::this_thread::sleep_for(600ms);
  const long used = testing_support::process_cpu_ticks(child) - before;
  // Fewer than 20 ticks shows the reader sleeps between passes instead of spinning.
  EXPECT_LT(used, 20) << "ticks of CPU time in 600 ms";
}

// Every TEST_P runs once per form, named by its suffix, "ischedule" or "socket".
INSTANTIATE_TEST_SUITE_P(Forms, HipnucDriverTest,
                         ::testing::Values(FormCase{"ischedule", &hipnuc_imu_usb_ischedule::form},
                                           FormCase{"socket", &hipnuc_imu_usb_socket::form}),
                         [](const auto& info) { return std::string(info.param.name); });

// From the expectations: roll is moved by 180 degrees into range, so 10 gives -170, -10 gives 170
// and 0 gives 180. Pitch is negated and yaw kept. Angular velocity (1, 2, 3) becomes (2, 1, -3).
// Quaternion (0, 0, 0, 1) becomes (-1, -0, -0, 0).
TEST(HipnucSelfTestStepTest, DerivesCompatibleValuesAndProjectedGravity) {
  const auto zero = hipnuc_data_update({0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(zero.compatible_euler_angle, (std::array<double, 3>{180, 0, 0}));
  EXPECT_NEAR(zero.projected_gravity_from_trick[2], 1.0f, 1e-6);
  const auto tilted = hipnuc_data_update({0, 0, 0, 1}, {10, 5, 30}, {1, 2, 3});
  EXPECT_EQ(tilted.compatible_euler_angle, (std::array<double, 3>{-170, -5, 30}));
  EXPECT_EQ(tilted.compatible_angular_velocity, (std::array<double, 3>{2, 1, -3}));
  EXPECT_EQ(tilted.quat_from_trick, (std::array<double, 4>{-1, -0.0, -0.0, 0}));
  EXPECT_EQ(hipnuc_data_update({0, 0, 0, 1}, {-10, 5, 30}, {0, 0, 0}).compatible_euler_angle,
            (std::array<double, 3>{170, -5, 30}));
}

}  // namespace
}  // namespace tarvic_core::hipnuc
