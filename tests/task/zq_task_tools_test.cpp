/*
 * Checks log_algorithm_stage. It wraps a member function or a callable that takes the object
 * first. The wrapper passes the other arguments through, returns the result, and logs one DEBUG
 * line of the form "Class.name(): OLD -> NEW" when the stage of the object's task_model differs
 * before and after the call. The class named is the object's dynamic type, and a stage with no
 * name prints as its number. An empty task_model before or after the call throws TaskModelMissing.
 */
#include <gtest/gtest.h>

#include "task_test_support.hpp"
#include "tarvic_core/task/zq_task_package.hpp"

namespace tarvic_core {
namespace {

using task_test::count_messages;
using task_test::messages_at;

// This is the smallest object the wrapper can work on. The virtual destructor makes it
// polymorphic, which lets the log name a derived class.
struct Walker {
  virtual ~Walker() = default;
  // Moves the stage to `to` and returns `result`.
  int move(AlgorithmStage to, int result) {
    task_model->stage = to;
    return result;
  }
  void stay() {}
  // A fresh model starts at STAGE_START, as the logged old stage below shows.
  TaskModel task_model = std::make_shared<AlgorithmRobotBaseDataModel>();
};

// Runner adds nothing; it is only there to be the object's dynamic type.
struct Runner : Walker {};

TEST(LogAlgorithmStage, LogsOneLineOnlyWhenTheStageChanges) {
  CapturedLog log;
  auto move = log_algorithm_stage("move", &Walker::move);
  struct Case {
    AlgorithmStage from, to;
    const char* line;
  };
  // The second case keeps the same stage, so nothing is logged. The third uses the value 55, which
  // has no stage name, so the log prints the number.
  const Case cases[] = {
      {AlgorithmStage::STAGE_INIT, AlgorithmStage::STAGE_START, "Walker.move(): STAGE_INIT -> STAGE_START"},
      {AlgorithmStage::STAGE_RUN, AlgorithmStage::STAGE_RUN, nullptr},
      {static_cast<AlgorithmStage>(55), AlgorithmStage::STAGE_FINISH, "Walker.move(): 55 -> STAGE_FINISH"},
  };
  for (const auto& c : cases) {
    Walker walker;
    walker.task_model->stage = c.from;
    log.clear();
    // The wrapper returns 7, the operation's own result, unchanged.
    EXPECT_EQ(move(walker, c.to, 7), 7);
    EXPECT_EQ(walker.task_model->stage, c.to);
    const auto lines = messages_at(log, "DEBUG");
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.line);
    }
  }
}

TEST(LogAlgorithmStage, NamesTheObjectsMostDerivedClass) {
  CapturedLog log;
  Runner runner;
  Walker& walker = runner;
  log_algorithm_stage("move", &Walker::move)(walker, AlgorithmStage::STAGE_RUN, 0);
  EXPECT_EQ(count_messages(log, "Runner.move(): STAGE_START -> STAGE_RUN"), 1);
}

TEST(LogAlgorithmStage, PassesArgumentsAndResultsThrough) {
  CapturedLog log;
  Walker walker;
  // The wrapper forwards one argument by const reference and one by value, and the "y" literal
  // converts to std::string on the way.
  auto lambda = log_algorithm_stage("lambda", [](Walker& self, const std::string& a, std::string b) {
    self.task_model->stage = AlgorithmStage::STAGE_SUCCESS;
    return a + b;
  });
  EXPECT_EQ(lambda(walker, std::string("x"), "y"), "xy");
  log_algorithm_stage("stay", &Walker::stay)(walker);  // an operation with no result
  // Only the lambda moves the stage, from STAGE_START to STAGE_SUCCESS. stay leaves the stage
  // unchanged, so it logs nothing.
  EXPECT_EQ(messages_at(log, "DEBUG").size(), 1u);
}

// A call needs a model on both sides of the operation: an empty one before fails the call
// before the operation runs, one that the operation empties fails it afterwards.
TEST(LogAlgorithmStage, AnEmptyModelFailsTheCall) {
  struct Case {
    const char* name;
    bool model_before;
    bool model_after;
    bool runs;
    bool fails;
  };
  const Case cases[] = {
      {"model throughout", true, true, true, false},
      {"no model before", false, true, false, true},
      {"model emptied by the operation", true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    Walker walker;
    if (!c.model_before) walker.task_model.reset();
    int runs = 0;
    auto op = log_algorithm_stage("op", [&](Walker& self) {
      ++runs;
      if (c.model_after) {
        // The stage is compared across the two models: the old stage comes from the model that was
        // there before the call.
        self.task_model = std::make_shared<AlgorithmRobotBaseDataModel>();
        self.task_model->stage = AlgorithmStage::STAGE_RUN;
      } else {
        self.task_model.reset();
      }
      return 5;
    });
    if (c.fails) {
      EXPECT_THROW(op(walker), TaskModelMissing);
    } else {
      EXPECT_EQ(op(walker), 5);
    }
    EXPECT_EQ(runs, c.runs ? 1 : 0);
    // A failing call logs no stage line, whether or not the operation ran.
    EXPECT_EQ(messages_at(log, "DEBUG").size(), c.fails ? 0u : 1u);
  }
  Walker walker;
  walker.task_model.reset();
  try {
    log_algorithm_stage("op", &Walker::stay)(walker);
    ADD_FAILURE() << "no failure";
  } catch (const TaskModelMissing& e) {
    // The message names the dynamic class and the operation, in the same form as the stage log
    // lines.
    EXPECT_STREQ(e.what(), "Walker.op(): task_model is empty");
  }
}

}  // namespace
}  // namespace tarvic_core
