// The shared-table form of the HiPNUC driver, end to end over a pty.
#include "tarvic_core/hardware/hipnuc/hipnuc_imu_usb.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/captured_log.hpp"
#include "support/eventually.hpp"
#include "support/child_process.hpp"
#include "support/fake_hipnuc_imu.hpp"

namespace tarvic_core::hipnuc_imu_usb {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;
using testing_support::FakeHipnucImu;
using testing_support::HipnucSolution;
using testing_support::ScopedSerialPorts;

// Calls reset_for_tests before and after each test, so a shared table, reader or flag left by one
// test is never seen by the next.
class HipnucSharedTableTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_for_tests(); }
  void TearDown() override { reset_for_tests(); }

};

// Only two quaternion components, the yaw and one gyro axis are set. Tests pass different yaws
// (30.5, then -60.25) so a new reading can be told apart from the last stored one.
HipnucSolution tilted(float yaw) {
  HipnucSolution s;
  s.quat[0] = 0.5f;
  s.quat[1] = -0.5f;
  s.euler[2] = yaw;
  s.gyr[1] = 1.25f;
  return s;
}

// Walks the driver with no reader running. Reads give zeros, upload and init succeed, and a
// disabling comm succeeds and sets the kill flag. The default period is 0.01 s and the table stays
// unshared.
TEST_F(HipnucSharedTableTest, BeforeAnyStart) {
  EXPECT_EQ(get_quat("/dev/ttyUSB0"), (std::array<double, 4>{}));
  EXPECT_EQ(get_angle("/dev/ttyUSB0"), (std::array<double, 3>{}));
  EXPECT_EQ(upload("/dev/ttyUSB0"), FunctionResult::SUCCESS);
  EXPECT_EQ(init("/dev/ttyUSB0"), FunctionResult::SUCCESS);
  EXPECT_EQ(upload("/dev/ttyUSB0"), FunctionResult::SUCCESS);
  EXPECT_EQ(get_quat("/dev/ttyUSB0"), (std::array<double, 4>{}));
  EXPECT_EQ(comm({.usb_imu = "/dev/ttyUSB0", .enable = false}), FunctionResult::SUCCESS);
  EXPECT_EQ(process_kill_flag("/dev/ttyUSB0"), FlagState::SET);
  EXPECT_EQ(usb_imu_read_data_period(), 0.01);
  EXPECT_FALSE(shared_table_is_shared());
  EXPECT_EQ(init("/dev/ttyUSB0"), FunctionResult::SUCCESS);
  // A second init drops the kill flag recorded by the earlier stop, so the flag reads as absent
  // rather than CLEAR.
  EXPECT_EQ(process_kill_flag("/dev/ttyUSB0"), std::nullopt);
  // Any positive rate is taken; none other.
  EXPECT_EQ(comm({.usb_imu = "/dev/ttyUSB0", .enable = false, .frequency = 3}), FunctionResult::SUCCESS);
  // The period is the reciprocal of the frequency: 3 Hz gives 1/3 s.
  EXPECT_DOUBLE_EQ(usb_imu_read_data_period(), 1.0 / 3);
  EXPECT_EQ(comm({.usb_imu = "/dev/ttyUSB0", .enable = false, .frequency = 0}), FunctionResult::FAIL);
  // /dev/ttyUSB7 was never passed to init, so comm refuses it even with enable false.
  EXPECT_EQ(comm({.usb_imu = "/dev/ttyUSB7", .enable = false}), FunctionResult::FAIL);
}

TEST_F(HipnucSharedTableTest, ReadsAStreamingImuStopsAndStartsAgain) {
  FakeHipnucImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(tilted(30.5f), 2ms, false);
  ASSERT_EQ(init(path), FunctionResult::SUCCESS);
  ASSERT_EQ(comm({.usb_imu = path, .frequency = 500}), FunctionResult::SUCCESS);
  EXPECT_TRUE(shared_table_is_shared());
  EXPECT_EQ(process_kill_flag(path), FlagState::CLEAR);
  // Readings reach get_angle only through upload, so each poll uploads before it checks the yaw.
  ASSERT_TRUE(eventually([&] {
    upload(path);
    return get_angle(path)[2] != 0.0;
  }));
  EXPECT_NEAR(get_angle(path)[2], 30.5, 1e-3);
  // get_quat puts the solution's quat[1] (-0.5) first and its quat[0] (0.5) last.
  EXPECT_EQ(get_quat(path), (std::array<double, 4>{-0.5, 0.0, 0.0, 0.5}));
  EXPECT_NEAR(get_angular_velocity(path)[1], 1.25, 1e-6);
  EXPECT_EQ(imu.received(), "");  // this form tells the IMU nothing

  // The reader runs as a child process. Stopping it must end that process and set the kill flag.
  const auto child = reader_child(path);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
  EXPECT_FALSE(testing_support::process_alive(*child));
  EXPECT_EQ(process_kill_flag(path), FlagState::SET);
  upload(path);
  // The table keeps the last stored reading after the stop, so an upload still yields 30.5.
  EXPECT_NEAR(get_angle(path)[2], 30.5, 1e-3);

  // The new solution is set before the restart. Waiting for a negative yaw then proves that the
  // restarted reader, not the old table, supplied the value.
  imu.set_solution(tilted(-60.25f));
  ASSERT_EQ(comm({.usb_imu = path, .frequency = 100}), FunctionResult::SUCCESS);
  EXPECT_EQ(process_kill_flag(path), FlagState::CLEAR);
  ASSERT_TRUE(eventually([&] {
    upload(path);
    return get_angle(path)[2] < 0.0;
  }));
  EXPECT_NEAR(get_angle(path)[2], -60.25, 1e-3);
}

TEST_F(HipnucSharedTableTest, AStopStoredWhileTheReaderStoresIsKept) {
  // The reader stores under the readings key alone: its stores never touch the flag.
  FakeHipnucImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(tilted(10), 1ms, false);
  init(path);
  ASSERT_EQ(comm({.usb_imu = path, .frequency = 1000}), FunctionResult::SUCCESS);
  // Waits on the shared record directly, without upload, until the reader has stored at least
  // once.
  ASSERT_TRUE(eventually([&] { return shared_record(path) && shared_record(path)->angle_degree[2] != 0.0; }));
  const auto child = *reader_child(path);
  // Fifty 1 ms polls overlap many 1 ms reader stores. Any store that rewrote the flag would show
  // as a non-CLEAR read here.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(process_kill_flag(path), FlagState::CLEAR);
  }
  EXPECT_EQ(comm({.usb_imu = path, .enable = false}), FunctionResult::SUCCESS);
  // Gives the stop 20 ms to land before the flag and process are checked.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(process_kill_flag(path), FlagState::SET);
  EXPECT_FALSE(testing_support::process_alive(child));
}

TEST_F(HipnucSharedTableTest, AStartWhoseAuthorizeFailsEndsTheProgram) {
  // The threadsafe style runs the death test in a freshly started process. The block therefore
  // starts from clean driver state, even though the fixture already ran.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ScopedSerialPorts ports({});
        init("/dev/ttyUSB0");
        comm({.usb_imu = "/dev/ttyUSB0"});
      },
      ::testing::ExitedWithCode(255), "");
  // The failed start happened only in the child process, so the parent's table is still unshared.
  EXPECT_FALSE(shared_table_is_shared());
}

}  // namespace
}  // namespace tarvic_core::hipnuc_imu_usb
