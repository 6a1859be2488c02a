// The Taobotics loopback reader, end to end: a fake IMU on a pty, the reader child (this test
// program re-executed), the receive thread and the getters; and the platform's operations.
#include "tarvic_core/hardware/taobotics/taobotics_imu_usb_ischedule.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "support/captured_log.hpp"
#include "support/eventually.hpp"
#include "support/child_process.hpp"
#include "support/fake_hipnuc_imu.hpp"
#include "support/fake_taobotics_imu.hpp"
#include "support/loopback_host.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_ports.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"

namespace tarvic_core::taobotics_imu_usb_ischedule {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::FakeTaoboticsImu;
using testing_support::ScopedSerialPorts;
using testing_support::TaoboticsSample;


// Each test gets a fresh LoopbackImuDriver built from form(). Its ports come from the shared
// LoopbackPorts table set to the process's loopback host, and its start pause is 20 ms;
// CommWaitsHalfASecondAfterEachHalf raises the pause to 500 ms.
class TaoboticsReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    imu_reader::LoopbackPorts::instance().set_host(testing_support::process_loopback_host());
    driver = std::make_unique<imu_reader::LoopbackImuDriver>(form());
    driver->set_start_pause(20ms);
  }
  // Dropping the driver stops any reader it started, as
  // TheDriverEndingWithTheProgramStopsItsReaders checks, so no child outlives a test.
  void TearDown() override { driver.reset(); }

  std::unique_ptr<imu_reader::LoopbackImuDriver> driver;
};

TaoboticsSample moving_sample() {
  TaoboticsSample s;
  s.angle_degree = {12.3456789f, -3.25f, 90.125f};
  s.angular_velocity = {0.5f, -1.0f, 2.0f};
  s.acceleration = {0.25f, 0.0f, 9.80665f};
  s.magnetometer = {10, 20, -30};
  return s;
}

TEST_F(TaoboticsReaderTest, GettersAnswerZerosBeforeAndAfterInit) {
  // Getters on a path that was never initialised answer zeros, and upload succeeds without
  // registering the path.
  EXPECT_EQ(driver->get_angle("/dev/ttyUSB_none"), (std::array<double, 3>{}));
  EXPECT_EQ(driver->get_quat("/dev/ttyUSB_none"), (std::array<double, 4>{}));
  EXPECT_EQ(driver->upload("/dev/ttyUSB_none"), FunctionResult::SUCCESS);
  EXPECT_EQ(driver->size(), 0u);
  CapturedLog log;
  // init only logs its line and registers the path. Values stay zero and no kill flag exists until
  // comm.
  EXPECT_EQ(driver->init("/dev/ttyUSB_zero"), FunctionResult::SUCCESS);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"USB_IMU init: /dev/ttyUSB_zero..."}));
  EXPECT_EQ(driver->get_acceleration("/dev/ttyUSB_zero"), (std::array<double, 3>{}));
  EXPECT_EQ(driver->get_angular_velocity("/dev/ttyUSB_zero"), (std::array<double, 3>{}));
  EXPECT_EQ(driver->kill_flag("/dev/ttyUSB_zero"), std::nullopt);
}

TEST_F(TaoboticsReaderTest, PortsFollowTheOrderOfInitAndStayOnReinit) {
  driver->init("/dev/ttyUSB_a");
  driver->init("/dev/ttyUSB_b");
  driver->init("/dev/ttyUSB_c");
  // Ports are consecutive in order of init: a, a + 1, a + 2.
  const std::uint16_t a = driver->port("/dev/ttyUSB_a");
  EXPECT_EQ(driver->port("/dev/ttyUSB_b"), a + 1);
  EXPECT_EQ(driver->port("/dev/ttyUSB_c"), a + 2);
  // After c is disabled, initialising a again keeps a's port and leaves three devices registered.
  driver->comm({.usb_imu = "/dev/ttyUSB_c", .enable = false});
  EXPECT_EQ(driver->init("/dev/ttyUSB_a"), FunctionResult::SUCCESS);
  EXPECT_EQ(driver->port("/dev/ttyUSB_a"), a);
  EXPECT_EQ(driver->size(), 3u);
}

