// The VectorNav reader end to end: a fake sensor on a pty, the reader child (this test
// program re-executed), the receive thread and the getters; and the module's operations and
// self-test step.
#include "tarvic_core/hardware/vectornav/vectornav_imu_usb_ischedule.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/captured_log.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/fake_vectornav_imu.hpp"
#include "support/loopback_host.hpp"
#include "support/time_scale.hpp"
#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb_ischedule.hpp"
#include "tarvic_core/hardware/imu_reader/imu_reader_ports.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core::vectornav_imu_usb_ischedule {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::FakeVectorNavImu;
using testing_support::ScopedSerialPorts;
using testing_support::vnymr_example_line;

// Each test gets its own LoopbackImuDriver, built from form() once the loopback ports point at
// this process's loopback host, so no readers, records or ports carry over from one test to the
// next.
class VectorNavImuTest : public ::testing::Test {
 protected:
  // The driver is made only after the host is set. The start pause becomes 20 ms, so these tests
  // do not wait out comm's real pauses; the module test further down, which uses the module's own
  // driver, shows those pauses costing at least a second.
  void SetUp() override {
    imu_reader::LoopbackPorts::instance().set_host(testing_support::process_loopback_host());
    reader = std::make_unique<imu_reader::LoopbackImuDriver>(form());
    reader->set_start_pause(20ms);
  }
  // Resetting here ends this test's driver before the next test's SetUp builds a new one.
  void TearDown() override { reader.reset(); }


  // The arguments a process was started with.
  static std::vector<std::string> command_line(pid_t pid) {
    // /proc/<pid>/cmdline holds each argument followed by a NUL. If the file cannot be read, the
    // text is empty and so is the result.
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each NUL closes one argument: "a\0bc\0" gives {"a", "bc"}. Text after the last NUL is left
    // out, because only a NUL closes an argument.
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
      out.push_back(text.substr(start, end - start));
    }
    return out;
  }

  // Owned by the fixture and rebuilt for each test, so the port and record checks start from a
  // driver that knows no devices.
  std::unique_ptr<imu_reader::LoopbackImuDriver> reader;
};

TEST_F(VectorNavImuTest, GettersAnswerZerosUntilValuesArrive) {
  const std::string path = "/dev/ttyUSB7";
  EXPECT_EQ(reader->get_quat(path), (std::array<double, 4>{}));
  EXPECT_EQ(reader->get_angle(path), (std::array<double, 3>{}));
  EXPECT_EQ(reader->get_angular_velocity(path), (std::array<double, 3>{}));
  EXPECT_EQ(reader->get_acceleration(path), (std::array<double, 3>{}));
  EXPECT_EQ(reader->upload(path), FunctionResult::SUCCESS);
  EXPECT_EQ(reader->init(path), FunctionResult::SUCCESS);
  // Before any datagram arrives, the stored record equals a default-built ImuRecord; that is why
  // every getter above answers zeros.
  EXPECT_EQ(reader->record(path), imu_reader::ImuRecord{});
  // init gives the device a receive port, and it is never zero.
  const std::uint16_t port = reader->port(path);
  EXPECT_NE(port, 0);
  // Turning off a device that has no reader still succeeds and sets the kill flag; no child is
  // left behind.
  EXPECT_EQ(reader->comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
  EXPECT_EQ(reader->kill_flag(path), FlagState::SET);
  EXPECT_FALSE(reader->reader_child(path));
  // A second init is back at the defaults, without the flag, and keeps the port.
  EXPECT_EQ(reader->init(path), FunctionResult::SUCCESS);
  EXPECT_EQ(reader->kill_flag(path), std::nullopt);
  EXPECT_EQ(reader->port(path), port);
  EXPECT_EQ(reader->size(), 1u);
}

TEST_F(VectorNavImuTest, AFrequencyNotOnTheListIsAFailAndStartsNothing) {
  const std::string path = "/dev/ttyUSB7";
  reader->init(path);
  // Each of these frequencies fails whatever the enable flag says. That includes 5.0, so a plain
  // whole number is not accepted on that count alone.
  for (double frequency : {3.0, 0.0, -100.0, 100.5, 2000.0, 5.0}) {
    for (bool enable : {true, false}) {
      CapturedLog log;
      // Each refusal logs exactly one ERROR entry, leaves the kill flag unset and starts no
      // reader.
      EXPECT_EQ(reader->comm({.usb_imu = path, .enable = enable, .frequency = frequency}), FunctionResult::FAIL);
      ASSERT_EQ(log.entries().size(), 1u) << frequency;
      EXPECT_EQ(log.entries()[0].severity, "ERROR");
      EXPECT_EQ(log.entries()[0].message,
                "USB IMU VectorNav /dev/ttyUSB7 frequency error: " + imu_reader::frequency_text(frequency));
      EXPECT_EQ(reader->kill_flag(path), std::nullopt);
      EXPECT_FALSE(reader->reader_child(path));
    }
  }
  CapturedLog log;
  // With enable left at its default, the frequency is still checked. The log writes 3.0 as "3"
  // through frequency_text.
  reader->comm({.usb_imu = path, .frequency = 3});
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"USB IMU VectorNav /dev/ttyUSB7 frequency error: 3"}));
  // A device that was never registered is refused too, before anything starts.
  EXPECT_EQ(reader->comm({.usb_imu = "/dev/ttyUSB8"}), FunctionResult::FAIL);
  EXPECT_FALSE(reader->reader_child("/dev/ttyUSB8"));
}

