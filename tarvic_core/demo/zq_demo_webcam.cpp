/*
 * Runs the webcam demo programs: plain capture, boxing faces, saving face pictures into a folder
 * per person, and live recognition with an Eigenfaces model. run_read_camera and run_capture_head
 * share run_webcam's opening, loop and teardown. generator and face_recognition open the camera
 * themselves and stop once failed reads last past the give-up time that ReadWatch tracks.
 * load_images turns the data folder into same-size grey training pictures with one label per
 * subfolder, reading files through read_regular_picture so that links and special files are
 * skipped with a reason. Messages go to the world's output stream; the status is 1 after a
 * reported failure and 0 otherwise.
 */
#include "tarvic_core/demo/zq_demo_webcam.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <opencv2/face.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tarvic_core::demo {
namespace {

// ASCII codes of 'q' and 's', compared with what wait_key returns.
constexpr int kKeyQ = 113;
constexpr int kKeyS = 115;
constexpr const char* kNoCamera = "Cannot open video device 0";
const std::string kNoCascade = std::string("Cannot load the face cascade ") + kCascadeFile;

void teardown(VideoSource& camera, WindowSystem& windows) {
  camera.release();
  windows.destroy_all();
}

// Runs the shared set-up, loop and teardown; `pass` works on a good picture and shows it.
int run_webcam(WebcamWorld& world, const std::function<void(cv::Mat&)>& pass, bool handle_s) {
  // The results of open and set are not checked; is_opened decides below, after the cascade, so a
  // missing cascade is reported even when there is no camera.
  world.camera.open(0);
  world.camera.set(3, 900);
  world.camera.set(4, 900);
  // Only a program given a detector loads the cascade.
  if (world.detector != nullptr && !world.detector->load(kCascadeFile)) {
    world.out << kNoCascade << "\n" << std::flush;
    teardown(world.camera, world.windows);
    return 1;
  }
  if (!world.camera.is_opened()) {
    world.out << kNoCamera << "\n" << std::flush;
    teardown(world.camera, world.windows);
    return 1;
  }
  cv::Mat picture;
  // If the camera stops being open, the loop ends and the status is still 0.
  while (world.camera.is_opened()) {
    const bool return_flag = world.camera.read(picture);
    // A failed read has no picture to work on or show; the key is still read.
    if (return_flag && !picture.empty()) pass(picture);
    const int key = world.windows.wait_key(1);
    // Here the whole key code is compared, without the low-byte mask the face programs use.
    if (handle_s && key == kKeyS) {
      world.out << "2222222222\n" << std::flush;
    } else if (key == kKeyQ) {
      world.out << "完成\n" << std::flush;
      break;
    }
  }
  teardown(world.camera, world.windows);
  return 0;
}

// Clips a face box to the picture, e.g. (-10, 5, 50, 50) on a 640x480 picture gives (0, 5, 40,
// 50); a box wholly outside comes back empty.
cv::Rect inside(const cv::Rect& box, const cv::Mat& image) { return box & cv::Rect(0, 0, image.cols, image.rows); }

// Counts failed reads in a row against the give-up time.
class ReadWatch {
 public:
  explicit ReadWatch(const FaceWorld& world) : world_(world) {}
  // True while failures have not yet lasted the give-up time.
  bool failed() {
    const auto now = std::chrono::steady_clock::now();
    if (!failing_) {
      failing_ = true;
      first_failure_ = now;
    }
    if (now - first_failure_ >= world_.read_give_up) return false;
    std::this_thread::sleep_for(world_.read_retry_pause);
    return true;
  }
  // Ends the run, so the next failure starts a fresh give-up period.
  void succeeded() { failing_ = false; }