TEST_F(TaoboticsReaderTest, CallerErrorsAreLoggedFailuresWithNothingDone) {
  driver->init("/dev/ttyUSB_x");
  struct Case {
    const char* path;
    bool enable;
    double frequency;
    const char* line;
  };
  // An unregistered path fails whether it is enabled or disabled. A frequency of 0, a negative
  // value or NaN is refused in either mode, and the log line prints the value as given.
  const Case cases[] = {
      {"/dev/ttyUSB_never", true, 100, "USB IMU Taobotics /dev/ttyUSB_never is not registered: init it before comm"},
      {"/dev/ttyUSB_never", false, 100, "USB IMU Taobotics /dev/ttyUSB_never is not registered: init it before comm"},
      {"/dev/ttyUSB_x", true, 0, "USB IMU Taobotics /dev/ttyUSB_x frequency error: 0"},
      {"/dev/ttyUSB_x", false, 0, "USB IMU Taobotics /dev/ttyUSB_x frequency error: 0"},
      {"/dev/ttyUSB_x", true, -5, "USB IMU Taobotics /dev/ttyUSB_x frequency error: -5"},
      {"/dev/ttyUSB_x", true, std::numeric_limits<double>::quiet_NaN(), "USB IMU Taobotics /dev/ttyUSB_x frequency error: nan"},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    EXPECT_EQ(driver->comm({.usb_imu = c.path, .enable = c.enable, .frequency = c.frequency}), FunctionResult::FAIL)
        << c.line;
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
  }
  // After all the refusals there is still no kill flag and no reader child, so none of these calls
  // acted.
  EXPECT_EQ(driver->kill_flag("/dev/ttyUSB_x"), std::nullopt);
  EXPECT_FALSE(driver->reader_child("/dev/ttyUSB_x").has_value());
  EXPECT_EQ(driver->size(), 1u);
}

TEST_F(TaoboticsReaderTest, DisablingAStoppedDeviceOnlyMarksIt) {
  driver->init("/dev/ttyUSB_off");
  CapturedLog log;
  EXPECT_EQ(driver->comm({.usb_imu = "/dev/ttyUSB_off", .enable = false}), FunctionResult::SUCCESS);
  EXPECT_TRUE(log.messages().empty());  // no access check
  // Disabling sets the kill flag even though no reader ever ran.
  EXPECT_EQ(driver->kill_flag("/dev/ttyUSB_off"), FlagState::SET);
  EXPECT_FALSE(driver->reader_child("/dev/ttyUSB_off").has_value());
}

TEST_F(TaoboticsReaderTest, ARefusedDeviceAnswersFailAndTheProgramGoesOn) {
  FakeTaoboticsImu imu;
  ScopedSerialPorts ports({imu.pty().device(), imu.pty().usb_path()});
  const std::string not_usb = imu.pty().device();  // listed, but its path lacks "USB"
  driver->init(not_usb);
  {
    CapturedLog log;
    // comm fails with the same two access-check lines as imu_reader_authorize.
    EXPECT_EQ(driver->comm({.usb_imu = not_usb}), FunctionResult::FAIL);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"USB not found: " + not_usb,
                                                        "Please check the connection of the USB device!"}));
    for (const auto& entry : log.entries()) EXPECT_EQ(entry.severity, "ERROR");
  }
  // A refused comm leaves no kill flag and starts no reader child.
  EXPECT_EQ(driver->kill_flag(not_usb), std::nullopt);
  EXPECT_FALSE(driver->reader_child(not_usb).has_value());
}

