// The robot selection: which robot `name` under `robot` builds, and what it logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "tarvic_core/predefine/zq_robot_type.hpp"
#include "tarvic_core/robot/zq_robot_interface.hpp"
#include "tarvic_core/robot/zq_robot_qelta.hpp"

namespace tarvic_core {
namespace {

// One selection case: the parameters given, the type expected, and how the name and mechanism
// appear in the log.
struct SelectionCase {
  std::string name;
  Json parameters;
  // The RobotType value expected in holder.type.
  std::optional<std::int32_t> type;  // empty: no robot
  // The name as the log renders it: JSON null appears as "None" and the number 1 as "1".
  std::string logged_name;
  std::string logged_mechanism;
};
// Lets the test framework print a case by its name instead of its bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }


// A missing robot section or a missing name falls back to BASE and logs UNKNOWN. The matching is
// exact and case-sensitive, so "base", "", null, 1 and "ALL" build no robot.
const SelectionCase kCases[] = {
    {"no_robot_section", Json::object(), RobotType::BASE, "UNKNOWN", "UNKNOWN"},
    {"no_name", Json{{"robot", {{"mechanism", "arm"}}}}, RobotType::BASE, "UNKNOWN", "arm"},
    {"base", Json{{"robot", {{"name", "BASE"}}}}, RobotType::BASE, "BASE", "UNKNOWN"},
    {"qelta", Json{{"robot", {{"name", "QELTA"}, {"mechanism", "wheel"}}}}, RobotType::QELTA, "QELTA", "wheel"},
    {"all", Json{{"robot", {{"name", "ALL"}}}}, std::nullopt, "ALL", "UNKNOWN"},
    {"lower_case", Json{{"robot", {{"name", "base"}}}}, std::nullopt, "base", "UNKNOWN"},
    {"empty_name", Json{{"robot", {{"name", ""}}}}, std::nullopt, "", "UNKNOWN"},
    {"null_name", Json{{"robot", {{"name", nullptr}}}}, std::nullopt, "None", "UNKNOWN"},
    {"number_name", Json{{"robot", {{"name", 1}}}}, std::nullopt, "1", "UNKNOWN"},
};

class RobotSelection : public ::testing::TestWithParam<SelectionCase> {};

// Runs select on a fresh holder and checks the type stored, the robot built, and the log it
// leaves.
TEST_P(RobotSelection, BuildsTheNamedRobotOrNone) {
  const auto& param = GetParam();
  RobotInterface holder;
  CapturedLog log;
  holder.select(param.parameters);

  EXPECT_EQ(holder.type, param.type);
  const auto messages = log.messages();
  // The first two messages are always the name and mechanism lines; the outcome follows.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0], "RobotInterface gl_config.parameters.get('robot').get('name') = " + param.logged_name);
  EXPECT_EQ(messages[1],
            "RobotInterface gl_config.parameters.get('robot').get('mechanism') = " + param.logged_mechanism);
  // Building a robot may bring up other process-wide objects first, which log too.
  auto logged = [&](const std::string& text) {
    // The search starts after the two configuration lines, because objects built along with the
    // robot may log in between.
    return std::find(messages.begin() + 2, messages.end(), text) != messages.end();
  };
  // No robot built: the holder stays empty, and only the three messages appear.
  if (!param.type) {
    EXPECT_EQ(holder.robot, nullptr);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "tarvic-core RobotInterface().instance is None");
    // The third entry is the warning that no robot was built.
    EXPECT_EQ(log.entries()[2].severity, "WARNING");
  } else if (*param.type == RobotType::QELTA) {
    ASSERT_NE(dynamic_cast<RobotQELTA*>(holder.robot.get()), nullptr);
    EXPECT_TRUE(logged("tarvic-core RobotInterface init QELTA"));
    // The brand robot has 23 tasks, one more than the base robot's 22.
    EXPECT_EQ(holder.robot->tasks().size(), 23u);
  } else {
    ASSERT_NE(holder.robot, nullptr);
    EXPECT_EQ(dynamic_cast<RobotQELTA*>(holder.robot.get()), nullptr);
    EXPECT_TRUE(logged("tarvic-core RobotInterface init RobotBase"));
    EXPECT_EQ(holder.robot->tasks().size(), 22u);
  }
  // The warning never appears when a robot was built.
  EXPECT_FALSE(logged("tarvic-core RobotInterface().instance is None") && param.type);
}

INSTANTIATE_TEST_SUITE_P(Names, RobotSelection, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// A second select leaves the first robot and its type in place, and instance() returns the same
// object each time.
TEST(RobotSelectionHolder, KeepsItsRobotAndTheProcessHolderIsOne) {
  RobotInterface holder;
  holder.select(Json{{"robot", {{"name", "QELTA"}}}});
  const auto robot = holder.robot;
  holder.select(Json{{"robot", {{"name", "BASE"}}}});
  EXPECT_EQ(holder.robot, robot);
  EXPECT_EQ(holder.type, RobotType::QELTA);
  EXPECT_EQ(&RobotInterface::instance(), &RobotInterface::instance());
}

}  // namespace
}  // namespace tarvic_core