TEST_F(VectorNavImuTest, ReadsTheSensorEndToEndAndStops) {
  FakeVectorNavImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  ASSERT_EQ(reader->init(path), FunctionResult::SUCCESS);
  ASSERT_EQ(reader->comm({.usb_imu = path, .frequency = 100}), FunctionResult::SUCCESS);
  // The port is opened in the middle of the sensor's output: a partial line comes first.
  ASSERT_TRUE(imu.write(vnymr_example_line().substr(57)));
  imu.stream(vnymr_example_line(), 2ms);
  // The third angle, yaw, is nonzero in the example line, so a nonzero value there means a parsed
  // datagram has reached the getters.
  ASSERT_TRUE(eventually([&] { return reader->get_angle(path)[2] != 0.0; })) << imu.lines_sent();
  EXPECT_EQ(reader->get_angle(path), (std::array<double, 3>{-1.953, 0.023, 6.38}));
  EXPECT_EQ(reader->get_acceleration(path), (std::array<double, 3>{0.005, 0.344, -9.758}));
  EXPECT_EQ(reader->get_angular_velocity(path), (std::array<double, 3>{-0.001222, -0.00045, -0.001218}));
  // This sensor's line supplies no quaternion, so the quaternion stays zero even after values
  // arrive.
  EXPECT_EQ(reader->get_quat(path), (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_EQ(reader->kill_flag(path), std::nullopt);  // a datagram replaced the record whole

  const auto child = reader->reader_child(path);
  ASSERT_TRUE(child.has_value());
  const std::uint16_t port = reader->port(path);
  // Stopping ends the child process and the receive thread, and sets the kill flag again.
  EXPECT_EQ(reader->comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
  EXPECT_EQ(reader->kill_flag(path), FlagState::SET);
  EXPECT_FALSE(testing_support::process_alive(*child));
  EXPECT_FALSE(reader->reader_running(path));
  // The receive port is free again, and the last values stay.
  net::UdpSocket again = net::UdpSocket::open();
  EXPECT_TRUE(again.bind_exclusive({imu_reader::LoopbackPorts::instance().host(), port}));
  EXPECT_EQ(reader->get_angle(path)[2], 6.38);
}

TEST_F(VectorNavImuTest, NewValuesReplaceOldOnesWithinAFewPeriods) {
  FakeVectorNavImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  testing_support::VnymrSample sample;
  sample.yaw = 12.5;
  // A line every 1 ms at 50 Hz, which is a 20 ms period, means twenty lines arrive per reader
  // pass.
  imu.stream(testing_support::vnymr_line(sample), 1ms);
  reader->init(path);
  ASSERT_EQ(reader->comm({.usb_imu = path, .frequency = 50}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return reader->get_angle(path)[2] == 12.5; }));
  // The sensor sends twenty lines a period: the newest reaches the getters, not a queued one.
  sample.yaw = -33.25;
  const auto changed = std::chrono::steady_clock::now();
  imu.set_line(testing_support::vnymr_line(sample));
  ASSERT_TRUE(eventually([&] { return reader->get_angle(path)[2] == -33.25; }));
  // The new yaw must show up within 500 ms, scaled for slower builds. A reader working through a
  // backlog of queued lines would take longer.
  EXPECT_LT(std::chrono::steady_clock::now() - changed, testing_support::scaled(500ms));
}

TEST_F(VectorNavImuTest, TheChildReadsAtOnePerFrequency) {
  FakeVectorNavImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  reader->init(path);
  struct Case {
    double frequency;
    const char* period;
  };
  // The period argument is 1 / frequency as text: 500 gives "0.002", 1000 gives "0.001", and 1
  // gives "1.0".
  for (const Case& c : {Case{500, "0.002"}, Case{1, "1.0"}, Case{1000, "0.001"}}) {
    ASSERT_EQ(reader->comm({.usb_imu = path, .frequency = c.frequency}), FunctionResult::SUCCESS);
    const auto child = reader->reader_child(path);
    ASSERT_TRUE(child);
    std::vector<std::string> arguments;
    // Matches only an argument that equals prefix + value exactly, not one that merely contains
    // it.
    const auto has = [&](std::string_view prefix, std::string_view value) {
      return std::find(arguments.begin(), arguments.end(), std::string(prefix) + std::string(value)) != arguments.end();
    };
    // Until the child has executed the program again, its command line is still the parent's.
    EXPECT_TRUE(eventually([&] {
      arguments = command_line(*child);
      return has(PROCESS_CHILD_ROLE_ARGUMENT, "imu-reader:vectornav_imu_usb_ischedule");
    }));
    EXPECT_TRUE(has(PROCESS_CHILD_VALUE_ARGUMENT, c.period)) << c.frequency;
  }
  // Ends the reader so its child does not outlive the test.
  reader->stop_all();
}

TEST_F(VectorNavImuTest, TheReaderSleepsBetweenPassesAndStopsAtOnceWhenSlow) {
  FakeVectorNavImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  // A frame every 20 ms keeps the reader's own work small also in an instrumented build, which
  // decodes several times slower; a reader that spins to its next pass takes the whole 600 ms
  // (about 60 ticks) whatever it decodes.
  imu.stream(vnymr_example_line(), 20ms);
  reader->init(path);
  ASSERT_EQ(reader->comm({.usb_imu = path, .frequency = 500}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return reader->get_angle(path)[2] != 0.0; }));
  const pid_t child = *reader->reader_child(path);
  const long before = testing_support::process_cpu_ticks(child);
  std::this_thread::sleep_for(600ms);
  // The limit is 20 ticks, well below the roughly 60 that a spinning reader would use.
  EXPECT_LT(testing_support::process_cpu_ticks(child) - before, 20) << "ticks of CPU time in 600 ms";

  // At 1 Hz the reader sleeps almost a second between passes; a stop does not wait for it.
  ASSERT_EQ(reader->comm({.usb_imu = path, .frequency = 1}), FunctionResult::SUCCESS);
  // At 1 Hz the next pass is almost a second away; the new child's pid is kept so its end can be
  // checked.
  const pid_t slow = *reader->reader_child(path);
  // The pause lets the child get into its long sleep before the stop is sent.
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader->comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
  // The stop must finish in under 500 ms, well before the sleeping child would wake for its next
  // pass.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_FALSE(testing_support::process_alive(slow));
}

TEST_F(VectorNavImuTest, TwoDevicesGetPortsOfTheirOwnAndTheirOwnValues) {
  FakeVectorNavImu first, second;
  // b is a symlink to the second pty with the suffix "_b", so both devices have different paths
  // even if the pty names would match.
  const std::string a = first.pty().usb_path(), b = second.pty().usb_path() + "_b";
  std::filesystem::create_symlink(second.pty().device(), b);
  ScopedSerialPorts ports({a, b});
  testing_support::VnymrSample one, two;
  one.yaw = 90.125;
  two.yaw = -45.5;
  first.stream(testing_support::vnymr_line(one), 2ms);
  second.stream(testing_support::vnymr_line(two), 2ms);
  reader->init(a);
  reader->init(b);
  EXPECT_NE(reader->port(a), reader->port(b));
  // A HiPNUC device of the same process draws from the same ports.
  hipnuc_imu_usb_ischedule::init(a);
  const std::uint16_t hipnuc_port = hipnuc_imu_usb_ischedule::driver().port(a);
  EXPECT_NE(hipnuc_port, reader->port(a));
  EXPECT_NE(hipnuc_port, reader->port(b));
  ASSERT_EQ(reader->comm({.usb_imu = a, .frequency = 200}), FunctionResult::SUCCESS);
  ASSERT_EQ(reader->comm({.usb_imu = b, .frequency = 200}), FunctionResult::SUCCESS);
  // Wait until both readers have delivered; each device then shows only its own sensor's yaw.
  ASSERT_TRUE(eventually([&] { return reader->get_angle(a)[2] != 0.0 && reader->get_angle(b)[2] != 0.0; }));
  EXPECT_EQ(reader->get_angle(a)[2], 90.125);
  EXPECT_EQ(reader->get_angle(b)[2], -45.5);
  reader->stop_all();
  EXPECT_FALSE(reader->reader_running(a));
  EXPECT_FALSE(reader->reader_running(b));
  // The test made the symlink, so it removes it again.
  std::filesystem::remove(b);
}

TEST_F(VectorNavImuTest, AReaderThatEndsIsLoggedAndTheValuesStay) {
  FakeVectorNavImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(vnymr_example_line(), 2ms);
  reader->init(path);
  ASSERT_EQ(reader->comm({.usb_imu = path, .frequency = 100}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return reader->get_angle(path)[2] != 0.0; }));
  CapturedLog log;
  imu.stop();
  imu.pty().close_master();  // the sensor goes away: the reader ends on its own
  // This wait is longer, up to 5000 ms, since the reader must first notice the closed master
  // before the parent sees it end.
  ASSERT_TRUE(eventually([&] { return !reader->reader_running(path); }, 5000ms));
  bool logged = false;
  for (const auto& entry : log.entries()) {
    // rfind with position 0 returns 0 only when the message begins with this text, so it works as
    // a starts-with test.
    logged |= entry.severity == "ERROR" &&
              entry.message.rfind("USB IMU VectorNav " + path + " reader process ended", 0) == 0;
  }
  EXPECT_TRUE(logged);
  // The reader has ended, but the last received yaw is still kept.
  EXPECT_EQ(reader->get_angle(path)[2], 6.38);
}

