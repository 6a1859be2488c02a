/*
 * Tests for ValueWithHistory, which keeps the current and last PeripheralValue. Each update moves
 * current into last and stores the new value, and pressed_edge holds only while current equals 1
 * and last does not. PeripheralValue can hold a bool, an integer, a double, a StickPosition or
 * nothing, and the tests fix its truth, numeric conversion, comparison and text rules.
 */
#include <gtest/gtest.h>

#include "tarvic_core/peripheral/zq_peripheral_value_with_history.hpp"

namespace tarvic_core {
namespace {

TEST(ValueWithHistory, FreshHolderHoldsZeroAndShowsNoPress) {
  ValueWithHistory holder;
  EXPECT_EQ(holder.current, 0);
  EXPECT_EQ(holder.last, 0);
  EXPECT_FALSE(holder.pressed_edge());
  EXPECT_FALSE(static_cast<bool>(holder));
}

TEST(ValueWithHistory, PressEdgeLastsExactlyOneUpdate) {
  // true, true, false, true, 1: an edge whenever the value goes to 1 from anything else.
  struct Step {
    PeripheralValue value;
    bool edge;
  };
  // The final step, 1 after true, gives no edge because true compares equal to 1.
  const std::vector<Step> steps{{true, true}, {true, false}, {false, false}, {true, true}, {1, false}};
  ValueWithHistory holder;
  PeripheralValue previous = 0;
  for (const Step& step : steps) {
    holder.update(step.value);
    EXPECT_EQ(holder.current, step.value);
    EXPECT_EQ(holder.last, previous);
    EXPECT_EQ(holder.pressed_edge(), step.edge) << step.value.text();
    previous = step.value;
  }
}

TEST(ValueWithHistory, EmptyValueIsStoredAndIsNeitherPressedNorTrue) {
  ValueWithHistory holder;
  holder.update(PeripheralValue());
  EXPECT_TRUE(holder.current.is_empty());
  // The empty value compares equal to neither 1 nor 0, so it can never look pressed or released.
  EXPECT_FALSE(holder.current == 1);
  EXPECT_FALSE(holder.current == 0);
  EXPECT_FALSE(static_cast<bool>(holder));
  EXPECT_FALSE(holder.to_int().has_value());
  EXPECT_FALSE(holder.to_double().has_value());
}

TEST(ValueWithHistory, CallingTheHolderFollowsAnOverriddenGet) {
  struct Doubling : ValueWithHistory {
    using ValueWithHistory::ValueWithHistory;
    // Overrides get. The call operator must dispatch to this override instead of reading current
    // directly.
    PeripheralValue get() const override { return PeripheralValue(*current.to_int() * 2); }
  };
  // The constructor argument becomes the initial current, so update(5) leaves last at 3 and the
  // call returns 5 × 2 = 10.
  Doubling holder(PeripheralValue(3));
  holder.update(5);
  EXPECT_EQ(holder(), 10);
  EXPECT_EQ(holder.get_last(), 3);
  ValueWithHistory plain;
  plain.update(7);
  EXPECT_EQ(plain(), plain.get());
}

TEST(PeripheralValue, ConversionsFollowOrdinaryNumericRules) {
  struct Case {
    PeripheralValue value;
    bool truth;
    std::optional<long long> integer;
    std::optional<double> real;
  };
  // to_int truncates toward zero: -0.7 gives 0 and 1.9 gives 1. A stick pair is true but has no
  // numeric form, and the empty value is false with no numeric form.
  const std::vector<Case> cases{
      {0, false, 0, 0.0},
      {0.0, false, 0, 0.0},
      {false, false, 0, 0.0},
      {-1, true, -1, -1.0},
      {true, true, 1, 1.0},
      {-0.7, true, 0, -0.7},
      {1.9, true, 1, 1.9},
      {StickPosition{0.0, 0.0}, true, std::nullopt, std::nullopt},
      {PeripheralValue(), false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.text());
    EXPECT_EQ(static_cast<bool>(c.value), c.truth);
    EXPECT_EQ(c.value.to_int(), c.integer);
    EXPECT_EQ(c.value.to_double(), c.real);
  }
}

TEST(PeripheralValue, FlagsCompareAsNumbersAndSticksOnlyAsSticks) {
  EXPECT_TRUE(PeripheralValue(true) == 1);
  EXPECT_TRUE(PeripheralValue(false) == 0);
  // Flags, integers and doubles compare by number, while a stick equals only an identical stick.
  EXPECT_TRUE(PeripheralValue(1.0) == PeripheralValue(true));
  EXPECT_FALSE(PeripheralValue(2) == 1);
  EXPECT_FALSE(PeripheralValue(StickPosition{1.0, 0.0}) == 1);
  EXPECT_TRUE(PeripheralValue(StickPosition{0.5, -0.5}) == PeripheralValue(StickPosition{0.5, -0.5}));
  // Text uses Python-style spellings: "(-1.0, 0.5)", "True" and "None".
  EXPECT_EQ(PeripheralValue(StickPosition{-1.0, 0.5}).text(), "(-1.0, 0.5)");
  EXPECT_EQ(PeripheralValue(true).text(), "True");
  EXPECT_EQ(PeripheralValue().text(), "None");
}

}  // namespace
}  // namespace tarvic_core
