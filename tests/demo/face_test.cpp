/*
 * Tests the webcam face demo. generator reads a name, replaces that person's folder under the data
 * folder, and saves each detected face as a numbered 92x112 crop. load_images turns the folder
 * into a TrainingSet of grey pictures, labels, names, skipped entries and an error text.
 * face_recognition trains on that set and labels faces in camera frames. Camera, windows and
 * detector are scripted objects, and each test runs in its own temporary working directory, so the
 * data folder starts fresh. The fixture shortens the read give-up and retry pause, so runs without
 * frames end quickly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "scripted_world.hpp"
#include "support/temp_working_directory.hpp"
#include "tarvic_core/demo/zq_demo_webcam.hpp"

namespace tarvic_core::demo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ScriptedCamera;
using testing_support::ScriptedDetector;
using testing_support::ScriptedWindows;
using testing_support::TempWorkingDirectory;

// Relative, so it lands inside each test's temporary working directory.
const fs::path kData = "./face";

// A face-like picture of one person: a pattern that differs between people, with a little noise.
cv::Mat person_picture(int person, int variant, cv::Size size = {92, 112}) {
  cv::Mat img(size, CV_8UC3);
  cv::RNG rng(static_cast<std::uint64_t>(person * 100 + variant + 1));
  for (int r = 0; r < img.rows; ++r) {
    for (int c = 0; c < img.cols; ++c) {
      const int base = person == 0 ? (r * 255 / img.rows) : (c * 255 / img.cols);
      const auto v = static_cast<std::uint8_t>(std::clamp(base + rng.uniform(-10, 10), 0, 255));
      img.at<cv::Vec3b>(r, c) = cv::Vec3b(v, v, v);
    }
  }
  return img;
}

// A set of file names, so the checks do not depend on directory listing order.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

struct FaceFixture : ::testing::Test {
  TempWorkingDirectory cwd;
  ScriptedCamera camera;
  ScriptedWindows windows;
  ScriptedDetector detector;
  std::istringstream in;
  std::ostringstream out;
  FaceWorld world{.camera = camera, .windows = windows, .detector = detector, .in = in, .out = out,
                  .read_give_up = 50ms, .read_retry_pause = 1ms};

  FaceFixture() { fs::create_directory(kData); }
  // Writes pictures 1.png to N.png of one pattern into a new folder for that name.
  void person(const std::string& name, int pattern, int pictures, cv::Size size = {92, 112}) {
    fs::create_directory(kData / name);
    for (int i = 1; i <= pictures; ++i) {
      cv::imwrite((kData / name / (std::to_string(i) + ".png")).string(), person_picture(pattern, i, size));
    }
  }
};

// Alice had seven pictures and ends with three, so capture replaces the folder rather than adding
// to it. Frame one has two boxes (1.png, 2.png) and frame two has one (3.png). Key -1 keeps going;
// 113|0x100 is masked to 'q', which ends the capture after the second 100 ms wait. The red box is
// drawn before cropping, so its edge is in the crop.
TEST_F(FaceFixture, CaptureReplacesThePersonFolderAndNumbersCropsFromOne) {
  person("alice", 0, 7);
  in.str("alice\n");
  camera.frames = {cv::Mat(240, 320, CV_8UC3, cv::Scalar(0, 200, 0)), cv::Mat(240, 320, CV_8UC3, cv::Scalar(0, 200, 0))};
  detector.boxes = {{cv::Rect(10, 10, 46, 56), cv::Rect(100, 100, 92, 112)}, {cv::Rect(200, 20, 50, 50)}};
  windows.keys = {-1, 113 | 0x100};  // q with high bits: masked, so it ends the capture
  EXPECT_EQ(generator(world, kData), 0);
  EXPECT_EQ(out.str(), "my name:");
  EXPECT_EQ(entries(kData / "alice"), (std::set<std::string>{"1.png", "2.png", "3.png"}));
  const cv::Mat crop = cv::imread((kData / "alice" / "1.png").string(), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(crop.size(), cv::Size(92, 112));
  EXPECT_EQ(crop.channels(), 3);
  EXPECT_EQ(crop.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));     // the red box's edge is in the crop
  EXPECT_EQ(crop.at<cv::Vec3b>(56, 46), cv::Vec3b(0, 200, 0));  // the inside is the picture
  EXPECT_EQ(windows.calls.front().call, "named_window");
  EXPECT_EQ(windows.calls.front().window, "face_capture");
  EXPECT_EQ(windows.of("show").size(), 2u);
  EXPECT_EQ(windows.wait_delays, (std::vector<int>{100, 100}));
  EXPECT_TRUE(camera.released);
  EXPECT_EQ(windows.calls.back().call, "destroy_all");
}

// Spaces, non-ASCII characters and even a trailing space are kept in the folder name.
TEST_F(FaceFixture, NamesAreTakenExactlyAsTyped) {
  in.str("李 雷 \n");
  camera.frames = {cv::Mat(50, 50, CV_8UC3)};
  EXPECT_EQ(generator(world, kData), 0);
  EXPECT_TRUE(fs::is_directory(kData / "李 雷 "));
}

// Empty names, dot names, slashes, embedded NULs and control characters are all refused with exit
// code 1, and the data folder stays as it was. in.clear() resets the end-of-file state left by the
// previous read.
TEST_F(FaceFixture, RefusedNamesLeaveTheDataFolderAsItWas) {
  person("alice", 0, 1);
  const std::vector<std::string> names{"", ".", "..", "a/b", "/alice", std::string("x\0y", 3), std::string("\0", 1),
                                       "tab\there", "esc\x1b", "del\x7f"};
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    in.clear();
    in.str(name + "\n");
    out.str("");
    EXPECT_EQ(generator(world, kData), 1);
    EXPECT_NE(out.str().find("Refused name: "), std::string::npos);
    EXPECT_EQ(entries(kData), std::set<std::string>{"alice"});
    EXPECT_EQ(entries(kData / "alice"), std::set<std::string>{"1.png"});
  }
  // The camera is never opened and no cascade is loaded, so names are checked before any device is
  // touched.
  EXPECT_FALSE(camera.opened);
  EXPECT_TRUE(detector.loaded.empty());
}

// A cascade that won't load or a camera that won't open ends the run, and alice's two pictures
// remain. The folder is replaced only once capture can start.
TEST_F(FaceFixture, CaptureThatCannotStartKeepsTheOldPictures) {
  person("alice", 0, 2);
  struct Case {
    bool cascade;
    bool camera;
    const char* line;
  };
  for (const Case& c : {Case{false, true, "Cannot load the face cascade haarcascade_frontalface_default.xml\n"},
                        Case{true, false, "Cannot open video device 0\n"}}) {
    in.clear();
    in.str("alice\n");
    out.str("");
    detector.loads = c.cascade;
    camera.opens = c.camera;
    EXPECT_EQ(generator(world, kData), 1);
    EXPECT_EQ(out.str(), std::string("my name:") + c.line);
    EXPECT_EQ(entries(kData / "alice"), (std::set<std::string>{"1.png", "2.png"}));
  }
}

// The person entry is a symbolic link to a folder outside. Capture removes the link itself, leaves
// the outside file alone, and makes a real folder in its place.
TEST_F(FaceFixture, PersonEntryThatIsALinkIsRemovedAsALink) {
  fs::create_directory("outside");
  std::ofstream("outside/keep.png") << "x";
  fs::create_directory_symlink(fs::absolute("outside"), kData / "bob");
  in.str("bob\n");
  camera.frames = {cv::Mat(60, 60, CV_8UC3, cv::Scalar(1, 2, 3))};
  detector.boxes = {{cv::Rect(0, 0, 30, 30)}};
  EXPECT_EQ(generator(world, kData), 0);
  EXPECT_TRUE(fs::exists("outside/keep.png"));
  EXPECT_EQ(entries("outside"), std::set<std::string>{"keep.png"});
  EXPECT_FALSE(fs::is_symlink(kData / "bob"));
  EXPECT_EQ(entries(kData / "bob"), std::set<std::string>{"1.png"});
}

// Empty input gives "No name was given". A missing data folder is reported by both programs, and
// an empty one by recognition as having no training pictures.
TEST_F(FaceFixture, StartFailuresNameTheirCause) {
  in.str("");
  EXPECT_EQ(generator(world, kData), 1);
  EXPECT_EQ(out.str(), "my name:\nNo name was given\n");
  out.str("");
  in.clear();
  in.str("carol\n");
  fs::remove_all(kData);
  EXPECT_EQ(generator(world, kData), 1);
  EXPECT_EQ(out.str(), "my name:Face data folder ./face is missing\n");
  out.str("");
  EXPECT_EQ(face_recognition(world, kData), 1);
  EXPECT_EQ(out.str(), "Face data folder ./face is missing\n");
  fs::create_directory(kData);
  out.str("");
  EXPECT_EQ(face_recognition(world, kData), 1);
  EXPECT_EQ(out.str(), "No training pictures under ./face\n");
}

// Names follow the listing order of the folders, including the empty one, which gets a name but no
// pictures. The plain file is ignored. Five pictures in all, loaded as single-channel grey.
TEST_F(FaceFixture, LoaderNumbersFoldersInListingOrderAndSkipsPlainFiles) {
  person("alice", 0, 3);
  person("bob", 1, 2);
  fs::create_directory(kData / "empty");
  std::ofstream(kData / "notes.txt") << "not a person";
  const TrainingSet set = load_images(kData);
  ASSERT_EQ(set.error, "");
  // The listing's order decides the numbers; whatever it is, each picture carries its folder's number.
  std::vector<std::string> listed;
  for (const auto& e : fs::directory_iterator(kData)) {
    if (fs::is_directory(e.path())) listed.push_back(e.path().filename().string());
  }
  EXPECT_EQ(set.names, listed);
  ASSERT_EQ(set.images.size(), 5u);
  ASSERT_EQ(set.labels.size(), 5u);
  std::map<std::string, int> per_name;
  // Each label indexes into names, so the counts per name show that every picture kept its own
  // folder's number.
  for (int label : set.labels) ++per_name[set.names.at(static_cast<std::size_t>(label))];
  EXPECT_EQ(per_name, (std::map<std::string, int>{{"alice", 3}, {"bob", 2}}));
  EXPECT_EQ(set.images[0].type(), CV_8UC1);
}

// Loads with a bound: a loader that blocks in opening a FIFO is freed by a writer that opens and
// closes it, and reported as blocked.
TrainingSet load_bounded(const fs::path& data, const fs::path& fifo, bool& blocked) {
  auto loading = std::async(std::launch::async, [&] { return load_images(data); });
  blocked = loading.wait_for(5s) != std::future_status::ready;
  while (loading.wait_for(10ms) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return loading.get();
}

// Each case starts from a fresh data folder holding alice/1.png and then adds one entry. Only the
// regular file adds a picture. Symbolic links and non-regular entries are skipped with a line
// naming the path and the reason, and the FIFO must not stall the loader.
TEST_F(FaceFixture, LoaderReadsOnlyRegularFilesInsideTheDataFolder) {
  // A person's pictures outside the data folder.
  fs::create_directory("elsewhere");
  cv::imwrite("elsewhere/1.png", person_picture(1, 1));
  const fs::path outside = fs::absolute("elsewhere");
  struct Case {
    const char* what;
    std::function<void()> make;
    std::size_t pictures;
    std::string line;  // empty: none
  };
  const Case cases[] = {
      {"person folder linked out of the data folder",
       [&] { fs::create_directory_symlink(outside, kData / "mallory"); }, 1,
       "Skipped ./face/mallory: a symbolic link"},
      {"picture linked out of the data folder",
       [&] { fs::create_symlink(outside / "1.png", kData / "alice" / "2.png"); }, 1,
       "Skipped ./face/alice/2.png: a symbolic link"},
      {"FIFO in a person folder", [] { ASSERT_EQ(::mkfifo((kData / "alice" / "2.png").c_str(), 0600), 0); }, 1,
       "Skipped ./face/alice/2.png: not a regular file"},
      {"folder in a person folder", [] { fs::create_directory(kData / "alice" / "2.png"); }, 1,
       "Skipped ./face/alice/2.png: not a regular file"},
      {"regular file", [] { cv::imwrite((kData / "alice" / "2.png").string(), person_picture(0, 2)); }, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(kData);
    fs::create_directory(kData);
    person("alice", 0, 1);
    c.make();
    bool blocked = false;
    const TrainingSet set = load_bounded(kData, kData / "alice" / "2.png", blocked);
    EXPECT_FALSE(blocked) << "the loader blocked";
    EXPECT_EQ(set.error, "");
    EXPECT_EQ(set.names, std::vector<std::string>{"alice"});
    EXPECT_EQ(set.images.size(), c.pictures);
    EXPECT_EQ(set.skipped, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    if (c.line.empty()) continue;
    // Recognition says what it left out before it starts.
    out.str("");
    // With no frames, recognition ends after the short give-up, but it must already have printed
    // the skipped entry as its first line.
    camera.frames.clear();
    face_recognition(world, kData);
    EXPECT_TRUE(out.str().starts_with(c.line + "\n")) << out.str();
  }
}

// A 50x60 picture among 92x112 ones is an error, and recognition prints that error and exits with
// 1. Once the sizes agree, a file that is not an image gives an error naming it.
TEST_F(FaceFixture, LoaderRefusesUnreadableAndUnequalPictures) {
  person("alice", 0, 2);
  person("bob", 1, 1, {50, 60});
  TrainingSet set = load_images(kData);
  EXPECT_NE(set.error.find("Training pictures differ in size: "), std::string::npos) << set.error;
  EXPECT_EQ(face_recognition(world, kData), 1);
  EXPECT_EQ(out.str(), set.error + "\n");
  fs::remove_all(kData / "bob");
  std::ofstream(kData / "alice" / "3.png") << "not a picture";
  set = load_images(kData);
  EXPECT_EQ(set.error, "Cannot read training picture ./face/alice/3.png");
}

TEST_F(FaceFixture, RecognitionNamesEachFaceAndPrintsItsLabel) {
  person("alice", 0, 4);
  person("bob", 1, 4);
  const std::vector<std::string> names = load_images(kData).names;
  // Labels follow the listing order, so alice's label is looked up rather than assumed to be 0.
  const int alice = names[0] == "alice" ? 0 : 1;
  cv::Mat frame(300, 400, CV_8UC3, cv::Scalar(0, 0, 0));
  // Alice's face is twice the training size and must still get her label; bob's is at training
  // size.
  person_picture(0, 9, {184, 224}).copyTo(frame(cv::Rect(10, 60, 184, 224)));
  person_picture(1, 9).copyTo(frame(cv::Rect(250, 100, 92, 112)));
  camera.frames = {frame};
  detector.boxes = {{cv::Rect(10, 60, 184, 224), cv::Rect(250, 100, 92, 112)}};
  EXPECT_EQ(face_recognition(world, kData), 0);
  std::istringstream lines(out.str());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  // One Label line per box, in the detector's box order.
  EXPECT_TRUE(first.starts_with("Label:" + std::to_string(alice) + ",confidence:")) << first;
  EXPECT_TRUE(second.starts_with("Label:" + std::to_string(1 - alice) + ",confidence:")) << second;
  EXPECT_EQ(windows.of("named_window").at(0).window, "face_recognition");
  const auto shown = windows.of("show");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].window, "Dynamic");
  // Blue in BGR on the box's top edge, at row 60 inside the first box's columns.
  EXPECT_EQ(shown[0].image.at<cv::Vec3b>(60, 100), cv::Vec3b(255, 0, 0));  // the blue box
  // The name is written above the box, in blue.
  const cv::Mat above = shown[0].image(cv::Rect(10, 10, 180, 30));
  EXPECT_GT(cv::countNonZero(above.reshape(1) == 255), 0);
}

// Training pictures of 50x60 instead of the 92x112 used elsewhere: the face still gets a blue box,
// but no Label line is printed.
TEST_F(FaceFixture, TrainingPicturesOfAnotherSizeGiveBoxesOnly) {
  person("alice", 0, 2, {50, 60});
  person("bob", 1, 2, {50, 60});
  camera.frames = {cv::Mat(200, 200, CV_8UC3, cv::Scalar(9, 9, 9))};
  detector.boxes = {{cv::Rect(20, 40, 60, 60)}};
  EXPECT_EQ(face_recognition(world, kData), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(windows.of("show").at(0).image.at<cv::Vec3b>(40, 50), cv::Vec3b(255, 0, 0));
}

TEST_F(FaceFixture, FailedReadsEndTheRunAfterTheGiveUpTime) {
  person("alice", 0, 2);
  person("bob", 1, 2);
  // A FaceWorld built without the fixture's overrides shows the default give-up time, which is
  // expected to be 2000 ms.
  world.read_give_up = FaceWorld{.camera = camera, .windows = windows, .detector = detector, .in = in, .out = out}.read_give_up;
  ASSERT_EQ(world.read_give_up, 2000ms);  // the real value, once
  const auto start = std::chrono::steady_clock::now();
  // With no frames at all, recognition keeps trying for at least the full give-up time, then
  // reports it and releases the camera.
  EXPECT_EQ(face_recognition(world, kData), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2000ms);
  EXPECT_EQ(out.str(), "No picture from video device 0 for 2000 ms\n");
  EXPECT_TRUE(camera.released);
  out.str("");
  world.read_give_up = 30ms;
  in.str("dave\n");
  // Capture stops the same way, and the message uses the give-up time in force, 30 ms here.
  EXPECT_EQ(generator(world, kData), 1);
  EXPECT_EQ(out.str(), "my name:No picture from video device 0 for 30 ms\n");
}

TEST_F(FaceFixture, RealCascadeFindsTheFaceInARecordedPicture) {
  // The real cascade from the system OpenCV data is copied into the working directory under the
  // name the demo loads.
  fs::copy_file("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml", kCascadeFile);
  const cv::Mat small = cv::imread("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
  ASSERT_FALSE(small.empty());
  // The face in this picture is small for the detector's steps; a camera nearer by sees it larger.
  cv::Mat messi;
  // Scaling by 3 in each direction makes the face large enough for the detector's search steps.
  cv::resize(small, messi, {}, 3, 3, cv::INTER_LINEAR);
  auto cascade = make_cascade_detector();
  ASSERT_TRUE(cascade->load(kCascadeFile));
  cv::Mat gray;
  cv::cvtColor(messi, gray, cv::COLOR_BGR2GRAY);
  EXPECT_GE(cascade->detect(gray).size(), 1u);
  // Capture through the real detector writes the face crop.
  FaceWorld real{.camera = camera, .windows = windows, .detector = *cascade, .in = in, .out = out};
  in.str("messi\n");
  camera.frames = {messi};
  EXPECT_EQ(generator(real, kData), 0);
  EXPECT_TRUE(fs::exists(kData / "messi" / "1.png"));
}

}  // namespace
}  // namespace tarvic_core::demo
