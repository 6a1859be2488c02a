/*
 * Checks the gamepad record types on their own, with no thread running. It covers the linear remap
 * helper, Stick and its switch from the 8-bit to the 16-bit range, Button's accepted values and
 * printing, and Trigger's raw storage and threshold. Cases are tables of inputs and the exact
 * doubles expected, compared with EXPECT_EQ, so a change in the order of the arithmetic shows up
 * as a failure.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tarvic_core/peripheral/zq_peripheral_gamepad_controller.hpp"

namespace tarvic_core {
namespace {

// The cases fit new_min + (value - old_min) * (new_max - new_min) / (old_max - old_min). For
// example, 2 in 0..4 onto 10..20 gives 10 + 2 * 10 / 4 = 15. Values outside the old range land
// outside the new one, and a reversed range works too.
TEST(Remap, MapsLinearlyWithoutClipping) {
  struct Case {
    double value, old_min, old_max, new_min, new_max, expected;
  };
  const std::vector<Case> cases{
      {2, 0, 4, 10, 20, 15.0},
      {-5, 0, 10, 0, 1, -0.5},
      {15, 0, 10, 0, 1, 1.5},
      {5, 10, 0, 0, 100, 50.0},  // a range given high to low
      {0, 0, 255, -1, 1, -1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remap(c.value, c.old_min, c.old_max, c.new_min, c.new_max), c.expected) << c.value;
  }
}

// Equal old bounds would make the divisor zero, so remap throws domain_error instead.
TEST(Remap, EqualBoundsAreRejected) { EXPECT_THROW(remap(1, 3, 3, 0, 1), std::domain_error); }

TEST(Stick, ReadingsMapOverTheRangeInForce) {
  struct Update {
    char axis;
    long long value;
  };
  struct Case {
    const char* name;
    std::vector<Update> updates;
    double x, y;
    StickRange range;
  };
  // Worked numbers: 127 in 0..255 onto -1..1 is -1 + 254/255 = -1/255. After the switch, 256 in
  // -32768..32767 is -1 + 66048/65535 = 513/65535, about 0.00783. One reading outside 0..255 on
  // either axis moves both axes to the wide range.
  const std::vector<Case> cases{
      {"8-bit low end", {{'x', 0}}, -1.0, 0.0, Stick::DEFAULT_RANGE},
      {"8-bit high end", {{'x', 255}}, 1.0, 0.0, Stick::DEFAULT_RANGE},
      {"8-bit just below centre", {{'y', 127}}, 0.0, -0.0039215686274509665, Stick::DEFAULT_RANGE},
      {"above 255 switches", {{'x', 256}}, 0.007827878233005237, 0.0, Stick::WIDE_RANGE},
      {"switch is shared by both axes", {{'x', 256}, {'y', 255}}, 0.007827878233005237, 0.007797360189211844,
       Stick::WIDE_RANGE},
      {"below 0 switches", {{'y', -1}}, 0.0, -1.5259021896696368e-05, Stick::WIDE_RANGE},
      {"16-bit ends", {{'x', -1}, {'x', -32768}, {'y', 32767}}, -1.0, 1.0, Stick::WIDE_RANGE},
      {"16-bit not clipped", {{'x', -1}, {'x', 40000}}, 1.2207370107576105, 0.0, Stick::WIDE_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stick stick;
    for (const Update& u : c.updates) (u.axis == 'x') ? stick.update_x(u.value) : stick.update_y(u.value);
    EXPECT_EQ(stick.x.load(), c.x);
    EXPECT_EQ(stick.y.load(), c.y);
    EXPECT_EQ(stick.value_range(), c.range);
  }
}

// The switch belongs to one object: sticks made before or after it still start on the default
// range, and reset() zeroes x and y but keeps the range.
TEST(Stick, RangeSwitchStaysWithItsStickAndSurvivesReset) {
  Stick switched;
  Stick other;
  switched.update_x(256);
  Stick later;
  EXPECT_EQ(other.value_range(), Stick::DEFAULT_RANGE);
  EXPECT_EQ(later.value_range(), Stick::DEFAULT_RANGE);

  switched.reset();
  EXPECT_EQ(switched.x.load(), 0.0);
  EXPECT_EQ(switched.y.load(), 0.0);
  switched.update_x(255);
  EXPECT_EQ(switched.x.load(), 0.007797360189211844);  // still the 16-bit range, not 1.0
}

// Values other than 0 or 1 throw invalid_argument with this exact message and leave pressed as it
// was; 0.0 and 1.0 given as doubles are accepted.
TEST(Button, UpdateTakesOnlyZeroOrOne) {
  Button button;
  button.update(1);
  EXPECT_TRUE(button.pressed);
  for (double refused : {2.0, -1.0, 0.5}) {
    try {
      button.update(refused);
      ADD_FAILURE() << "accepted " << refused;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Button value must be 0 or 1");
    }
    EXPECT_TRUE(button.pressed) << "state kept after " << refused;
  }
  button.update(0.0);
  EXPECT_FALSE(button.pressed);
  button.update(1.0);
  button.reset();
  EXPECT_FALSE(button.pressed);
}

// is_pressed() prints "IS_PRESSED" and its state as True or False before returning the state.
TEST(Button, IsPressedPrintsItsState) {
  Button button;
  testing::internal::CaptureStdout();
  bool before = button.is_pressed();
  button.update(1);
  bool after = button.is_pressed();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_EQ(printed, "IS_PRESSED False\nIS_PRESSED True\n");
}

// The default threshold counts 16 as pressed but not 15. An explicit threshold replaces it, so 16
// fails at 20 and 1 passes at 0. Negative readings are stored unchanged.
TEST(Trigger, StoresRawReadingsAndCountsAsButtonAboveThreshold) {
  Trigger trigger(0);
  EXPECT_FALSE(trigger.as_button());
  trigger.update(15);
  EXPECT_FALSE(trigger.as_button());
  trigger.update(16);
  EXPECT_TRUE(trigger.as_button());
  EXPECT_FALSE(trigger.as_button(20));
  trigger.update(1);
  EXPECT_TRUE(trigger.as_button(0));
  trigger.update(-3);
  EXPECT_EQ(trigger.value.load(), -3);
  trigger.reset();
  EXPECT_EQ(trigger.value.load(), 0);
}

}  // namespace
}  // namespace tarvic_core
