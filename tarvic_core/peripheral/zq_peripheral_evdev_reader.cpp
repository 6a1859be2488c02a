/*
 * Reads Linux input devices through libevdev and turns raw events into InputEvent records carrying
 * a type word and a code name. devices() lists the udev links for one kind, and open_first() opens
 * the first of them. read() locks that kind's slot, opens the device if the slot is empty, and
 * drains pending events into a batch. It waits in WAIT_SLICE polls while idle, and on any failure
 * it closes the slot so that the next read opens the device again. peripheral_print_line is the
 * shared, serialised stdout writer.
 */
#include "tarvic_core/peripheral/zq_peripheral_evdev_reader.hpp"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <libevdev/libevdev.h>

namespace tarvic_core {

namespace {

// One row of the fixed name table: an event type, a code, and the name the readers compare
// against.
struct CodeName {
  unsigned type;
  unsigned code;
  std::string_view name;
};

// The names the readers match on. Several of these codes have aliases (BTN_A, BTN_B,
// BTN_X, BTN_Y, BTN_GAMEPAD); the table keeps the names fixed.
constexpr std::array<CodeName, 42> kCodeNames{{
    {EV_ABS, ABS_X, "ABS_X"},           {EV_ABS, ABS_Y, "ABS_Y"},
    {EV_ABS, ABS_Z, "ABS_Z"},           {EV_ABS, ABS_RX, "ABS_RX"},
    {EV_ABS, ABS_RY, "ABS_RY"},         {EV_ABS, ABS_RZ, "ABS_RZ"},
    {EV_ABS, ABS_HAT0X, "ABS_HAT0X"},   {EV_ABS, ABS_HAT0Y, "ABS_HAT0Y"},
    {EV_KEY, BTN_SOUTH, "BTN_SOUTH"},   {EV_KEY, BTN_EAST, "BTN_EAST"},
    {EV_KEY, BTN_NORTH, "BTN_NORTH"},   {EV_KEY, BTN_WEST, "BTN_WEST"},
    {EV_KEY, BTN_TL, "BTN_TL"},         {EV_KEY, BTN_TR, "BTN_TR"},
    {EV_KEY, BTN_TL2, "BTN_TL2"},       {EV_KEY, BTN_TR2, "BTN_TR2"},
    {EV_KEY, BTN_SELECT, "BTN_SELECT"}, {EV_KEY, BTN_START, "BTN_START"},
    {EV_KEY, BTN_MODE, "BTN_MODE"},     {EV_KEY, BTN_THUMBL, "BTN_THUMBL"},
    {EV_KEY, BTN_THUMBR, "BTN_THUMBR"}, {EV_KEY, KEY_UP, "KEY_UP"},
    {EV_KEY, KEY_DOWN, "KEY_DOWN"},     {EV_KEY, KEY_LEFT, "KEY_LEFT"},
    {EV_KEY, KEY_RIGHT, "KEY_RIGHT"},   {EV_KEY, KEY_ENTER, "KEY_ENTER"},
    {EV_KEY, KEY_ESC, "KEY_ESC"},       {EV_KEY, KEY_SPACE, "KEY_SPACE"},
    {EV_KEY, KEY_F1, "KEY_F1"},         {EV_KEY, KEY_F2, "KEY_F2"},
    {EV_KEY, KEY_F3, "KEY_F3"},         {EV_KEY, KEY_F4, "KEY_F4"},
    {EV_KEY, KEY_F5, "KEY_F5"},         {EV_KEY, KEY_F6, "KEY_F6"},
    {EV_KEY, KEY_F7, "KEY_F7"},         {EV_KEY, KEY_F8, "KEY_F8"},
    {EV_KEY, KEY_W, "KEY_W"},           {EV_KEY, KEY_A, "KEY_A"},
    {EV_KEY, KEY_S, "KEY_S"},           {EV_KEY, KEY_D, "KEY_D"},
    {EV_KEY, KEY_Q, "KEY_Q"},           {EV_KEY, KEY_E, "KEY_E"},
}};

// The udev link suffix that marks a device of this kind.
std::string_view udev_suffix(InputDeviceKind kind) {
  return kind == InputDeviceKind::GAMEPAD ? "-event-joystick" : "-event-kbd";
}

// Converts a kernel event into the textual record that the controllers match against.
InputEvent to_record(const input_event& raw) {
  return InputEvent{std::string(input_event_type_word(raw.type)), input_event_code_name(raw.type, raw.code),
                    raw.value};
}

}  // namespace

// Types other than these five collapse into InputEventType::OTHER.
std::string_view input_event_type_word(unsigned type) {
  switch (type) {
    case EV_SYN:
      return InputEventType::SYNC;
    case EV_KEY:
      return InputEventType::KEY;
    case EV_REL:
      return InputEventType::RELATIVE;
    case EV_ABS:
      return InputEventType::ABSOLUTE;
    case EV_MSC:
      return InputEventType::MISC;
    default:
      return InputEventType::OTHER;
  }
}

// Names are looked up in three steps: the fixed table first, then libevdev's own name, then a
// synthetic name, so an unnamed type 5 code 7 becomes "CODE_5_7".
std::string input_event_code_name(unsigned type, unsigned code) {
  for (const CodeName& entry : kCodeNames) {
    if (entry.type == type && entry.code == code) return std::string(entry.name);
  }
  // Codes that no reader watches only need to be told apart from the watched ones.
  if (const char* name = libevdev_event_code_get_name(type, code)) return name;
  return fmt::format("CODE_{}_{}", type, code);
}

// Each call creates a separate reader with its own pair of device slots.
InputReaderFactory default_input_reader_factory() {
  return [] { return std::make_shared<PeripheralEvdevReader>(); };
}

void peripheral_print_line(std::string_view line) {
  // A single static mutex keeps lines from different threads from interleaving, and the flush
  // makes each line appear at once.
  static std::mutex output_mutex;
  std::lock_guard guard(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

PeripheralEvdevReader::PeripheralEvdevReader(std::filesystem::path input_root) : input_root_(std::move(input_root)) {}

// Both slots are closed, whether or not they were ever opened.
PeripheralEvdevReader::~PeripheralEvdevReader() {
  close_device(gamepad_);
  close_device(keyboard_);
}

PeripheralEvdevReader::OpenDevice& PeripheralEvdevReader::slot(InputDeviceKind kind) {
  return kind == InputDeviceKind::GAMEPAD ? gamepad_ : keyboard_;
}

std::vector<InputDevice> PeripheralEvdevReader::devices(InputDeviceKind kind) {
  std::vector<InputDevice> found;
  std::string_view suffix = udev_suffix(kind);
  // by-id is scanned before by-path, and a folder that cannot be opened is skipped rather than
  // reported.
  for (const char* folder : {"by-id", "by-path"}) {
    std::error_code error;
    std::filesystem::directory_iterator it(input_root_ / folder, error);
    if (error) continue;
    std::vector<std::filesystem::path> links;
    for (const auto& entry : it) {
      std::string name = entry.path().filename().string();
      // Keeps only the names that end with the kind's suffix.
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        links.push_back(entry.path());
      }
    }
    // Sorting fixes the order within each folder, so the device picked as "first" is the same on
    // every call.
    std::sort(links.begin(), links.end());
    for (const auto& link : links) {
      // The link is resolved to its device node, and the link path itself is used when resolution
      // fails.
      std::filesystem::path node = std::filesystem::weakly_canonical(link, error);
      if (error) node = link;
      // Entries are de-duplicated by node, so a device linked from both folders is listed once,
      // under its by-id name.
      bool known = std::any_of(found.begin(), found.end(),
                               [&node](const InputDevice& device) { return device.path == node.string(); });
      if (!known) found.push_back(InputDevice{link.filename().string(), node.string()});
    }
  }
  return found;
}

bool PeripheralEvdevReader::open_first(InputDeviceKind kind, OpenDevice& open) {
  std::vector<InputDevice> found = devices(kind);
  if (found.empty()) return false;
  // The descriptor is non-blocking, so libevdev_next_event returns -EAGAIN instead of blocking;
  // read() can then wait with poll and check the stop token.
  int fd = ::open(found.front().path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  libevdev* device = nullptr;
  // The descriptor is closed here because the slot has not taken it yet.
  if (libevdev_new_from_fd(fd, &device) < 0) {
    ::close(fd);
    return false;
  }
  open.fd = fd;
  open.device = device;
  return true;
}

// Resets the fields to -1 and null, so a later call on the same slot, such as from the destructor,
// does nothing.
void PeripheralEvdevReader::close_device(OpenDevice& open) {
  if (open.device != nullptr) libevdev_free(open.device);
  if (open.fd >= 0) ::close(open.fd);
  open.device = nullptr;
  open.fd = -1;
}

InputReadResult PeripheralEvdevReader::read(InputDeviceKind kind, std::stop_token stop) {
  OpenDevice& open = slot(kind);
  // Each kind has its own mutex, so a gamepad read and a keyboard read do not wait on each other.
  std::lock_guard guard(open.mutex);
  // The device is opened lazily; when no device is found or opening fails, the result is FAIL with
  // no events.
  if (open.device == nullptr && !open_first(kind, open)) return {FunctionResult::FAIL, {}};

  InputReadResult batch;
  unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
  while (true) {
    input_event raw{};
    int rc = libevdev_next_event(open.device, flags, &raw);
    if (rc == LIBEVDEV_READ_STATUS_SUCCESS || rc == LIBEVDEV_READ_STATUS_SYNC) {
      // After dropped events the library replays the device's state as SYNC events.
      if (rc == LIBEVDEV_READ_STATUS_SYNC) flags = LIBEVDEV_READ_FLAG_SYNC;
      batch.events.push_back(to_record(raw));
      continue;
    }
    // -EAGAIN means no event is pending right now.
    if (rc == -EAGAIN) {
      // During a sync replay, -EAGAIN marks the end of the replayed state, so reading returns to
      // normal mode.
      if (flags == LIBEVDEV_READ_FLAG_SYNC) {
        flags = LIBEVDEV_READ_FLAG_NORMAL;
        continue;
      }
      // Returns as soon as the batch holds anything; an empty wait continues only while no stop
      // has been requested.
      if (!batch.events.empty() || stop.stop_requested()) return batch;
      pollfd waiting{open.fd, POLLIN, 0};
      // Each poll waits at most one slice; a timeout, readable data or EINTR all go back to
      // reading.
      int ready = ::poll(&waiting, 1, static_cast<int>(WAIT_SLICE.count()));
      if (ready < 0 && errno != EINTR) break;
      continue;
    }
    break;  // the device went away or failed: report, and reopen on the next read
  }
  // The slot is closed so that the next read() reopens the first device.
  close_device(open);
  return {FunctionResult::FAIL, {}};
}

}  // namespace tarvic_core