 private:
  // Held by reference, so the world must outlive the watch.
  const FaceWorld& world_;
  bool failing_ = false;
  std::chrono::steady_clock::time_point first_failure_{};
};

std::string skipped_line(const std::filesystem::path& path, const char* why) {
  return "Skipped " + path.string() + ": " + why;
}

// The picture in `path` when it is a regular file; a link or anything else is not opened (a FIFO
// would block, a link may lead out of the data folder). Empty with `why` set for such an entry;
// empty without `why` when the file cannot be read or decoded.
cv::Mat read_regular_picture(const std::filesystem::path& path, const char*& why) {
  // Cleared first, so a stale reason never reaches the caller.
  why = nullptr;
  std::error_code ec;
  // symlink_status looks at the entry itself, not at what a link points to.
  const std::filesystem::file_type type = std::filesystem::symlink_status(path, ec).type();
  if (type == std::filesystem::file_type::symlink) {
    why = "a symbolic link";
    return {};
  }
  if (type != std::filesystem::file_type::regular) {
    // When the status lookup itself failed, why stays null, so load_images reports the file as
    // unreadable and stops.
    if (!ec) why = "not a regular file";
    return {};
  }
  // The entry may change between the look and the open: open it so that neither a link nor a
  // FIFO put in its place can take effect, and look again at what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a link; O_NONBLOCK
  // keeps a FIFO from blocking the open.
  if (fd < 0) {
    if (errno == ELOOP) why = "a symbolic link";
    return {};
  }
  struct stat st {};
  std::vector<std::uint8_t> bytes;
  // fstat checks the file actually opened, which may differ from what symlink_status saw.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else {
    // The size comes from fstat; reading stops at end of file or an error, and bytes are cut to
    // what was read.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  // A refused entry or an empty file gives an empty picture; imdecode gives an empty one for data
  // it cannot decode.
  if (why != nullptr || bytes.empty()) return {};
  try {
    return cv::imdecode(bytes, cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    return {};
  }
}

std::string no_picture_line(const FaceWorld& world) {
  // read_give_up's count is printed as milliseconds.
  return "No picture from video device 0 for " + std::to_string(world.read_give_up.count()) + " ms";
}

}  // namespace

int run_read_camera(WebcamWorld& world) {
  // Shows each picture; s prints a marker line.
  return run_webcam(world, [&](cv::Mat& vshow) { world.windows.show("Capture", vshow); }, true);
}

int run_capture_head(WebcamWorld& world) {
  return run_webcam(
      world,
      [&](cv::Mat& image) {
        cv::Mat gray;
        // Needs world.detector set; run_webcam has loaded the cascade before the first picture.
        cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
        for (const cv::Rect& f : world.detector->detect(gray)) {
          cv::rectangle(image, cv::Point(f.x, f.y), cv::Point(f.x + f.width, f.y + f.height), cv::Scalar(255, 0, 0), 2);
        }
        world.windows.show("image", image);
      },
      false);
}

// Empty when the name is accepted; the rules keep the name a single path part directly under the
// data folder, so "a/b", ".." and names with a tab are refused.
std::string refused_name_reason(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name must not be \".\" or \"..\"";
  if (name.find('/') != std::string::npos) return "the name must not hold \"/\"";
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return "the name must not hold control characters";
  }
  return {};
}