TEST_F(VectorNavImuTest, ADeviceThatCannotBeOpenedStartsAReaderThatEndsAndIsLogged) {
  // No access check: a path the lister does not know is tried, and the reader tells why it ends.
  ScopedSerialPorts ports({});
  // The process id in the name keeps the path unique to this run, and no such device exists.
  const std::string path = "/tmp/tarvic_missing_ttyACM_" + std::to_string(::getpid());
  reader->init(path);
  CapturedLog log;
  // comm reports success even for a path that cannot be opened; the failure shows only when the
  // reader ends with exit status 1.
  EXPECT_EQ(reader->comm({.usb_imu = path}), FunctionResult::SUCCESS);
  ASSERT_TRUE(eventually([&] { return !reader->reader_running(path); }, 5000ms));
  bool ended = false;
  for (const auto& entry : log.entries()) {
    // No log entry may contain "USB not found", since comm does not check the device list first.
    EXPECT_EQ(entry.message.find("USB not found"), std::string::npos);
    ended |= entry.severity == "ERROR" &&
             entry.message.rfind("USB IMU VectorNav " + path + " reader process ended (exit status 1)", 0) == 0;
  }
  EXPECT_TRUE(ended);
  // No datagram ever arrived, so the values stay all zero.
  EXPECT_EQ(reader->get_angle(path), (std::array<double, 3>{}));
}

