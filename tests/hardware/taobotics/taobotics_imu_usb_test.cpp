// The shared-table form of the Taobotics reader, end to end over a pty.
#include "tarvic_core/hardware/taobotics/taobotics_imu_usb.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/captured_log.hpp"
#include "support/child_process.hpp"
#include "support/fake_taobotics_imu.hpp"
#include "tarvic_core/tools/zq_tools_exit.hpp"
#include "tarvic_core/tools/zq_tools_shared_store.hpp"

namespace tarvic_core::taobotics_imu_usb {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeTaoboticsImu;
using testing_support::ScopedSerialPorts;
using testing_support::TaoboticsSample;
using Values = std::array<double, 3>;

// Polls every 2 ms until the timeout, then checks once more, so a predicate that turns true right
// at the deadline still counts.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = 3000ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return predicate();
}

// One number n shows up in angular velocity, acceleration y and magnetometer x, and negated in
// angle y. So n identifies the sample across fields: sample(7) has angle y = -7.
TaoboticsSample sample(float n) {
  TaoboticsSample s;
  s.angular_velocity = {n, n + 0.5f, -n};
  s.acceleration = {0.25f, n, 9.75f};
  s.magnetometer = {n, 2, 3};
  s.angle_degree = {1.5f, -n, 90};
  return s;
}

class TaoboticsSharedTableTest : public ::testing::Test {
 protected:
  // Resetting before and after each test keeps the module's table and flags from leaking between
  // tests.
  void SetUp() override { reset_for_tests(); }
  void TearDown() override { reset_for_tests(); }

  // Uploads until the angle about y shows the sample `value` (see `sample`).
  static bool uploaded_angle_y(const std::string& path, float value) {
    // Each pass copies the record from the table into the local values and then reads angle y, so
    // success means an upload saw the sample.
    return eventually([&] {
      upload(path);
      return get_angle(path)[1] == -value;
    });
  }
};

TEST_F(TaoboticsSharedTableTest, AnUnregisteredPathIsALoggedFailAndChangesNothing) {
  const std::string path = "/dev/ttyUSB3";
  CapturedLog log;
  EXPECT_EQ(enable(path), FunctionResult::FAIL);
  EXPECT_EQ(disable(path), FunctionResult::FAIL);
  EXPECT_EQ(upload(path), FunctionResult::FAIL);
  EXPECT_EQ(get_angle(path), (Values{}));
  EXPECT_EQ(get_angular_velocity(path), (Values{}));
  EXPECT_EQ(get_acceleration(path), (Values{}));
  EXPECT_EQ(get_magnetometer(path), (Values{}));
  EXPECT_EQ(get_key(path), 0);
  // A default stop_token has no stop source, so only the unregistered path makes the loop fail.
  EXPECT_EQ(thread_usb_imu_taobotics_comm(path, std::stop_token{}), FunctionResult::FAIL);
  // The test expects eight log entries, all at ERROR, with the first one naming enable.
  ASSERT_EQ(log.entries().size(), 8u);
  EXPECT_EQ(log.messages()[0], "USB IMU Taobotics /dev/ttyUSB3 is not registered: init it before enable");
  for (const auto& entry : log.entries()) EXPECT_EQ(entry.severity, "ERROR");
  // The table is left untouched: no record, no kill flag, not shared, and empty text.
  EXPECT_EQ(shared_record(path), std::nullopt);
  EXPECT_EQ(process_kill_flag(path), std::nullopt);
  EXPECT_FALSE(shared_table_is_shared());
  EXPECT_EQ(shared_table_text(), "{}");
}

TEST_F(TaoboticsSharedTableTest, BeforeAnyEnable) {
  const std::string path = "/dev/ttyUSB0";
  ASSERT_EQ(init(path), FunctionResult::SUCCESS);
  EXPECT_EQ(upload(path), FunctionResult::SUCCESS);
  EXPECT_EQ(get_angle(path), (Values{}));
  EXPECT_EQ(get_magnetometer(path), (Values{}));
  EXPECT_EQ(get_key(path), 0);
  // init fills the local table with a zero record, an empty buff and both pub flags true.
  EXPECT_EQ(shared_table_text(),
            "{'/dev/ttyUSB0': {'angle_degree': [0.0, 0.0, 0.0], 'angular_velocity': [0.0, 0.0, 0.0], "
            "'acceleration': [0.0, 0.0, 0.0], 'magnetometer': [0.0, 0.0, 0.0], 'key': 0, 'buff': {}, "
            "'pub_flag': [True, True], 'baudrate': 921600, 'timeout': 0.5}}");
  // A stop before any start is kept in the table that is still this process's own.
  EXPECT_EQ(disable(path), FunctionResult::SUCCESS);
  // The SET stays in the table while it is not shared, and the next init clears the flag again.
  EXPECT_EQ(process_kill_flag(path), FlagState::SET);
  EXPECT_FALSE(shared_table_is_shared());
  EXPECT_EQ(init(path), FunctionResult::SUCCESS);
  EXPECT_EQ(process_kill_flag(path), std::nullopt);
}

