/*
 * Runs the Qt IMU window program against a pseudo-terminal on the offscreen platform. WindowRun
 * collects every text the window is given, plus markers added from on_shown, in one mutex-guarded
 * list. A device thread reads that list while the program adds to it, and waits on it before
 * writing the next frames. The tests check that each pair replaces the shown text, that a lost
 * port ends with status 1 and a parting message, and that closing the window gives status 0. They
 * also check the window layout and font coverage, and that an unopenable port never shows the
 * window.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include <QFrame>
#include <QTextEdit>
#include <QWidget>

#include "demo_test_support.hpp"
#include "support/pty_pair.hpp"
#include "tarvic_core/demo/zq_demo_imu_window.hpp"

namespace tarvic_core::demo {
namespace {

using namespace std::chrono_literals;
using testing_support::imu_frame;
using testing_support::PtyPair;
using testing_support::ScopedSerialPorts;
using testing_support::WatchedStream;

struct WindowRun : ::testing::Test {
  PtyPair pty;
  ScopedSerialPorts ports{{pty.usb_path()}};
  WatchedStream out, err;
  std::mutex mutex;
  std::vector<std::string> texts;
  QWidget* window = nullptr;
  ImuWindowWorld world{.out = out, .err = err, .port = pty.device(), .idle_wait = 20ms};

  WindowRun() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    world.on_text = [this](const std::string& t) {
      std::lock_guard lock(mutex);
      texts.push_back(t);
    };
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return texts;
  }
  bool wait_texts(std::size_t n) {
    // Polls for up to 500 × 10 ms, five seconds, before giving up.
    for (int i = 0; i < 500 && seen().size() < n; ++i) std::this_thread::sleep_for(10ms);
    return seen().size() >= n;
  }
  int run() {
    // Qt takes argc and argv by reference and may rewrite argv, hence the mutable array.
    char name[] = "hfi_a9_ui";
    char* argv[] = {name, nullptr};
    return run_hfi_a9_ui(1, argv, world);
  }
};

const std::string kPair = imu_frame({0, 0, 0, 0, 0, 1, 0.5f, 0.25f, 0.125f, 0}) + imu_frame({0, 0, 45, 0});

TEST_F(WindowRun, FramesReplaceTheTextAndALostPortQuitsWithItsMessage) {
  struct Layout {
    std::string title;
    QRect frame, text;
    bool visible = false;
    QString font;
    int point_size = 0;
    int text_height = 0;
    int line = 0;
  } layout;
  world.on_shown = [&](QWidget& w) {
    layout.title = w.windowTitle().toStdString();
    layout.visible = w.isVisible();
    auto* frame = w.findChild<QFrame*>();
    auto* text = w.findChild<QTextEdit*>();
    layout.frame = frame->geometry();
    layout.text = text->geometry();
    layout.font = text->font().family();
    layout.point_size = text->font().pointSize();
    layout.line = QFontMetrics(text->font()).lineSpacing();
    layout.text_height = text->height();
    std::lock_guard lock(mutex);
    texts.push_back("shown:" + text->toPlainText().toStdString());
  };
  std::thread device([&] {
    // Each step waits for the previous text before writing. On a timeout it hangs up at once, so
    // run() returns instead of blocking.
    if (!wait_texts(1)) return pty.close_master();
    pty.write(kPair);
    if (!wait_texts(2)) return pty.close_master();
    // The corrupt-CRC motion frame still completes a pair with the all-zero angle frame, so a
    // third text arrives with Euler x 0.00.
    pty.write(imu_frame({0, 0, 0, 0, 0, -2, 0, 0, 0, 0}, false, true) + imu_frame({0, 0, 0, 0}));
    if (!wait_texts(3)) return pty.close_master();
    pty.close_master();
  });
  const int status = run();
  device.join();
  EXPECT_EQ(status, 1);
  const auto t = seen();
  // The four texts are the shown marker, one text per pair, and the parting message added after
  // the port is lost.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], "shown:");  // empty before the first pair
  EXPECT_EQ(t[1], measurement_text([] {
              ImuReadings r;
              r.angularVelocity = {0.125f, 0.25f, 0.5f};
              // The frame's acceleration slots 0, 0, 1, read in z, y, x order, give x 1.
              r.acceleration = {1, 0, 0};
              r.angle_degree = {45, 0, 0};
              return r;
            }()));
  EXPECT_NE(t[2].find("欧拉角(°)：\n    x轴：0.00\n"), std::string::npos);  // replaced, not appended
  EXPECT_EQ(t[2].find("45.00"), std::string::npos);
  EXPECT_EQ(t[3], "传入showtext数据后，会立即退出窗口");
  // Only the CRC message and the lost-port lines reach the console, never a measurement text.
  const std::string console = out.text();
  EXPECT_EQ(console.find("磁场"), std::string::npos);
  EXPECT_NE(console.find("\033[32m串口打开成功...\033[0m\n校验失败\nexception:"), std::string::npos);
  EXPECT_TRUE(console.ends_with("\nimu 失去连接，接触不良，或断线\n"));
  EXPECT_EQ(layout.title, "zizevazed imu");
  EXPECT_TRUE(layout.visible);
  EXPECT_EQ(layout.frame, QRect(5, 5, 625, 345));
  EXPECT_EQ(layout.text.topLeft(), QPoint(4, 4));
  // The text area sits 4 pixels into a frame inset by 5, and it is 700 font lines tall, far taller
  // than the 345-pixel frame.
  EXPECT_EQ(layout.text_height, 700 * layout.line);
  EXPECT_EQ(layout.font, "Arial");
  EXPECT_EQ(layout.point_size, 12);
}

TEST_F(WindowRun, ClosingTheWindowEndsWithStatusZeroAndNoMessage) {
  world.on_shown = [&](QWidget& w) {
    // window is written before the locked push. The device thread reads the list under the same
    // mutex before using window, so it sees window already set.
    window = &w;
    std::lock_guard lock(mutex);
    texts.push_back("shown");
  };
  std::thread device([&] {
    if (!wait_texts(1)) return pty.close_master();
    pty.write(kPair);
    if (!wait_texts(2)) return pty.close_master();
    // The call is queued, so the close runs on the thread that runs the window's event loop, not
    // on the device thread.
    QMetaObject::invokeMethod(window, [w = window] { w->close(); }, Qt::QueuedConnection);
  });
  const int status = run();
  device.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.text().find("exception:"), std::string::npos);
  // Closing the window adds no parting message.
  EXPECT_EQ(seen().size(), 2u);
}

TEST_F(WindowRun, TextAreaFontHasAGlyphForEveryLabel) {
  // Everything the window shows besides numbers: the measurement labels and the parting message.
  const QString labels = QString::fromStdString(measurement_text(ImuReadings{}) + "传入showtext数据后，会立即退出窗口");
  QString missing;
  world.on_shown = [&](QWidget& w) {
    const QFontMetrics metrics(w.findChild<QTextEdit*>()->font());
    for (const uint c : labels.toUcs4()) {
      // Each printable character the font cannot draw is collected once.
      if (QChar::isPrint(c) && !metrics.inFontUcs4(c) && !missing.contains(QString::fromUcs4(&c, 1))) {
        missing += QString::fromUcs4(&c, 1);
      }
    }
    // Closing from on_shown ends the program at once with status 0.
    w.close();
  };
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(missing.isEmpty()) << "no installed font draws: " << missing.toStdString();
}

TEST_F(WindowRun, PortThatCannotBeOpenedNeverEntersTheLoop) {
  world.port = "/nonexistent/ttyUSB1";
  bool shown = false;
  world.on_shown = [&](QWidget&) { shown = true; };
  EXPECT_EQ(run(), 1);
  // A failed open returns 1 before any window is made.
  EXPECT_FALSE(shown);
  EXPECT_TRUE(out.text().ends_with("No such file or directory\n\033[31m串口打开失败\033[0m\n"));
}

}  // namespace
}  // namespace tarvic_core::demo
