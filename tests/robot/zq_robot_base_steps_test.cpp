// The five step lists and their runners, driven through a robot class whose steps answer
// from a script and write their names into a log.
#include <map>

#include "robot/robot_test_support.hpp"

namespace tarvic_core::robot_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Every entry of every list answers SUCCESS unless scripted, and is logged by the name of
// the operation that it overrides (the start-up entries through their hooks).
class ScriptedRobot : public RobotBase {
 public:
  // Result per operation name; any name missing from the map answers SUCCESS.
  std::map<std::string, FunctionResult> answers;
  // Every overridden operation, in call order, including repeats.
  std::vector<std::string> called;

// #op turns the operation's identifier into the string that is looked up and logged.
#define SCRIPTED(op)                        \
  FunctionResult op() override { return answer(#op); }
  SCRIPTED(_init)
  SCRIPTED(_check)
  SCRIPTED(_subscribe)
  SCRIPTED(_prepare)
  SCRIPTED(_ready_state)
  SCRIPTED(_output_interface)
  SCRIPTED(control_loop_update_state)
  SCRIPTED(control_loop_update_share)
  SCRIPTED(control_loop_update_command)
  SCRIPTED(control_loop_algorithm)
  SCRIPTED(control_loop_protection)
  SCRIPTED(control_loop_output)
  SCRIPTED(control_loop_record)
  SCRIPTED(control_loop_update_communication)
  SCRIPTED(control_loop_publish_communication)
#undef SCRIPTED

 private:
  // Records the call before looking up the answer, so a failing step still appears in called.
  FunctionResult answer(const std::string& op) {
    called.push_back(op);
    auto it = answers.find(op);
    return it == answers.end() ? FunctionResult::SUCCESS : it->second;
  }
};

// One step list: its runner, the entry names it logs, and the operations it calls.
struct ListCase {
  const char* runner;
  // Pointer to the runner member, called as (robot.*run)().
  FunctionResult (RobotBase::*run)();
  // For the start-up list the logged names drop the leading underscore of the overridden
  // operations; in every other list the two vectors are equal.
  std::vector<std::string> entry_names;  // as logged
  std::vector<std::string> operations;   // as overridden
};

// Built once on first use and returned by reference, so every test indexes the same table (0 is
// the start-up list, 4 the communication list).
const std::vector<ListCase>& lists() {
  static const std::vector<ListCase> cases = {
      {"init",
       &RobotBase::control_loop_intf_init,
       {"init", "check", "subscribe", "prepare", "ready_state", "output_interface"},
       {"_init", "_check", "_subscribe", "_prepare", "_ready_state", "_output_interface"}},
      {"update_state",
       &RobotBase::control_loop_intf_update_state,
       {"control_loop_update_state", "control_loop_update_share", "control_loop_update_command"},
       {"control_loop_update_state", "control_loop_update_share", "control_loop_update_command"}},
      {"algorithm",
       &RobotBase::control_loop_intf_algorithm,
       {"control_loop_algorithm", "control_loop_protection"},
       {"control_loop_algorithm", "control_loop_protection"}},
      {"output_control",
       &RobotBase::control_loop_intf_output_control,
       {"control_loop_output", "control_loop_record"},
       {"control_loop_output", "control_loop_record"}},
      {"communication",
       &RobotBase::control_loop_intf_communication,
       {"control_loop_update_communication", "control_loop_publish_communication"},
       {"control_loop_update_communication", "control_loop_publish_communication"}},
  };
  return cases;
}

// Keeps only lines that start with "ERROR | "; rfind with position 0 acts as a starts-with test.
std::vector<std::string> error_lines(const LogCapture& log) {
  std::vector<std::string> errors;
  for (const auto& line : log.lines()) {
    if (line.rfind("ERROR | ", 0) == 0) errors.push_back(line);
  }
  return errors;
}

using RobotStepsTest = RobotFixture;

// A fresh robot per list keeps one runner's calls out of another's log.
TEST_F(RobotStepsTest, EveryListRunsAllItsStepsInOrderWhenTheySucceed) {
  for (const ListCase& list : lists()) {
    ScriptedRobot robot;
    // Builds all five lists from the robot's current overrides.
    robot.control_loop_intf_set_steps();
    LogCapture log;
    // Calls the runner through the member pointer; the runner label tells which list failed.
    EXPECT_EQ((robot.*list.run)(), FunctionResult::SUCCESS) << list.runner;
    EXPECT_THAT(robot.called, ElementsAreArray(list.operations)) << list.runner;
    EXPECT_THAT(error_lines(log), IsEmpty()) << list.runner;
  }
}

// Each position of each list answers each non-SUCCESS result in turn: the runner calls the
// steps up to it once each, logs the entry's name, and answers FAIL.
TEST_F(RobotStepsTest, ARunnerStopsAtTheFirstStepThatDoesNotSucceed) {
  // Every position in every list is tried with FAIL, RUNNING and TIMEOUT.
  for (const ListCase& list : lists()) {
    for (std::size_t position = 0; position < list.operations.size(); ++position) {
      for (FunctionResult answer : {FunctionResult::FAIL, FunctionResult::RUNNING, FunctionResult::TIMEOUT}) {
        SCOPED_TRACE(::testing::Message() << list.runner << " step " << position << " answers " << enum_name(answer));
        ScriptedRobot robot;
        robot.control_loop_intf_set_steps();
        robot.answers[list.operations[position]] = answer;
        LogCapture log;
        // The runner answers FAIL whatever the step returned, and the error line always reads
        // FunctionResult.FAIL. For example, TIMEOUT at position 1 of the algorithm list gives the
        // calls [control_loop_algorithm, control_loop_protection] and "ERROR |
        // control_loop_protection return FunctionResult.FAIL".
        EXPECT_EQ((robot.*list.run)(), FunctionResult::FAIL);
        // The steps up to and including the failing one, each called once, and none after it.
        EXPECT_THAT(robot.called, ElementsAreArray(list.operations.begin(), list.operations.begin() + position + 1));
        EXPECT_THAT(error_lines(log),
                    ElementsAre("ERROR | " + list.entry_names[position] + " return FunctionResult.FAIL"));
      }
    }
  }
}

// A runner does not resume where it stopped: the second call runs control_loop_algorithm again
// before the failing protection step.
TEST_F(RobotStepsTest, ARunnerStartsAgainAtTheFirstStepAfterAFailure) {
  ScriptedRobot robot;
  robot.control_loop_intf_set_steps();
  robot.answers["control_loop_protection"] = FunctionResult::FAIL;
  robot.control_loop_intf_algorithm();
  robot.control_loop_intf_algorithm();
  EXPECT_THAT(robot.called, ElementsAre("control_loop_algorithm", "control_loop_protection", "control_loop_algorithm",
                                        "control_loop_protection"));
}

// The main programs run the start-up stage without the loop initialisation.
TEST_F(RobotStepsTest, ARunnerCalledBeforeTheListsExistBuildsThemFirst) {
  // The lists start empty, and the runner builds all five before running.
  ScriptedRobot robot;
  ASSERT_TRUE(robot.init_steps.empty());
  EXPECT_EQ(robot.control_loop_intf_init(), FunctionResult::SUCCESS);
  EXPECT_THAT(robot.called, ElementsAreArray(lists()[0].operations));
  // The runner builds every list, not just its own; the communication list has its two entries.
  EXPECT_EQ(robot.communication_steps.size(), 2u);
}

// Building twice leaves each list with exactly its entries, with no duplicates.
TEST_F(RobotStepsTest, BuildingTheListsAgainKeepsEachEntryOnce) {
  RobotBase robot;
  robot.control_loop_intf_set_steps();
  robot.control_loop_intf_set_steps();
  // Collects each entry's logged name so the lists can be compared with the table.
  auto names = [](const RobotStepList& list) {
    std::vector<std::string> out;
    for (const auto& step : list) out.emplace_back(step.name);
    return out;
  };
  EXPECT_THAT(names(robot.init_steps), ElementsAreArray(lists()[0].entry_names));
  EXPECT_THAT(names(robot.update_state_steps), ElementsAreArray(lists()[1].entry_names));
  EXPECT_THAT(names(robot.algorithm_steps), ElementsAreArray(lists()[2].entry_names));
  EXPECT_THAT(names(robot.output_control_steps), ElementsAreArray(lists()[3].entry_names));
  EXPECT_THAT(names(robot.communication_steps), ElementsAreArray(lists()[4].entry_names));
}

// With one list emptied after building, its runner calls nothing, logs no error and answers
// SUCCESS.
TEST_F(RobotStepsTest, AnEmptyListSucceedsSilently) {
  ScriptedRobot robot;
  robot.control_loop_intf_set_steps();
  robot.algorithm_steps.clear();
  LogCapture log;
  EXPECT_EQ(robot.control_loop_intf_algorithm(), FunctionResult::SUCCESS);
  EXPECT_THAT(robot.called, IsEmpty());
  EXPECT_THAT(error_lines(log), IsEmpty());
}

// A step that rebuilds the lists while its own list runs: the runner holds a copy of each
// entry it calls, so nothing it uses goes away.
class RebuildingRobot : public ScriptedRobot {
 public:
  // Rebuilds every list from inside a running algorithm step, then answers as the scripted robot
  // would.
  FunctionResult control_loop_algorithm() override {
    control_loop_intf_set_steps();
    return ScriptedRobot::control_loop_algorithm();
  }
};

// No explicit build first: the runner builds the lists, the first step rebuilds them, and the run
// still goes on to the protection step.
TEST_F(RobotStepsTest, AStepMayRebuildTheLists) {
  RebuildingRobot robot;
  EXPECT_EQ(robot.control_loop_intf_algorithm(), FunctionResult::SUCCESS);
  EXPECT_THAT(robot.called, ElementsAre("control_loop_algorithm", "control_loop_protection"));
}

// Zero and a negative period are accepted and stored exactly as passed.
TEST_F(RobotStepsTest, TheControlPeriodIsStoredUnchecked) {
  RobotBase robot;
  for (double period : {0.004, 0.0, -1.5}) {
    EXPECT_EQ(robot.control_loop_intf_set_control_period(period), FunctionResult::SUCCESS);
    EXPECT_EQ(robot.control_period, period);
  }
}

class ControlledRobot : public RobotBase {
 public:
  // The fixed state lets the test recognise that the pass-through reached this override.
  Json control_loop_get_state() override { return {{"position", 1.5}}; }
  // Records whatever reaches the robot, including an empty optional.
  FunctionResult control_loop_set_control(const std::optional<Json>& values) override {
    received = values;
    // TIMEOUT, so the test can see that the runner passes the robot's own answer through.
    return FunctionResult::TIMEOUT;
  }
  std::optional<Json> received;
};

// The base robot's defaults are an empty object for the state and SUCCESS for control.
TEST_F(RobotStepsTest, TheStateAndControlPassThroughsReachTheRobotClass) {
  RobotBase base;
  EXPECT_EQ(base.control_loop_intf_get_state(), Json::object());
  EXPECT_EQ(base.control_loop_intf_set_control(), FunctionResult::SUCCESS);

  ControlledRobot robot;
  EXPECT_EQ(robot.control_loop_intf_get_state(), Json({{"position", 1.5}}));
  EXPECT_EQ(robot.control_loop_intf_set_control(Json{{"velocity", 2}}), FunctionResult::TIMEOUT);
  EXPECT_EQ(robot.received, std::optional<Json>(Json{{"velocity", 2}}));
  // Calling with no argument passes an empty optional, which overwrites the previously received
  // value.
  robot.control_loop_intf_set_control();
  EXPECT_FALSE(robot.received.has_value());
}

}  // namespace
}  // namespace tarvic_core::robot_test