TEST_F(TaoboticsSharedTableTest, ReadsAStreamingImuAndDisableEndsTheReader) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(sample(7), 2ms);
  ASSERT_EQ(init(path), FunctionResult::SUCCESS);
  disable(path);  // a stop left from before must not stop the reader that enable starts
  // stdout is captured because enable prints the table it shares.
  testing::internal::CaptureStdout();
  ASSERT_EQ(enable(path), FunctionResult::SUCCESS);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("父进程 usb_imu_taobotics_shared_od_ =  {'" + path + "': {"), std::string::npos) << printed;
  EXPECT_TRUE(shared_table_is_shared());
  // enable shares the table and clears the stop left by the earlier disable.
  EXPECT_EQ(process_kill_flag(path), FlagState::CLEAR);
  const auto child = reader_child(path);
  ASSERT_TRUE(child.has_value());

  ASSERT_TRUE(uploaded_angle_y(path, 7));
  EXPECT_EQ(get_angle(path), (Values{1.5, -7, 90}));
  EXPECT_EQ(get_angular_velocity(path), (Values{7, 7.5, -7}));
  EXPECT_EQ(get_acceleration(path), (Values{0.25, 7, 9.75}));
  EXPECT_EQ(get_magnetometer(path), (Values{7, 2, 3}));
  // The key is parser state and depends on where the stream stood at the copy, so only its range
  // is checked.
  const int key = get_key(path);
  EXPECT_GE(key, 0);
  EXPECT_LT(key, 49);

  EXPECT_EQ(disable(path), FunctionResult::SUCCESS);
  // After disable returns, the reader child is already gone and no child is recorded for the path.
  EXPECT_FALSE(testing_support::process_alive(*child));
  EXPECT_EQ(reader_child(path), std::nullopt);
  EXPECT_EQ(process_kill_flag(path), FlagState::SET);
  // The values stored last stay.
  imu.set_sample(sample(8));
  // This is long enough for a live reader to store sample 8, yet the upload must still show 7.
  std::this_thread::sleep_for(30ms);
  upload(path);
  EXPECT_EQ(get_angle(path), (Values{1.5, -7, 90}));

  // Enabled again after the stop: a new reader, which the old SET does not stop.
  ASSERT_EQ(enable(path), FunctionResult::SUCCESS);
  EXPECT_EQ(process_kill_flag(path), FlagState::CLEAR);
  ASSERT_TRUE(uploaded_angle_y(path, 8));
  EXPECT_EQ(get_magnetometer(path), (Values{8, 2, 3}));
}

TEST_F(TaoboticsSharedTableTest, UploadCopiesOneConsistentRecord) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(sample(1), 1ms);
  init(path);
  ASSERT_EQ(enable(path), FunctionResult::SUCCESS);
  ASSERT_TRUE(uploaded_angle_y(path, 1));
  // The device's readings change every few sets; each upload must show one motion frame
  // whole, with the angle frame of its own set or of the set before.
  std::jthread changer([&](std::stop_token stop) {
    for (float n = 2; !stop.stop_requested(); ++n) {
      imu.set_sample(sample(n));
      std::this_thread::sleep_for(5ms);
    }
  });
  // Within one upload, all fields of the motion frame must show the same n. The angle may lag by
  // at most one sample, and n must never go down.
  double last = 1;
  int changes = 0;
  const auto deadline = std::chrono::steady_clock::now() + 400ms;
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(upload(path), FunctionResult::SUCCESS);
    const Values w = get_angular_velocity(path);
    const Values a = get_acceleration(path);
    const Values m = get_magnetometer(path);
    const double n = w[0];
    ASSERT_EQ(w, (Values{n, n + 0.5, -n}));
    ASSERT_EQ(a[1], n);
    ASSERT_EQ(m[0], n);
    ASSERT_LE(std::abs(-get_angle(path)[1] - n), 1.0) << n;
    ASSERT_GE(n, last);  // never an older store after a newer one
    changes += n != last;
    last = n;
    std::this_thread::sleep_for(1ms);
  }
  // More than five distinct values within 400 ms shows that the uploads followed the changing
  // device.
  EXPECT_GT(changes, 5);
}