// An error stops loading and keeps what was gathered so far; callers check error first.
TrainingSet load_images(const std::filesystem::path& data) {
  TrainingSet set;
  std::error_code ec;
  if (!std::filesystem::is_directory(data, ec)) {
    set.error = "Face data folder " + data.string() + " is missing";
    return set;
  }
  // Labels count subfolders in listing order, so a subfolder with no pictures still takes a label
  // and a name.
  int label = 0;
  for (const auto& subdir : std::filesystem::directory_iterator(data, ec)) {
    const std::filesystem::path subpath = subdir.path();
    std::error_code entry_ec;
    const std::filesystem::file_type type = subdir.symlink_status(entry_ec).type();
    if (type == std::filesystem::file_type::symlink) {
      set.skipped.push_back(skipped_line(subpath, "a symbolic link"));
      continue;
    }
    // Plain files and other entries at the top level are ignored without a message.
    if (type != std::filesystem::file_type::directory) continue;
    // Pushed before its pictures, so each label is the index of its name in names.
    set.names.push_back(subpath.filename().string());
    for (const auto& file : std::filesystem::directory_iterator(subpath, ec)) {
      const std::filesystem::path imgpath = file.path();
      const char* why = nullptr;
      const cv::Mat img = read_regular_picture(imgpath, why);
      if (why != nullptr) {
        set.skipped.push_back(skipped_line(imgpath, why));
        continue;
      }
      // A file that cannot be read or decoded ends the whole load, unlike a refused entry.
      if (img.empty()) {
        set.error = "Cannot read training picture " + imgpath.string();
        return set;
      }
      cv::Mat gray_img;
      cv::cvtColor(img, gray_img, cv::COLOR_BGR2GRAY);
      // Every picture must match the first picture's size; generator saves 92x112 crops.
      if (!set.images.empty() && gray_img.size() != set.images.front().size()) {
        set.error = "Training pictures differ in size: " + imgpath.string() + " is " + std::to_string(gray_img.cols) +
                    "x" + std::to_string(gray_img.rows) + ", the first is " + std::to_string(set.images.front().cols) +
                    "x" + std::to_string(set.images.front().rows);
        return set;
      }
      set.images.push_back(gray_img);
      set.labels.push_back(label);
    }
    ++label;
  }
  // A listing failure left in ec becomes the error after the pictures already loaded.
  if (ec) set.error = "Cannot list " + data.string() + ": " + ec.message();
  return set;
}

int generator(FaceWorld& world, const std::filesystem::path& data) {
  world.out << "my name:" << std::flush;
  std::string name;
  if (!std::getline(world.in, name)) {
    world.out << "\nNo name was given\n" << std::flush;
    return 1;
  }
  if (const std::string why = refused_name_reason(name); !why.empty()) {
    world.out << "Refused name: " << why << "\n" << std::flush;
    return 1;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(data, ec)) {
    world.out << "Face data folder " << data.string() << " is missing\n" << std::flush;
    return 1;
  }
  // refused_name_reason has kept name to one path part, so path stays directly under data.
  const std::filesystem::path path = data / name;
  // Cascade and camera first: a capture that cannot start keeps the person's old pictures.
  if (!world.detector.load(kCascadeFile)) {
    world.out << kNoCascade << "\n" << std::flush;
    return 1;
  }
  if (!world.camera.open(0) || !world.camera.is_opened()) {
    world.out << kNoCamera << "\n" << std::flush;
    world.camera.release();
    return 1;
  }
  // remove_all takes a symbolic link away as the link, never what it points at.
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
    std::filesystem::remove_all(path, ec);
  }
  // If the removal failed and a folder remains, new pictures are written into it.
  if (!std::filesystem::create_directory(path, ec) && !std::filesystem::is_directory(path)) {
    world.out << "Cannot create " << path.string() << ": " << ec.message() << "\n" << std::flush;
    world.camera.release();
    return 1;
  }
  world.windows.named_window("face_capture", kWindowAutosize);
  // Files are numbered 1.png, 2.png and on, one for each face found in each frame.
  int count = 1;
  int status = 0;
  ReadWatch watch(world);
  cv::Mat frame;
  for (;;) {
    const bool ret = world.camera.read(frame);
    if (!ret || frame.empty()) {
      if (watch.failed()) continue;
      world.out << no_picture_line(world) << "\n" << std::flush;
      status = 1;
      break;
    }
    watch.succeeded();
    cv::Mat gray_img;
    cv::cvtColor(frame, gray_img, cv::COLOR_BGR2GRAY);
    for (const cv::Rect& f : world.detector.detect(gray_img)) {
      cv::rectangle(frame, cv::Point(f.x, f.y), cv::Point(f.x + f.width, f.y + f.height), cv::Scalar(0, 0, 255), 2);
      // The box is clipped to the frame so the crop stays inside it.
      const cv::Rect box = inside(f, frame);
      if (box.empty()) continue;
      cv::Mat new_frame;
      // 92x112 is also the size face_recognition gives faces before predicting.
      cv::resize(frame(box), new_frame, cv::Size(92, 112));
      try {
        cv::imwrite((path / (std::to_string(count) + ".png")).string(), new_frame);
      } catch (const cv::Exception&) {
        // A failed write is not noticed; the numbering goes on.
      }
      ++count;
    }
    world.windows.show("face_capture", frame);
    // Only the low byte of the key code is compared.
    if ((world.windows.wait_key(100) & 255) == kKeyQ) break;
  }
  teardown(world.camera, world.windows);
  return status;
}

