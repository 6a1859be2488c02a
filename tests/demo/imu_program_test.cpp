/*
 * Runs the IMU console program end to end in three situations: a port that cannot be opened, no
 * USB serial devices, and a pseudo-terminal that feeds it frames and then hangs up.
 * ScopedSerialPorts sets the device list the program sees, and WatchedStream captures what it
 * prints.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "demo_test_support.hpp"
#include "support/pty_pair.hpp"
#include "tarvic_core/demo/zq_demo_imu.hpp"

namespace tarvic_core::demo {
namespace {

using namespace std::chrono_literals;
using testing_support::imu_frame;
using testing_support::PtyPair;
using testing_support::ScopedSerialPorts;
using testing_support::WatchedStream;

TEST(ImuConsoleProgram, MissingPortListsDevicesAndEndsWithStatusOne) {
  ScopedSerialPorts ports({"/dev/ttyS0", "/dev/ttyUSB7", "/dev/ttyUSB3"});
  WatchedStream out;
  ImuConsoleWorld world{.out = out, .port = "/nonexistent/ttyUSB1"};
  EXPECT_EQ(run_hfi_a9(world), 1);
  // Only the ttyUSB entries are counted and listed, in the order given, and /dev/ttyS0 is left
  // out.
  EXPECT_EQ(out.text(),
            "imu 默认串口为 /dev/ttyUSB0, 若识别多个串口设备, 请在 launch 文件中修改 imu 对应的串口\n"
            "当前电脑所连接的 USB 串口设备共 2 个: ['/dev/ttyUSB7', '/dev/ttyUSB3']\n"
            "could not open port /nonexistent/ttyUSB1: [Errno 2] No such file or directory\n"
            "\033[31m串口打开失败\033[0m\n");
}

TEST(ImuConsoleProgram, NoUsbDeviceListsAnEmptyList) {
  ScopedSerialPorts ports({});
  WatchedStream out;
  find_ttyUSB(out);
  EXPECT_NE(out.text().find("串口设备共 0 个: []\n"), std::string::npos);
}

TEST(ImuConsoleProgram, FramesInTextOutThenEndsOnALostPort) {
  PtyPair pty;
  ScopedSerialPorts ports({pty.usb_path()});
  WatchedStream out;
  ImuConsoleWorld world{.out = out, .port = pty.device(), .idle_wait = 20ms};
  // The program runs on its own thread because it returns only once the port is lost.
  auto status = std::async(std::launch::async, [&] { return run_hfi_a9(world); });
  // Whatever fails below, a hung-up device ends the program, so the test never waits forever.
  struct HangUp {
    PtyPair& pty;
    ~HangUp() { pty.close_master(); }
  } hang_up{pty};
  // The whole line, colour reset and line end included: the program writes it in pieces.
  ASSERT_TRUE(out.wait_for("\033[32m串口打开成功...\033[0m\n", 5s));
  // Split a frame across writes: the decoder carries its state from pass to pass.
  const std::string motion = imu_frame({0, 0, 0, 0, 0, 1, 0.5f, 0.25f, 0.125f, 0});
  ASSERT_TRUE(pty.write(motion.substr(0, 10)));
  // The 20 ms gap equals idle_wait and keeps the two writes apart in time.
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(pty.write(motion.substr(10) + imu_frame({0, 0, 45, 0})));
  ASSERT_TRUE(out.wait_for("磁场", 5s));
  // Gyro slots 0.5, 0.25 and 0.125, read in z, y, x order, print as x 0.12, y 0.25, z 0.50.
  EXPECT_NE(out.text().find("角速度(rad/s)：\n    x轴：0.12\n    y轴：0.25\n    z轴：0.50\n"), std::string::npos);
  EXPECT_NE(out.text().find("欧拉角(°)：\n    x轴：45.00\n"), std::string::npos);
  // Hanging up the device ends the read loop. The program then prints an exception line and its
  // closing message and returns 1.
  pty.close_master();
  ASSERT_EQ(status.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(status.get(), 1);
  const std::string text = out.text();
  EXPECT_NE(text.find("\nexception:"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\nimu 失去连接，接触不良，或断线\n"));
}

}  // namespace
}  // namespace tarvic_core::demo