TEST_F(TaoboticsSharedTableTest, AStopStoredWhileTheReaderStoresIsKept) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(sample(3), 1ms);
  init(path);
  ASSERT_EQ(enable(path), FunctionResult::SUCCESS);
  // shared_record reads the table directly, without an upload.
  ASSERT_TRUE(eventually([&] { return shared_record(path) && shared_record(path)->angle_degree[1] == -3; }));
  const auto child = *reader_child(path);
  // For 30 ms of constant storing, the reader's writes must leave the kill flag CLEAR. After the
  // disable, the SET must then stay.
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(process_kill_flag(path), FlagState::CLEAR);
  }
  EXPECT_EQ(disable(path), FunctionResult::SUCCESS);
  EXPECT_EQ(process_kill_flag(path), FlagState::SET);
  EXPECT_FALSE(testing_support::process_alive(child));
}

TEST_F(TaoboticsSharedTableTest, InitResetsBothRecords) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  ScopedSerialPorts ports({path});
  imu.stream(sample(5), 2ms);
  init(path);
  ASSERT_EQ(enable(path), FunctionResult::SUCCESS);
  ASSERT_TRUE(uploaded_angle_y(path, 5));
  disable(path);
  ASSERT_EQ(init(path), FunctionResult::SUCCESS);
  // After re-init the table stays shared, and the record in it is reset in place.
  EXPECT_TRUE(shared_table_is_shared());
  EXPECT_EQ(get_angle(path), (Values{}));
  EXPECT_EQ(get_angular_velocity(path), (Values{}));
  EXPECT_EQ(process_kill_flag(path), std::nullopt);
  EXPECT_EQ(get_key(path), 0);
  const auto record = shared_record(path);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->magnetometer, (Values{}));
  // Both the record in the table and the uploaded local values are back to their defaults, with
  // the pub flags true.
  EXPECT_EQ(record->pub_flag, (std::array<bool, 2>{true, true}));
  upload(path);
  EXPECT_EQ(get_magnetometer(path), (Values{}));
}

TEST_F(TaoboticsSharedTableTest, ALaterDeviceJoinsTheSameSharedTable) {
  FakeTaoboticsImu first, second;
  const std::string a = first.pty().usb_path();
  const std::string b = second.pty().usb_path();
  ScopedSerialPorts ports({a, b});
  first.stream(sample(1), 2ms);
  second.stream(sample(2), 2ms);
  init(a);
  ASSERT_EQ(enable(a), FunctionResult::SUCCESS);
  ASSERT_TRUE(uploaded_angle_y(a, 1));
  // The second device is added while the first reader runs; the test checks that both keep storing
  // into one table.
  init(b);
  ASSERT_EQ(enable(b), FunctionResult::SUCCESS);
  ASSERT_TRUE(uploaded_angle_y(b, 2));
  // The first reader still writes where upload and disable look.
  first.set_sample(sample(4));
  ASSERT_TRUE(uploaded_angle_y(a, 4));
  const auto reader_a = *reader_child(a);
  EXPECT_EQ(disable(a), FunctionResult::SUCCESS);
  EXPECT_FALSE(testing_support::process_alive(reader_a));
  second.set_sample(sample(6));
  EXPECT_TRUE(uploaded_angle_y(b, 6));
}

