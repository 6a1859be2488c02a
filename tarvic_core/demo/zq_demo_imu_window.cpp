/*
 * Runs the IMU display as a Qt window fed by a reader thread. run_hfi_a9_ui builds the widgets and
 * opens the port, then starts a thread that polls the port and decodes the bytes with
 * ImuFrameDecoder. The thread posts each measurement text through WindowPost to the text area's
 * thread, where the text replaces the content. When exec() returns, the handover is closed first,
 * then the reader is told to stop and is joined. A lost port posts a quit and makes the status 1.
 */
#include "tarvic_core/demo/zq_demo_imu_window.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QPalette>
#include <QTextEdit>
#include <QWidget>

#include "tarvic_core/demo/zq_demo_imu.hpp"

namespace tarvic_core::demo {
namespace {

constexpr const char* kQuitText = "传入showtext数据后，会立即退出窗口";

// Hands work from the reader to the window's thread, in the order issued. Posted work waits
// for the main loop; once the window is gone, hand-overs are dropped without blocking.
class WindowPost {
 public:
  explicit WindowPost(QObject* target) : target_(target) {}
  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    // Holding the mutex while posting means close() cannot return between the null check and the
    // post, so nothing is queued once close has returned. Qt::QueuedConnection runs the work later
    // on the target's thread, in posting order.
    if (target_ != nullptr) QMetaObject::invokeMethod(target_, std::move(work), Qt::QueuedConnection);
  }
  void close() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* target_;
};

}  // namespace

int run_hfi_a9_ui(int argc, char** argv, ImuWindowWorld& world) {
  // Declared before the widgets, so when it is made here it is destroyed after them.
  std::unique_ptr<QApplication> own_app;
  if (QApplication::instance() == nullptr) own_app = std::make_unique<QApplication>(argc, argv);

  QWidget window;
  window.setWindowTitle("zizevazed imu");
  window.resize(640, 360);
  // Children are owned by their parent, and window frees them when it goes out of scope.
  auto* show_frame = new QFrame(&window);
  show_frame->setFixedSize(625, 345);
  show_frame->move(5, 5);
  auto* show_text = new QTextEdit(show_frame);
  show_text->setFont(QFont("Arial", 12));
  // 700 lines high, far taller than the frame: only its top shows.
  show_text->setFixedHeight(700 * QFontMetrics(show_text->font()).lineSpacing());
  show_text->setStyleSheet("QTextEdit { background: white; }");
  show_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  show_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  show_text->move(4, 4);

  find_ttyUSB(world.out);
  std::optional<SerialPort> opened = open_imu_port(world.out, world.port);
  // Returns before the reader starts and before the window is ever shown.
  if (!opened) return 1;
  auto hf_imu = std::make_shared<SerialPort>(std::move(*opened));

  WindowPost handover(show_text);
  auto showText = [&](const std::string& text) {
    // text is captured by copy because the work runs later, on the window's thread.
    handover.post([&world, show_text, text] {
      show_text->clear();
      show_text->insertPlainText(QString::fromStdString(text));
      if (world.on_text) world.on_text(show_text->toPlainText().toStdString());
    });
  };
  std::atomic<bool> lost{false};
  std::atomic<bool> stop{false};

  // The reader ends with the window: it sees `stop` within one idle wait or read time-out.
  std::thread reader([&, hf_imu] {
    ImuFrameDecoder decoder([&](const std::string& line) { world.out << line << "\n" << std::flush; },
                            [&](const ImuReadings& r) { showText(measurement_text(r)); });
    while (!stop.load()) {
      const ImuPoll pass = imu_poll_once(*hf_imu, world.idle_wait);
      // Only a failed query of waiting bytes counts as a lost port: the quit text is shown, lost
      // is set, and the quit is posted after the text so that it runs after the text change.
      if (!pass.ok() && pass.query_failed) {
        world.out << "exception:" << pass.error << "\n" << kImuLostLine << "\n" << std::flush;
        showText(kQuitText);
        lost = true;
        handover.post([] { QCoreApplication::quit(); });
        return;
      }
      // A failed read ends only this thread; the window stays open and the status stays 0.
      if (!pass.ok()) {
        world.err << "IMU reader stopped: " << pass.error << "\n" << std::flush;
        return;
      }
      for (const char c : pass.bytes) decoder.handleSerialData(static_cast<std::uint8_t>(c));
    }
  });

  window.show();
  if (world.on_shown) {
    // Queued so that it runs from the event loop after show() has taken effect.
    QMetaObject::invokeMethod(&window, [&] { world.on_shown(window); }, Qt::QueuedConnection);
  }
  QApplication::exec();
  // Closing first keeps the reader from posting into widgets about to be destroyed; the join can
  // take up to one idle wait or read time-out.
  handover.close();
  stop = true;
  reader.join();
  return lost ? 1 : 0;
}

}  // namespace tarvic_core::demo
