/*
 * Checks how build_peripheral_instances turns the "peripheral" section of a JSON configuration
 * into optional joystick and keyboard front ends, and what it logs while doing so. LoggedLines
 * installs a console writer on the shared Logger for its lifetime, so each case sees only its own
 * messages. It strips colour codes and the prefix before the first " | " from each message. The
 * controller thread of each front end that is built is expected to be running, and its text() is
 * spliced into the expected log line. The process-wide accessors are checked against the empty
 * test configuration.
 */
#include <gtest/gtest.h>

#include "support/scripted_input_reader.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/peripheral/zq_peripheral.hpp"

namespace tarvic_core {
namespace {

// Captures the messages that reach the logger (without time and colour).
class LoggedLines {
 public:
  // TRACE lets every message reach the writer; the destructor removes the writer and sets WARNING,
  // so capture lasts exactly as long as one object.
  LoggedLines() {
    Logger::instance().set_level(LoggerLevel::TRACE);
    // The writer gets `this` as its context pointer, so the object must stay at one address while
    // the logger can call it.
    Logger::instance().set_console_writer(
        [](std::string_view line, void* self) { static_cast<LoggedLines*>(self)->lines_.emplace_back(line); }, this);
  }
  ~LoggedLines() {
    Logger::instance().set_console_writer(nullptr, nullptr);
    Logger::instance().set_level(LoggerLevel::WARNING);
  }
  // "LEVEL | message" of each line.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const std::string& line : lines_) {
      std::string plain;
      for (std::size_t i = 0; i < line.size(); ++i) {
        // Skips an escape sequence up to its closing 'm'; the loop's ++i then steps past the 'm'.
        if (line[i] == '\033') {
          while (i < line.size() && line[i] != 'm') ++i;
        } else if (line[i] != '\n') {
          plain += line[i];
        }
      }
      // Drops everything up to the first " | ", so "<prefix> | SUCCESS | text" becomes "SUCCESS |
      // text".
      out.push_back(plain.substr(plain.find(" | ") + 3));
    }
    return out;
  }

 private:
  std::vector<std::string> lines_;
};

TEST(PeripheralInstances, ConfigurationDecidesWhichFrontEndsExist) {
  struct Case {
    const char* name;
    Json parameters;
    std::optional<PeripheralJoystickType> joystick;
    std::optional<PeripheralKeyboardType> keyboard;
    std::vector<std::string> messages;  // with "<joystick>" / "<keyboard>" for the front ends' text
  };
  const Json none = Json::object();
  // From the cases: type text must match exactly, so "xbox" fails. A number or null type fails and
  // is printed as given ("3", "None"). Absent types fall back to XBOX and NORMAL. The use_
  // switches count the text "false" and 1 as on, and 0 and "" as off. A failed type drops only its
  // own front end and logs an error.
  const std::vector<Case> cases{
      {"no section", none, std::nullopt, std::nullopt, {}},
      {"defaults", {{"peripheral", {{"use_joystick", false}, {"joystick_type", "XBOX"}, {"use_keyboard", false}}}},
       std::nullopt, std::nullopt, {}},
      {"PS5 gamepad", {{"peripheral", {{"use_joystick", true}, {"joystick_type", "PS5"}}}},
       PeripheralJoystickType::PS5, std::nullopt, {"SUCCESS | Peripheral joystick connected: <joystick>"}},
      {"lower-case type", {{"peripheral", {{"use_joystick", true}, {"joystick_type", "xbox"}, {"use_keyboard", true}}}},
       std::nullopt, PeripheralKeyboardType::NORMAL,
       {"ERROR | Peripheral joystick type error: xbox", "SUCCESS | Peripheral keyboard connected: <keyboard>"}},
      {"numeric keyboard type", {{"peripheral", {{"use_keyboard", true}, {"keyboard_type", 3}}}}, std::nullopt,
       std::nullopt, {"ERROR | Peripheral keyboard type error: 3"}},
      {"other keyboard text", {{"peripheral", {{"use_keyboard", true}, {"keyboard_type", "GAMING"}}}}, std::nullopt,
       std::nullopt, {"ERROR | Peripheral keyboard type error: GAMING"}},
      {"absent types take the fallbacks", {{"peripheral", {{"use_joystick", true}, {"use_keyboard", true}}}},
       PeripheralJoystickType::XBOX, PeripheralKeyboardType::NORMAL,
       {"SUCCESS | Peripheral joystick connected: <joystick>", "SUCCESS | Peripheral keyboard connected: <keyboard>"}},
      {"switches read for truth: text and 1 are on",
       {{"peripheral", {{"use_joystick", "false"}, {"use_keyboard", 1}}}}, PeripheralJoystickType::XBOX,
       PeripheralKeyboardType::NORMAL,
       {"SUCCESS | Peripheral joystick connected: <joystick>", "SUCCESS | Peripheral keyboard connected: <keyboard>"}},
      {"switches read for truth: 0 and empty text are off",
       {{"peripheral", {{"use_joystick", 0}, {"use_keyboard", ""}}}}, std::nullopt, std::nullopt, {}},
      {"null type", {{"peripheral", {{"use_joystick", true}, {"joystick_type", nullptr}}}}, std::nullopt, std::nullopt,
       {"ERROR | Peripheral joystick type error: None"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = std::make_shared<tarvic_test::ScriptedInputReader>();
    LoggedLines log;
    PeripheralInstances built = build_peripheral_instances(c.parameters, tarvic_test::factory_of(reader));
    ASSERT_EQ(built.joystick != nullptr, c.joystick.has_value());
    ASSERT_EQ(built.keyboard != nullptr, c.keyboard.has_value());
    std::vector<std::string> expected;
    for (std::string message : c.messages) {
      if (auto at = message.find("<joystick>"); at != std::string::npos) {
        // 10 is the length of both placeholders, "<joystick>" and "<keyboard>".
        message.replace(at, 10, built.joystick->text());
      }
      if (auto at = message.find("<keyboard>"); at != std::string::npos) {
        message.replace(at, 10, built.keyboard->text());
      }
      expected.push_back(message);
    }
    if (c.joystick) {
      EXPECT_EQ(built.joystick->type, c.joystick);
      EXPECT_TRUE(built.joystick->gamepad_controller->is_alive());
    }
    if (c.keyboard) {
      EXPECT_EQ(built.keyboard->type, c.keyboard);
      EXPECT_TRUE(built.keyboard->keyboard_controller->is_alive());
    }
    EXPECT_EQ(log.messages(), expected);
  }
}

TEST(PeripheralInstances, ProcessInstancesFollowTheInstalledConfiguration) {
  // The test configuration is the empty document: both devices off.
  EXPECT_EQ(peripheral_joystick(), nullptr);
  EXPECT_EQ(peripheral_keyboard(), nullptr);
  // Equal addresses on two calls: peripheral_instances() returns one shared object, not a fresh
  // build each time.
  EXPECT_EQ(&peripheral_instances(), &peripheral_instances());
}

}  // namespace
}  // namespace tarvic_core