TEST_F(TaoboticsSharedTableTest, TheInProcessLoopStoresTheRecordBack) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  imu.stream(sample(9), 2ms);
  init(path);
  FunctionResult result = FunctionResult::RUNNING;
  // The in-process loop runs on a jthread and ends when a stop is requested.
  std::jthread loop([&](std::stop_token stop) { result = thread_usb_imu_taobotics_comm(path, stop); });
  ASSERT_TRUE(uploaded_angle_y(path, 9));
  EXPECT_EQ(get_magnetometer(path), (Values{9, 2, 3}));
  loop.request_stop();
  loop.join();
  EXPECT_EQ(result, FunctionResult::SUCCESS);
  // The loop returns SUCCESS on a stop and never shares the table.
  EXPECT_FALSE(shared_table_is_shared());

  // A port that cannot be opened: the loop says why and fails.
  init("/tmp/tarvic_missing_USB0");
  CapturedLog log;
  EXPECT_EQ(thread_usb_imu_taobotics_comm("/tmp/tarvic_missing_USB0", std::stop_token{}), FunctionResult::FAIL);
  ASSERT_EQ(log.messages().size(), 1u);
  const std::string expected =
      "USB IMU Taobotics /tmp/tarvic_missing_USB0 init error: could not open port /tmp/tarvic_missing_USB0: [Errno 2]";
  // Only the prefix up to the errno is compared, because the rest of the line is the system's
  // error text.
  EXPECT_EQ(log.messages()[0].rfind(expected, 0), 0u) << log.messages()[0];
}

// The reader child's body, run in this process on a table of the test's own.
class TaoboticsReaderBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store name includes the pid, so parallel test programs get separate tables.
    store = SharedStore::create(fmt_name(), {.slot_count = 8, .key_capacity = 256, .value_capacity = 512});
    ASSERT_TRUE(store.has_value());
  }
  static std::string fmt_name() { return "/tarvic_taobotics_test_" + std::to_string(::getpid()); }
  // Writes the raw bytes of a default record under "r:" plus the path, which is the key the reader
  // body looks up.
  void enter(const std::string& path) {
    taobotics::TaoboticsRecord fresh;
    store->set("r:" + path, std::string_view(reinterpret_cast<const char*>(&fresh), sizeof fresh));
  }
  // Reads the record back and expects exactly its size. If the size does not match, the default
  // record is returned.
  taobotics::TaoboticsRecord stored(const std::string& path) {
    taobotics::TaoboticsRecord record;
    const auto bytes = store->get("r:" + path);
    EXPECT_TRUE(bytes && bytes->size() == sizeof record);
    if (bytes && bytes->size() == sizeof record) std::memcpy(&record, bytes->data(), sizeof record);
    return record;
  }
  std::optional<SharedStore> store;
};

TEST_F(TaoboticsReaderBodyTest, StartsStoresAndEndsOnTheStopFlag) {
  FakeTaoboticsImu imu;
  const std::string path = imu.pty().usb_path();
  enter(path);
  CapturedLog log;
  FunctionResult result = FunctionResult::RUNNING;
  std::jthread body([&] { result = process_usb_imu_taobotics_comm(path, *store); });
  // A frame and half of the next: the record is stored with the parser's state as well. Sent
  // again until the reader has the port open; a repeat leaves the same state.
  const std::string frame = testing_support::taobotics_angle_frame({4, 5, 6});
  ASSERT_TRUE(eventually([&] {
    imu.pty().write(frame + frame.substr(0, 10));
    // The outer loop resends until the reader has the port open. A key of 10 matches the 10 bytes
    // of the partial second frame.
    return eventually([&] { return stored(path).key == 10 && stored(path).angle_degree == Values{4, 5, 6}; }, 100ms);
  }));
  imu.stream(sample(2), 2ms);
  ASSERT_TRUE(eventually([&] { return stored(path).magnetometer == Values{2, 2, 3}; }));
  // "1" under "k:" plus the path is the stop flag. The body then returns SUCCESS and leaves the
  // flag as it was set.
  store->set("k:" + path, "1");
  body.join();
  EXPECT_EQ(result, FunctionResult::SUCCESS);
  EXPECT_EQ(store->get("k:" + path), std::optional<std::string>("1"));
  const auto messages = log.messages();
  // Exactly three lines are expected: the start line, the printed table, and the line saying the
  // port is already opened.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "子进程 usb_imu = " + path);
  EXPECT_EQ(messages[1].rfind("子进程 od_value = {'" + path + "': {'angle_degree': [0.0, 0.0, 0.0]", 0), 0u) << messages[1];
  EXPECT_EQ(messages[2], "USB IMU Taobotics " + path + " is already opened.");
}

