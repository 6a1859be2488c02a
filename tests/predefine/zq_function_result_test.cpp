/*
 * Checks FunctionResult's members, their declaration order and values through enum_entries, and
 * lookup by value and by name for FunctionResult and FlagState.
 */
#include <gtest/gtest.h>

#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {
namespace {

TEST(FunctionResult, MembersInDeclarationOrderWithValues) {
  const std::vector<std::pair<std::string_view, int>> expected = {
      {"SUCCESS", 0}, {"FAIL", -1}, {"RUNNING", 1}, {"PREPARE", 2},
      {"EXECUTE", 3}, {"NOT_EXECUTE", 4}, {"TIMEOUT", 5}};
  const auto& entries = enum_entries<FunctionResult>();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(enum_value(entries[i].value), expected[i].second);
  }
}

TEST(FunctionResult, LookupsKeepNonMembersApart) {
  EXPECT_EQ(enum_from_value<FunctionResult>(-1), FunctionResult::FAIL);
  // 6 is past the last member, so no FunctionResult matches it.
  EXPECT_FALSE(enum_from_value<FunctionResult>(6).has_value());
  EXPECT_FALSE(enum_from_value<FlagState>(2).has_value());
  EXPECT_EQ(enum_from_name<FlagState>("SET"), FlagState::SET);
  // Name lookup is case sensitive.
  EXPECT_FALSE(enum_from_name<FlagState>("set").has_value());
  EXPECT_TRUE(FunctionResult::TIMEOUT == 5);
  // A value that names no member prints as its number.
  EXPECT_EQ(enum_name_or_value(static_cast<FunctionResult>(6)), "6");
}

}  // namespace
}  // namespace tarvic_core