// The module's own functions, with the real pauses of comm.
TEST(VectorNavModuleTest, CommStartsTheReaderWithTwoHalfSecondPauses) {
  // Set here because this test uses the module's driver, not a fixture-built one.
  imu_reader::LoopbackPorts::instance().set_host(testing_support::process_loopback_host());
  FakeVectorNavImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(vnymr_example_line(), 2ms);
  // Before init, the getters answer zeros for an unregistered path.
  EXPECT_EQ(get_angle(path), (std::array<double, 3>{}));
  ASSERT_EQ(init(path), FunctionResult::SUCCESS);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(comm({.usb_imu = path, .frequency = 10}), FunctionResult::SUCCESS);
  // comm itself blocks for its two half-second pauses, so it takes at least 1000 ms in all.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (get_angle(path)[2] == 0.0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(get_angle(path), (std::array<double, 3>{-1.953, 0.023, 6.38}));
  EXPECT_EQ(get_acceleration(path)[2], -9.758);
  EXPECT_EQ(get_angular_velocity(path)[1], -0.00045);
  EXPECT_EQ(get_quat(path), (std::array<double, 4>{}));
  EXPECT_EQ(upload(path), FunctionResult::SUCCESS);
  EXPECT_EQ(comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
  // driver() is the module's own driver, so this checks that the module-level comm stopped its
  // reader.
  EXPECT_FALSE(driver().reader_running(path));
}

TEST(VectorNavModuleTest, TheSelfTestWithoutADeviceGoesOnUntilItIsAskedToEnd) {
  // The threadsafe style runs the death-test body in a fresh run of this program. That way the
  // reader threads and children that the body starts do not come from a forked copy of this
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code carries the result: 7 when self_test_main returned 0, first logged an empty
  // device list and left no reader child; 6 when only the reader check failed; 1 for anything
  // else.
  EXPECT_EXIT(
      {
        int code = 1;
        {
          ScopedSerialPorts ports({});
          imu_reader::LoopbackPorts::instance().set_host(testing_support::process_loopback_host());
          CapturedLog log;
          std::jthread stopper([] {
            std::this_thread::sleep_for(1500ms);
            // self_test_main keeps running until it is told to end. This request, sent after 1.5
            // s, is what lets it return.
            CallbackSystemExit::instance().request();
          });
          const int status = self_test_main();
          const auto messages = log.messages();
          const bool listed = !messages.empty() && messages.front() == "当前电脑所连接的 USB 串口设备共 0 个: []";
          // It has stopped its reader (child and receive thread) before it returned.
          const bool stopped = !driver().reader_child("/dev/ttyUSB0").has_value();
          code = status == 0 && listed ? (stopped ? 7 : 6) : 1;
        }
        // std::exit skips the destructors of this block: the stopper is joined before it.
        std::exit(code);
      },
      ::testing::ExitedWithCode(7), "");
}

// ---- the self-test step --------------------------------------------------------------

TEST(VectorNavSelfTestStepTest, AnAllZeroRecordGivesGravityStraightUp) {
  // An unregistered path yields an all-zero record, so this checks what the step makes of zeros.
  const DataUpdate zero = schedule_data_update("/dev/ttyUSB_not_registered");
  // A roll of 0 becomes 180 in the compatible angles, so the Euler-based quaternion and gravity
  // describe a turned frame, not the zero quaternion.
  EXPECT_EQ(zero.compatible_euler_angle, (std::array<double, 3>{180, 0, 0}));
  EXPECT_EQ(zero.quat_from_euler[0], 1.0);
  // The last component comes out as a tiny nonzero value, not exactly zero, so it is compared with
  // a tolerance.
  EXPECT_NEAR(zero.quat_from_euler[3], 6.1e-17, 1e-18);
  EXPECT_EQ(zero.quat_from_trick, (std::array<double, 4>{}));
  // Gravity from the zero quaternion points straight along +z.
  EXPECT_EQ(zero.projected_gravity_from_trick, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(zero.projected_gravity_from_euler[0], 0.0f);
  EXPECT_NEAR(zero.projected_gravity_from_euler[1], 0.0f, 1e-7);
  EXPECT_EQ(zero.projected_gravity_from_euler[2], 1.0f);
}

TEST(VectorNavSelfTestStepTest, RollIsTurnedHalfWayRoundAndRatesAreSwapped) {
  struct Case {
    double roll, compatible;
  };
  // Roll r becomes r − 180 for positive r and r + 180 for negative r: 10 gives −170, −10 gives
  // 170. A roll of 0 gives 180, and both ±180 give 0.
  for (const Case& c : {Case{10, -170}, Case{-10, 170}, Case{0, 180}, Case{180, 0}, Case{-180, 0}}) {
    const auto update = imu_reader::imu_data_update({0, 0, 0, 0}, {c.roll, 5, 30}, {1, 2, 3});
    // The pitch changes sign (5 becomes −5) and yaw stays as it is.
    EXPECT_EQ(update.compatible_euler_angle, (std::array<double, 3>{c.compatible, -5, 30})) << c.roll;
    // The rates are reordered as [y, x, −z]: {1, 2, 3} becomes {2, 1, −3}.
    EXPECT_EQ(update.compatible_angular_velocity, (std::array<double, 3>{2, 1, -3}));
  }
  // The reordered quaternion: [-q3, -q2, -q0, q1] of the stored order.
  EXPECT_EQ(imu_reader::imu_data_update({1, 2, 3, 4}, {0, 0, 0}, {0, 0, 0}).quat_from_trick,
            (std::array<double, 4>{-4, -3, -1, 2}));
}

}  // namespace
}  // namespace tarvic_core::vectornav_imu_usb_ischedule