TEST_F(TaoboticsReaderTest, ReadsTheImuEndToEndAndStops) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(moving_sample(), 2ms);
  ASSERT_EQ(driver->init(path), FunctionResult::SUCCESS);
  ASSERT_EQ(driver->comm({.usb_imu = path, .frequency = 100}), FunctionResult::SUCCESS);
  // Waits for the z angle to arrive; if it never does, the message shows what the fake IMU sent.
  ASSERT_TRUE(eventually([&] { return driver->get_angle(path)[2] != 0.0; })) << imu.sets_sent();
  // Readings travel rounded to three decimals; the IMU has no quaternion.
  EXPECT_EQ(driver->get_angle(path), (std::array<double, 3>{12.346, -3.25, 90.125}));
  EXPECT_EQ(driver->get_angular_velocity(path), (std::array<double, 3>{0.5, -1.0, 2.0}));
  EXPECT_EQ(driver->get_acceleration(path), (std::array<double, 3>{0.25, 0.0, 9.807}));
  EXPECT_EQ(driver->get_quat(path), (std::array<double, 4>{}));
  EXPECT_EQ(driver->kill_flag(path), std::nullopt);  // a datagram replaced the record whole

  // The child pid and the port are taken before the disable, so both can be checked after it.
  const auto child = driver->reader_child(path);
  ASSERT_TRUE(child.has_value());
  const std::uint16_t port = driver->port(path);
  {
    CapturedLog log;
    EXPECT_EQ(driver->comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
    // A stop asked for is no error: the end of the reader it causes is not reported.
    for (const auto& entry : log.entries()) EXPECT_NE(entry.severity, "ERROR") << entry.message;
  }
  EXPECT_EQ(driver->kill_flag(path), FlagState::SET);
  // Once comm with enable false returns, the child is already gone and its port can be bound
  // again, so the stop waits for the reader to end and release its socket.
  EXPECT_FALSE(testing_support::process_alive(*child));
  EXPECT_FALSE(driver->reader_running(path));
  net::UdpSocket again = net::UdpSocket::open();
  EXPECT_TRUE(again.bind_exclusive({imu_reader::LoopbackPorts::instance().host(), port}));
  // Values stored before the stop stay readable.
  EXPECT_EQ(driver->get_angle(path)[0], 12.346);
}

TEST_F(TaoboticsReaderTest, AReaderStartedFromAShortLivedThreadRunsUntilItIsStopped) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  TaoboticsSample sample = moving_sample();
  imu.stream(sample, 2ms);
  ASSERT_EQ(driver->init(path), FunctionResult::SUCCESS);
  FunctionResult started = FunctionResult::FAIL;
  // comm runs on a thread that ends at once, so the reader must not be tied to the life of the
  // thread that started it.
  std::thread([&] { started = driver->comm({.usb_imu = path}); }).join();
  ASSERT_EQ(started, FunctionResult::SUCCESS);
  const pid_t child = *driver->reader_child(path);
  ASSERT_TRUE(eventually([&] { return driver->get_angle(path)[2] == 90.125; }));
  // Well after the starting thread has ended, the reader still delivers new readings.
  std::this_thread::sleep_for(300ms);
  sample.angle_degree[2] = -12.5f;
  imu.set_sample(sample);
  EXPECT_TRUE(eventually([&] { return driver->get_angle(path)[2] == -12.5; }));
  EXPECT_TRUE(testing_support::process_alive(child));
  EXPECT_TRUE(driver->reader_running(path));
  EXPECT_EQ(driver->comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
  // Disabling from the test thread ends a reader that was started from the other thread.
  EXPECT_FALSE(testing_support::process_alive(child));
}

TEST_F(TaoboticsReaderTest, TheDriverEndingWithTheProgramStopsItsReaders) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(moving_sample(), 2ms);
  driver->init(path);
  ASSERT_EQ(driver->comm({.usb_imu = path}), FunctionResult::SUCCESS);
  const pid_t child = *driver->reader_child(path);
  const std::uint16_t port = driver->port(path);
  // Resetting the driver must end the child and free its port, just as an explicit disable would.
  driver.reset();  // what the end of the program does to the module's driver
  EXPECT_FALSE(testing_support::process_alive(child));
  net::UdpSocket again = net::UdpSocket::open();
  EXPECT_TRUE(again.bind_exclusive({imu_reader::LoopbackPorts::instance().host(), port}));
}