TEST_F(TaoboticsReaderBodyTest, APortThatCannotBeOpenedOrIsLost) {
  {
    const std::string path = "/tmp/tarvic_missing_USB0";
    enter(path);
    CapturedLog log;
    EXPECT_EQ(process_usb_imu_taobotics_comm(path, *store), FunctionResult::FAIL);
    ASSERT_EQ(log.messages().size(), 3u);
    const std::string expected =
        "USB IMU Taobotics " + path + " init error: could not open port " + path + ": [Errno 2]";
    EXPECT_EQ(log.messages()[2].rfind(expected, 0), 0u) << log.messages()[2];
    // A port that failed to open leaves the stored key at 0.
    EXPECT_EQ(stored(path).key, 0);
  }
  {
    // Unplugged while it reads: the count fails, the port is closed, the body ends.
    FakeTaoboticsImu imu;
    const std::string path = imu.pty().usb_path();
    enter(path);
    CapturedLog log;
    FunctionResult result = FunctionResult::RUNNING;
    std::jthread body([&] { result = process_usb_imu_taobotics_comm(path, *store); });
    imu.stream(sample(1), 2ms);
    ASSERT_TRUE(eventually([&] { return stored(path).magnetometer == Values{1, 2, 3}; }));
    imu.stop();
    imu.pty().close_master();
    body.join();
    EXPECT_EQ(result, FunctionResult::SUCCESS);
    // The last line reports that counting the waiting bytes failed.
    EXPECT_EQ(log.messages().back().rfind("USB IMU Taobotics " + path + " inWaiting error: ", 0), 0u)
        << log.messages().back();
  }
  {
    // A device with no record in the table.
    CapturedLog log;
    // A path with no record in the table fails before any port is opened.
    EXPECT_EQ(process_usb_imu_taobotics_comm("/dev/ttyUSB9", *store), FunctionResult::FAIL);
    EXPECT_EQ(log.messages().back(), "USB IMU Taobotics /dev/ttyUSB9 has no record in the shared table");
  }
}

TEST_F(TaoboticsSharedTableTest, AnEnableWhoseAuthorizeFailsEndsTheProgram) {
  // The statement runs in a child process that must exit with code 255. The parent's table stays
  // unshared afterwards.
  EXPECT_EXIT(
      {
        ScopedSerialPorts ports({});
        init("/dev/ttyUSB0");
        enable("/dev/ttyUSB0");
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_FALSE(shared_table_is_shared());
}

TEST_F(TaoboticsSharedTableTest, TheSelfTestWithoutADeviceEndsTheProgram) {
  // init of /dev/ttyUSB0 succeeds (it checks nothing); enable's access check ends the program.
  EXPECT_EXIT(
      {
        ScopedSerialPorts ports({"/dev/ttyS0"});
        Logger::instance().set_state(Logger::STATE_OFF);
        self_test_main();
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(TaoboticsSharedTableTest, TheEndOfTheControlProcessEndsItsReadersAndRemovesTheTable) {
  // The statement runs in a program started afresh, whose parent is this test. It ends the
  // way the system ends a process, which skips the destructors.
  const auto pid_file = [](pid_t test) { return "/tmp/tarvic_taobotics_reader_" + std::to_string(test); };
  EXPECT_EXIT(
      {
        FakeTaoboticsImu imu;
        const std::string path = imu.pty().usb_path();
        ScopedSerialPorts ports({path});
        imu.stream(sample(1), 2ms);
        init(path);
        if (enable(path) != FunctionResult::SUCCESS) std::_Exit(3);
        std::ofstream(pid_file(::getppid())) << *reader_child(path) << ' ' << ::getpid();
        process_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  int reader = 0;
  int control = 0;
  std::ifstream(pid_file(::getpid())) >> reader >> control;
  std::remove(pid_file(::getpid()).c_str());
  ASSERT_GT(reader, 0);
  // The reader must end after its control process has ended.
  EXPECT_TRUE(eventually([&] { return !testing_support::process_alive(reader); }));
  // Nothing of the ended program is left in /dev/shm.
  const std::string table = "/tarvic_taobotics_" + std::to_string(control);
  EXPECT_FALSE(std::filesystem::exists("/dev/shm" + table)) << table;
  // The table is unlinked anyway, so a failure does not leave it behind for later runs.
  shm_unlink(table.c_str());
}

}  // namespace
}  // namespace tarvic_core::taobotics_imu_usb
