/*
 * Checks the evdev side of the peripheral code: fixed names and type words for input event codes,
 * and how PeripheralEvdevReader lists and opens devices under an input root. A fixture builds a
 * throwaway tree of plain files, with symlinks in by-id and by-path, so the reader's listing can
 * be checked without real hardware. read() is expected to fail on such files, on dangling links,
 * and when no device of the asked kind exists.
 */
#include <gtest/gtest.h>

#include <linux/input.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tarvic_core/peripheral/zq_peripheral_evdev_reader.hpp"

namespace tarvic_core {
namespace {

namespace fs = std::filesystem;

// Several kernel constants share one value (BTN_A and BTN_GAMEPAD equal BTN_SOUTH, BTN_X equals
// BTN_NORTH), so the expected name is fixed per code, whichever alias the case spells.
TEST(InputEventCodes, WatchedCodesHaveFixedNamesWhateverTheirAliases) {
  struct Case {
    unsigned type, code;
    const char* name;
  };
  const std::vector<Case> cases{
      {EV_KEY, BTN_A, "BTN_SOUTH"},     {EV_KEY, BTN_GAMEPAD, "BTN_SOUTH"}, {EV_KEY, BTN_B, "BTN_EAST"},
      {EV_KEY, BTN_X, "BTN_NORTH"},     {EV_KEY, BTN_Y, "BTN_WEST"},        {EV_KEY, BTN_TL2, "BTN_TL2"},
      {EV_KEY, BTN_MODE, "BTN_MODE"},   {EV_KEY, BTN_THUMBR, "BTN_THUMBR"}, {EV_ABS, ABS_HAT0Y, "ABS_HAT0Y"},
      {EV_ABS, ABS_RZ, "ABS_RZ"},       {EV_KEY, KEY_ENTER, "KEY_ENTER"},   {EV_KEY, KEY_KPENTER, "KEY_KPENTER"},
      {EV_KEY, KEY_F8, "KEY_F8"},       {EV_KEY, KEY_E, "KEY_E"},           {EV_SYN, SYN_REPORT, "SYN_REPORT"},
  };
  for (const Case& c : cases) EXPECT_EQ(input_event_code_name(c.type, c.code), c.name) << c.type << ":" << c.code;
}

// EV_LED stands for a type without a word of its own, which is expected to come out as "Other".
TEST(InputEventCodes, TypeWords) {
  EXPECT_EQ(input_event_type_word(EV_ABS), "Absolute");
  EXPECT_EQ(input_event_type_word(EV_KEY), "Key");
  EXPECT_EQ(input_event_type_word(EV_SYN), "Sync");
  EXPECT_EQ(input_event_type_word(EV_LED), "Other");
}

// A fake /dev/input: udev-style links in by-id and by-path pointing at plain files.
class EvdevReaderTree : public testing::Test {
 protected:
  // The root is named from the pid and the test name so concurrent runs and tests never share a
  // tree; it is cleared first in case an earlier run left one behind.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tarvic_input_" + std::to_string(::getpid()) + "_" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "by-id");
    fs::create_directories(root_ / "by-path");
  }
  void TearDown() override { fs::remove_all(root_); }
  // A regular file, not a character device: the reader can list it through a link, but reading
  // events from it has to fail.
  fs::path node(const std::string& name) {
    fs::path path = root_ / name;
    std::ofstream(path) << "not an event device";
    return path;
  }
  void link(const std::string& folder, const std::string& name, const fs::path& target) {
    fs::create_symlink(target, root_ / folder / name);
  }
  fs::path root_;
};

// Pads are reached through three links plus a by-path duplicate. The expected list holds one entry
// per canonical node, ordered by link name (Alpha's event9 before Zeta's event5, against node
// order). The link without "-event-" is left out. The keyboard's by-path "-event-mouse" link also
// points at the keyboard node and still yields one keyboard.
TEST_F(EvdevReaderTree, ListsEachKindOnceInNameOrder) {
  fs::path pad_b = node("event5");
  fs::path pad_a = node("event9");
  fs::path keyboard = node("event2");
  link("by-id", "usb-Zeta_Pad-event-joystick", pad_b);
  link("by-id", "usb-Alpha_Pad-event-joystick", pad_a);
  link("by-id", "usb-Alpha_Pad-joystick", pad_a);  // the legacy js node: not an event device
  link("by-path", "pci-0000:00:14.0-usb-0:1:1.0-event-joystick", pad_b);  // same node again
  link("by-id", "usb-Keys-event-kbd", keyboard);
  link("by-path", "platform-i8042-serio-0-event-mouse", keyboard);

  PeripheralEvdevReader reader(root_);
  std::vector<InputDevice> pads = reader.devices(InputDeviceKind::GAMEPAD);
  ASSERT_EQ(pads.size(), 2u);
  EXPECT_EQ(pads[0].path, fs::canonical(pad_a).string());
  EXPECT_EQ(pads[0].name, "usb-Alpha_Pad-event-joystick");
  EXPECT_EQ(pads[1].path, fs::canonical(pad_b).string());
  std::vector<InputDevice> keyboards = reader.devices(InputDeviceKind::KEYBOARD);
  ASSERT_EQ(keyboards.size(), 1u);
  EXPECT_EQ(keyboards[0].path, fs::canonical(keyboard).string());
}

TEST_F(EvdevReaderTree, ReadFailsWithoutADeviceOrOnANodeThatIsNoEventDevice) {
  PeripheralEvdevReader reader(root_);
  std::stop_source stop;
  // No gamepad link exists yet, so there is nothing to open.
  EXPECT_EQ(reader.read(InputDeviceKind::GAMEPAD, stop.get_token()).result, FunctionResult::FAIL);

  link("by-id", "usb-Keys-event-kbd", node("event2"));
  InputReadResult result = reader.read(InputDeviceKind::KEYBOARD, stop.get_token());
  EXPECT_EQ(result.result, FunctionResult::FAIL);
  EXPECT_TRUE(result.events.empty());

  // The dangling link still appears in devices(), but read() on it fails.
  link("by-id", "usb-Gone-event-joystick", root_ / "event77");  // dangling link
  EXPECT_EQ(reader.devices(InputDeviceKind::GAMEPAD).size(), 1u);
  EXPECT_EQ(reader.read(InputDeviceKind::GAMEPAD, stop.get_token()).result, FunctionResult::FAIL);
}

// A root that does not exist gives empty lists rather than an error.
TEST(EvdevReader, MissingInputRootListsNothing) {
  PeripheralEvdevReader reader("/nonexistent/tarvic/input");
  EXPECT_TRUE(reader.devices(InputDeviceKind::GAMEPAD).empty());
  EXPECT_TRUE(reader.devices(InputDeviceKind::KEYBOARD).empty());
}

}  // namespace
}  // namespace tarvic_core
