/*
 * Runs the webcam preview and face-box programs against a scripted camera, windows and detector.
 * Each test then checks what they printed, which pictures they showed, how they waited for keys,
 * and whether they released the camera and closed their windows. Fixture wires the three scripted
 * parts into a WebcamWorld, and the detector is attached only in the face-box tests. A last smoke
 * test makes real highgui windows with no display.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <opencv2/imgproc.hpp>

#include "scripted_world.hpp"
#include "tarvic_core/demo/zq_demo_webcam.hpp"

namespace tarvic_core::demo {
namespace {

using testing_support::ScriptedCamera;
using testing_support::ScriptedDetector;
using testing_support::ScriptedWindows;

// A flat BGR picture of (10, 20, 30), so any drawn pixel stands out.
cv::Mat picture(int rows = 120, int cols = 160) { return cv::Mat(rows, cols, CV_8UC3, cv::Scalar(10, 20, 30)); }

struct Fixture {
  ScriptedCamera camera;
  ScriptedWindows windows;
  ScriptedDetector detector;
  std::ostringstream out;
  WebcamWorld world{.camera = camera, .windows = windows, .out = out};
};

TEST(WebcamPreview, KeysAreComparedWholeAndQEnds) {
  Fixture f;
  for (int i = 0; i < 6; ++i) f.camera.frames.push_back(picture());
  // Of these seven keys only the two plain 115 values print a line. 83, 81 and 115 with the extra
  // bit set print nothing, and 113 ends the loop on the seventh wait.
  f.windows.keys = {-1, 115, 83, 81, 115 | 0x100000, 115, 113};
  EXPECT_EQ(run_read_camera(f.world), 0);
  EXPECT_EQ(f.out.str(), "2222222222\n2222222222\n完成\n");
  EXPECT_EQ(f.windows.of("show").size(), 6u);  // the seventh read failed: nothing shown, key still read
  // There is one wait per loop pass, including the pass with the failed read, each with a 1 ms
  // delay.
  EXPECT_EQ(f.windows.wait_delays, std::vector<int>(7, 1));
  EXPECT_EQ(f.windows.of("show").front().window, "Capture");
  // Properties 3 and 4 are OpenCV's frame width and height. The scripted camera refuses both and
  // the program carries on regardless.
  EXPECT_EQ(f.camera.settings, (std::vector<std::pair<int, double>>{{3, 900}, {4, 900}}));
  EXPECT_TRUE(f.camera.released);
  EXPECT_EQ(f.windows.calls.back().call, "destroy_all");
}

TEST(WebcamPreview, FailedReadShowsNothingAndStillWaitsForTheKey) {
  Fixture f;
  f.camera.frames = {picture(), cv::Mat(), picture()};
  f.windows.keys = {-1, -1, 113};
  EXPECT_EQ(run_read_camera(f.world), 0);
  EXPECT_EQ(f.windows.of("show").size(), 2u);
  EXPECT_EQ(f.windows.wait_delays.size(), 3u);
}

TEST(WebcamPreview, NoDeviceSaysSoAndEndsWithStatusOne) {
  Fixture f;
  f.camera.opens = false;
  EXPECT_EQ(run_read_camera(f.world), 1);
  EXPECT_EQ(f.out.str(), "Cannot open video device 0\n");
  EXPECT_TRUE(f.windows.of("show").empty());
  EXPECT_TRUE(f.camera.released);
}

TEST(WebcamPreview, DeviceClosingMidRunEndsQuietlyWithStatusZero) {
  Fixture f;
  for (int i = 0; i < 5; ++i) f.camera.frames.push_back(picture());
  // is_opened turns false after two reads, and with after_script -1 no key ever ends the loop. The
  // run therefore ends on the closed device alone and prints nothing.
  f.camera.closes_after_reads = 2;
  f.windows.after_script = -1;
  EXPECT_EQ(run_read_camera(f.world), 0);
  EXPECT_EQ(f.out.str(), "");
  EXPECT_EQ(f.windows.of("show").size(), 2u);
}

TEST(WebcamFaceBox, BoxesAreBlueOnTheColourPictureAndSDoesNothing) {
  Fixture f;
  f.world.detector = &f.detector;
  f.camera.frames = {picture(), picture()};
  // Two boxes for the first frame and none for the second; key 115 on the first wait changes
  // nothing in this program.
  f.detector.boxes = {{cv::Rect(10, 10, 20, 20), cv::Rect(60, 50, 30, 30)}, {}};
  f.windows.keys = {115, 113};
  EXPECT_EQ(run_capture_head(f.world), 0);
  EXPECT_EQ(f.out.str(), "完成\n");
  EXPECT_EQ(f.detector.loaded, std::vector<std::string>{kCascadeFile});
  const auto shown = f.windows.of("show");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].window, "image");
  // (row 10, column 20) lies on the top edge of the first box and (row 80, column 75) on the
  // bottom edge of the second, at 50 + 30. (20, 20) lies inside the first box and keeps the
  // background, so boxes are drawn as outlines.
  EXPECT_EQ(shown[0].image.at<cv::Vec3b>(10, 20), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(shown[0].image.at<cv::Vec3b>(80, 75), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(shown[0].image.at<cv::Vec3b>(20, 20), cv::Vec3b(10, 20, 30));
  EXPECT_EQ(cv::norm(shown[1].image, picture(), cv::NORM_INF), 0.0);  // no face: shown unchanged
}

TEST(WebcamFaceBox, MissingCascadeIsNamedBeforeTheDeviceIsTried) {
  Fixture f;
  f.world.detector = &f.detector;
  f.detector.loads = false;
  f.camera.opens = false;
  // The camera also fails to open here, yet only the cascade message is printed, so the cascade is
  // loaded before the device is tried.
  EXPECT_EQ(run_capture_head(f.world), 1);
  EXPECT_EQ(f.out.str(), "Cannot load the face cascade haarcascade_frontalface_default.xml\n");
  EXPECT_TRUE(f.windows.of("show").empty());
}

}  // namespace
}  // namespace tarvic_core::demo

namespace tarvic_core::demo {
namespace {

TEST(HighguiWindowSmoke, CreatedShownRetitledAndClosedHeadless) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto windows = make_highgui_windows();
  int events = 0;
  windows->named_window("smoke", kWindowAutosize);
  windows->set_mouse_callback("smoke", [&](int, int, int, int) { ++events; });
  windows->show("smoke", cv::Mat(48, 64, CV_8UC3, cv::Scalar(0, 0, 255)));
  windows->set_title("smoke", "smoke (64x48)");
  windows->wait_key(1);
  EXPECT_GE(windows->property("smoke", kWindowPropAutosize), 0.0);
  windows->destroy_all();
  // A wait after destroy_all lets the window actually go before its property is read; a negative
  // value then means the window no longer exists.
  windows->wait_key(1);
  EXPECT_LT(windows->property("smoke", kWindowPropAutosize), 0.0);
}

}  // namespace
}  // namespace tarvic_core::demo