int face_recognition(FaceWorld& world, const std::filesystem::path& data) {
  const TrainingSet set = load_images(data);
  // Skipped entries are listed even when loading then failed.
  for (const std::string& line : set.skipped) world.out << line << "\n";
  world.out << std::flush;
  if (!set.error.empty()) {
    world.out << set.error << "\n" << std::flush;
    return 1;
  }
  if (set.images.empty()) {
    world.out << "No training pictures under " << data.string() << "\n" << std::flush;
    return 1;
  }
  // The model is trained before the camera opens, so a training failure never touches the camera.
  cv::Ptr<cv::face::EigenFaceRecognizer> model = cv::face::EigenFaceRecognizer::create();
  try {
    model->train(set.images, set.labels);
  } catch (const cv::Exception& e) {
    world.out << "Cannot train the recognizer: " << e.what() << "\n" << std::flush;
    return 1;
  }
  if (!world.camera.open(0) || !world.camera.is_opened()) {
    world.out << kNoCamera << "\n" << std::flush;
    world.camera.release();
    return 1;
  }
  world.windows.named_window("face_recognition", kWindowAutosize);
  // The cascade loads after the window is made, so its failure tears down both camera and windows.
  if (!world.detector.load(kCascadeFile)) {
    world.out << kNoCascade << "\n" << std::flush;
    teardown(world.camera, world.windows);
    return 1;
  }
  int status = 0;
  ReadWatch watch(world);
  cv::Mat frame;
  for (;;) {
    const bool ret = world.camera.read(frame);
    if (!ret || frame.empty()) {
      if (watch.failed()) continue;
      world.out << no_picture_line(world) << "\n" << std::flush;
      status = 1;
      break;
    }
    watch.succeeded();
    cv::Mat gray_img;
    cv::cvtColor(frame, gray_img, cv::COLOR_BGR2GRAY);
    for (const cv::Rect& f : world.detector.detect(gray_img)) {
      cv::rectangle(frame, cv::Point(f.x, f.y), cv::Point(f.x + f.width, f.y + f.height), cv::Scalar(255, 0, 0), 2);
      // gray_img has the frame's size, so the clip also fits the frame.
      const cv::Rect box = inside(f, gray_img);
      if (box.empty()) continue;
      try {
        cv::Mat roi_gray;
        cv::resize(gray_img(box), roi_gray, cv::Size(92, 112), 0, 0, cv::INTER_LINEAR);
        int label = -1;
        double confidence = 0;
        model->predict(roi_gray, label, confidence);
        char line[96];
        std::snprintf(line, sizeof line, "Label:%d,confidence:%.2f", label, confidence);
        world.out << line << "\n" << std::flush;
        // label indexes names only when it is in range; a face with any other label gets no name.
        if (label >= 0 && static_cast<std::size_t>(label) < set.names.size()) {
          // The name is drawn 20 pixels above the top of the box.
          cv::putText(frame, set.names[static_cast<std::size_t>(label)], cv::Point(f.x, f.y - 20),
                      cv::FONT_HERSHEY_SIMPLEX, 1, cv::Scalar(255), 2);
        }
      } catch (const cv::Exception&) {
        // This face keeps its box and gets no name.
      }
    }
    world.windows.show("Dynamic", frame);
    if ((world.windows.wait_key(100) & 255) == kKeyQ) break;
  }
  teardown(world.camera, world.windows);
  return status;
}

}  // namespace tarvic_core::demo