TEST_F(TaoboticsReaderTest, AHipnucAndATaoboticsImuInOneProcessReadOnPortsOfTheirOwn) {
  FakeTaoboticsImu tao;
  testing_support::FakeHipnucImu hip;
  const std::string tao_path = tao.pty().usb_path();
  const std::string hip_path = hip.pty().usb_path();
  ScopedSerialPorts ports({tao_path, hip_path});
  tao.stream(moving_sample(), 2ms);
  testing_support::HipnucSolution solution;
  solution.euler[2] = -45.5f;
  hip.stream(solution, 2ms);
  hipnuc::HipnucDriver hipnuc_driver(hipnuc_imu_usb_ischedule::form());
  hipnuc_driver.set_start_pause(20ms);
  driver->init(tao_path);
  hipnuc_driver.init(hip_path);
  // Both drivers draw from the one process-wide LoopbackPorts table, so their ports differ.
  EXPECT_NE(driver->port(tao_path), hipnuc_driver.port(hip_path));
  ASSERT_EQ(driver->comm({.usb_imu = tao_path}), FunctionResult::SUCCESS);
  ASSERT_EQ(hipnuc_driver.comm({.usb_imu = hip_path}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return driver->get_angle(tao_path)[2] != 0 && hipnuc_driver.get_angle(hip_path)[2] != 0; }));
  EXPECT_EQ(driver->get_angle(tao_path)[2], 90.125);
  // The Hipnuc angle is compared within 1e-3, not exactly.
  EXPECT_NEAR(hipnuc_driver.get_angle(hip_path)[2], -45.5, 1e-3);
}

TEST_F(TaoboticsReaderTest, AReaderThatLosesItsDeviceIsLoggedAndTheValuesStay) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(moving_sample(), 2ms);
  driver->init(path);
  ASSERT_EQ(driver->comm({.usb_imu = path}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return driver->get_angle(path)[2] != 0.0; }));
  CapturedLog log;
  // Stopping the stream and closing the pty master makes the device vanish under the running
  // reader.
  imu.stop();
  imu.pty().close_master();
  // The reader is given up to 5 s to notice the lost device and end.
  ASSERT_TRUE(eventually([&] { return !driver->reader_running(path); }, 5000ms));
  bool logged = false;
  for (const auto& entry : log.entries()) {
    logged |= entry.severity == "ERROR" &&
              entry.message.rfind("USB IMU Taobotics " + path + " reader process ended", 0) == 0;
  }
  EXPECT_TRUE(logged);
  // The last stored angle remains after the reader has ended.
  EXPECT_EQ(driver->get_angle(path)[2], 90.125);
}

TEST_F(TaoboticsReaderTest, APortThatIsNotASerialDeviceEndsTheReaderAndKeepsTheDefaults) {
  // A plain file passes the access check, and the reader cannot set it up as a serial line.
  const std::string path = ::testing::TempDir() + "ttyUSB_plain_" + std::to_string(::getpid());
  // An empty regular file whose name contains "ttyUSB" so that it passes the access check.
  std::ofstream(path) << "";
  ScopedSerialPorts ports({path});
  driver->init(path);
  CapturedLog log;
  ASSERT_EQ(driver->comm({.usb_imu = path}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return !driver->reader_running(path); }, 5000ms));
  bool logged = false;
  for (const auto& message : log.messages()) {
    // The reader's end is logged with exit status 1.
    logged |= message.rfind("USB IMU Taobotics " + path + " reader process ended (exit status 1)", 0) == 0;
  }
  EXPECT_TRUE(logged);
  // The reader never stored anything, so the angle is still the zeros from init.
  EXPECT_EQ(driver->get_angle(path), (std::array<double, 3>{}));
  // The temporary file is removed so repeated runs do not pile up files.
  std::remove(path.c_str());
}

TEST_F(TaoboticsReaderTest, TheReaderSleepsBetweenPasses) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  // A frame every 20 ms keeps the reader's own work small also in an instrumented build, which
  // decodes several times slower; a reader that polls the clock to its next pass takes the
  // whole 600 ms (about 60 ticks) whatever it decodes.
  imu.stream(moving_sample(), 20ms);
  driver->init(path);
  ASSERT_EQ(driver->comm({.usb_imu = path, .frequency = 500}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return driver->get_angle(path)[2] != 0.0; }));
  const pid_t child = *driver->reader_child(path);
  // process_cpu_ticks reads the child's CPU time. Fewer than 20 ticks over 600 ms means the reader
  // sleeps between passes rather than spinning.
  const long before = testing_support::process_cpu_ticks(child);
  std::this_thread::sleep_for(600ms);
  EXPECT_LT(testing_support::process_cpu_ticks(child) - before, 20) << "ticks of CPU time in 600 ms";
}

TEST_F(TaoboticsReaderTest, CommWaitsHalfASecondAfterEachHalf) {
  driver->set_start_pause(500ms);
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  driver->init(path);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(driver->comm({.usb_imu = path}), FunctionResult::SUCCESS);
  // With a 500 ms pause, one comm takes at least 1000 ms, so the pause is waited twice.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
}

TEST(TaoboticsDatagramTest, WritesWholeZerosUntilAFrameOfTheKindCameAndRoundsToThreeDecimals) {
  taobotics::TaoboticsRecord record;
  // With nothing decoded, every field prints as whole zeros, including a four-element quat.
  EXPECT_EQ(record_datagram(record),
            "{'quat': [0, 0, 0, 0], 'angle_degree': [0, 0, 0], 'angular_velocity': [0, 0, 0], "
            "'acceleration': [0, 0, 0]}");
  // Only the first decoded flag is set. It enables angular velocity and acceleration, while the
  // angle stays whole zeros. Rounding gives 12.3456789 to 12.346, 1e-5 to 0.0, and -1e-4 to -0.0
  // with its sign kept.
  record.decoded = {true, false};
  record.angular_velocity = {12.3456789, -0.25, 0};
  record.acceleration = {1e-5, -1e-4, 9.80665};
  EXPECT_EQ(record_datagram(record),
            "{'quat': [0, 0, 0, 0], 'angle_degree': [0, 0, 0], 'angular_velocity': [12.346, -0.25, 0.0], "
            "'acceleration': [0.0, -0.0, 9.807]}");
  record.decoded = {true, true};
  // Six values of magnitude 9999.9999 in every field must still fit in 256 bytes and parse back.
  record.angle_degree = {9999.9999, -9999.9999, 9999.9999};
  record.angular_velocity = record.acceleration = record.angle_degree;
  const auto text = record_datagram(record);
  ASSERT_TRUE(text.has_value());
  EXPECT_LE(text->size(), 256u);
  std::string error;
  EXPECT_TRUE(imu_reader::parse_imu_datagram(*text, error).has_value()) << error;
  record.acceleration[1] = std::numeric_limits<double>::infinity();
  // A non-finite value produces no datagram at all.
  EXPECT_EQ(record_datagram(record), std::nullopt);
}

TEST(TaoboticsAdapterTest, TheX64PlatformForwardsToTheScheduledDriver) {
  // A platform built from a selection naming tarvic-core. Its USB IMU operations reach the
  // module's driver(), shown by that driver's size and kill flag after calls made through the
  // platform.
  HardwareX64 platform(hardware_select_drivers(Json::object({{"hardware_layer", "tarvic-core"}})));
  UsbImuOperations& imu = platform.usb_imu();
  {
    CapturedLog log;
    EXPECT_EQ(imu.usb_imu_taobotics_init({.usb = "/dev/ttyUSB_tao_adapter"}), FunctionResult::SUCCESS);
    // The platform's line and the driver's own.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"USB_IMU init: /dev/ttyUSB_tao_adapter...",
                                                        "USB_IMU init: /dev/ttyUSB_tao_adapter..."}));
  }
  EXPECT_EQ(driver().size(), 1u);
  EXPECT_EQ(imu.usb_imu_taobotics_get_angle({.usb = "/dev/ttyUSB_tao_adapter"}).values, (std::array<double, 3>{}));
  EXPECT_EQ(imu.usb_imu_taobotics_get_quat({.usb = "/dev/ttyUSB_tao_adapter"}).values, (std::array<double, 4>{}));
  // upload of a path that was never initialised still succeeds through the platform.
  EXPECT_EQ(imu.usb_imu_taobotics_upload({.usb = "/dev/never"}), FunctionResult::SUCCESS);
  EXPECT_EQ(imu.usb_imu_taobotics_comm({.usb = "/dev/ttyUSB_tao_adapter", .enable = false}), FunctionResult::SUCCESS);
  EXPECT_EQ(driver().kill_flag("/dev/ttyUSB_tao_adapter"), FlagState::SET);
}

}  // namespace
}  // namespace tarvic_core::taobotics_imu_usb_ischedule
