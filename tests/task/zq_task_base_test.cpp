/*
 * Tests how TaskBase::create builds a task object and registers its entry in a TaskManager,
 * replacing any entry already under the same key in its place. The entry's callable wraps the body
 * in the task's on_start and on_stop hooks and reads them on every call. A derived task can choose
 * its key and model in register_task and its body in get_function, and create calls them in that
 * order. The fixture drives the manager the way a period does: command, then update, then execute.
 * A CapturedLog gathers the messages the tests count.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "task_test_support.hpp"
#include "tarvic_core/task/zq_task_package.hpp"

namespace tarvic_core {
namespace {

using M = TaskMenuRobotBase;
using task_test::count_messages;
using task_test::messages_at;
using task_test::make_model;

// Members are built in declaration order, so the log exists before the manager is constructed.
class TaskBaseTest : public ::testing::Test {
 protected:
  // Runs the entry under `key` once, as the manager's execute step would.
  void run(TaskKey key) {
    // set_task_command only records the key, update switches task_execute to it, and execute runs
    // that entry's callable once.
    manager.set_task_command(key);
    manager.update();
    manager.execute();
  }

  CapturedLog log;
  TaskManager manager;
  std::vector<std::string> calls;
};

TEST_F(TaskBaseTest, CreationWithoutAManagerFailsAndRegistersNothing) {
  auto made = TaskBase::create(nullptr);
  EXPECT_EQ(made.result, FunctionResult::FAIL);
  EXPECT_EQ(made.task, nullptr);
  // A null manager is reported exactly once in the log.
  EXPECT_EQ(count_messages(log, "task_manager is None"), 1);
}

// The prior IDLE entry has its own body and a model. Create puts a NORMAL entry with no model at
// the same index 1 and leaves TASK_SERVO_ON at index 0.
TEST_F(TaskBaseTest, DefaultTaskReplacesTheIdleEntryWithANormalEntryWithoutModel) {
  manager.add_task(M::TASK_SERVO_ON, nullptr, [] {});
  manager.add_task(M::TASK_IDLE, make_model(), [&] { calls.push_back("built-in idle"); }, TaskType::IDLE);
  auto made = TaskBase::create(&manager);
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  TaskBase& task = *made.task;
  EXPECT_EQ(task.task_manager, &manager);
  EXPECT_EQ(task.get_name(), "TASK_IDLE");
  EXPECT_EQ(task.get_key(), TaskKey(M::TASK_IDLE));
  EXPECT_EQ(task.get_model(), nullptr);
  EXPECT_TRUE(task.task_function);

  ASSERT_EQ(manager.tasks().size(), 2u);
  EXPECT_EQ(manager.tasks()[1].first, TaskKey(M::TASK_IDLE)) << "keeps the replaced entry's place";
  const Task& entry = manager.tasks()[1].second;
  EXPECT_EQ(entry.type, TaskType::NORMAL);
  EXPECT_EQ(entry.model, nullptr);
  // Running it skips the old body, and its NORMAL type makes execute set flag_task_in_process.
  run(M::TASK_IDLE);
  EXPECT_TRUE(calls.empty()) << "the built-in body is gone";
  EXPECT_EQ(manager.flag_task_in_process, FlagState::SET);
}

// run plus one more execute makes two calls, each giving start then stop. Swapping the members
// afterwards changes the very next call.
TEST_F(TaskBaseTest, HooksRunAroundTheBodyOnEveryCallAndAreReadAtCallTime) {
  auto made = TaskBase::create(&manager, {.on_start = [&] { calls.push_back("start"); },
                                          .on_stop = [&] { calls.push_back("stop"); }});
  run(M::TASK_IDLE);
  manager.execute();
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop", "start", "stop"}));

  calls.clear();
  made.task->on_start = [&] { calls.push_back("new start"); };
  made.task->on_stop = nullptr;  // an empty hook is skipped
  manager.execute();
  EXPECT_EQ(calls, std::vector<std::string>{"new start"});
}

// An exception from on_start leaves execute at once, so neither the body nor on_stop runs.
TEST_F(TaskBaseTest, FailingStartHookStopsTheCallBeforeTheStopHook) {
  auto made = TaskBase::create(&manager, {.on_start = [] { throw std::runtime_error("start failed"); },
                                          .on_stop = [&] { calls.push_back("stop"); }});
  manager.set_task_command(M::TASK_IDLE);
  manager.update();
  EXPECT_THROW(manager.execute(), std::runtime_error);
  EXPECT_TRUE(calls.empty());
}

// A task that chooses its own key and model in register_task and its own body: the entry
// must be built from them, although creation starts in the base.
class ServoOnTask : public TaskBase {
 public:
  // Holds the fixture's vector by pointer and does not own it.
  explicit ServoOnTask(std::vector<std::string>* calls) : calls_(calls) {}

  // Sets the fields that create reads when it builds the entry. The expected call order shows this
  // runs before get_function.
  FunctionResult register_task(TaskManager& manager) override {
    calls_->push_back("register");
    task_manager = &manager;
    task_model = make_model();
    task_key = M::TASK_SERVO_ON;
    return FunctionResult::SUCCESS;
  }
  TaskFunction get_function(TaskFunctionType type) override {
    calls_->push_back(fmt::format("get_function {}", enum_name(type)));
    // wrap_body puts the hooks around the lambda, which is why the run below records start before
    // body.
    return wrap_body([this] { calls_->push_back("body"); });
  }

 private:
  std::vector<std::string>* calls_;
};

TEST_F(TaskBaseTest, DerivedTaskRegistersUnderItsOwnKeyAndModelBeforeItsEntryIsBuilt) {
  // The arguments after the options go to ServoOnTask's constructor, and task_type ZENOH arrives
  // at get_function.
  auto made = TaskBase::create<ServoOnTask>(&manager,
                                            {.task_type = TaskFunctionType::ZENOH,
                                             .on_start = [&] { calls.push_back("start"); }},
                                            &calls);
  ASSERT_EQ(made.result, FunctionResult::SUCCESS);
  EXPECT_EQ(calls, (std::vector<std::string>{"register", "get_function ZENOH"}));
  ASSERT_EQ(manager.tasks().size(), 1u);
  EXPECT_EQ(manager.tasks()[0].first, TaskKey(M::TASK_SERVO_ON));
  EXPECT_EQ(manager.tasks()[0].second.model, made.task->task_model);
  EXPECT_EQ(made.task->get_name(), "TASK_SERVO_ON");

  calls.clear();
  run(M::TASK_SERVO_ON);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "body"}));
  // This stage was written by update on entering from no task.
  EXPECT_EQ(made.task->task_model->stage, AlgorithmStage::STAGE_INIT);
}

// Each get_function returns a fresh callable with the same target type as the stored one, and each
// calls on_start. A later add_task with new options replaces both the entry and the hooks: the
// table keeps one entry and on_start no longer runs.
TEST_F(TaskBaseTest, EachGetFunctionBuildsAnEquivalentNewWrapperAndAddTaskReplacesTheEntry) {
  auto made = TaskBase::create(&manager);
  TaskBase& task = *made.task;
  task.on_start = [&] { calls.push_back("start"); };
  for (TaskFunctionType type : {TaskFunctionType::LEGACY, TaskFunctionType::ZENOH}) {
    TaskFunction function = task.get_function(type);
    calls.clear();
    function();
    EXPECT_EQ(calls, std::vector<std::string>{"start"}) << enum_name(type);
    EXPECT_EQ(task.task_function.target_type(), function.target_type());
  }

  task.add_task({.on_stop = [&] { calls.push_back("second stop"); }});
  ASSERT_EQ(manager.tasks().size(), 1u);
  calls.clear();
  run(M::TASK_IDLE);
  EXPECT_EQ(calls, std::vector<std::string>{"second stop"}) << "the hooks were replaced with the entry";
}

// get_state returns a new empty object each time, so editing the copy changes nothing. set_control
// returns SUCCESS for both an empty and a filled object.
TEST_F(TaskBaseTest, StateIsAFreshEmptyMapAndControlIsAccepted) {
  auto made = TaskBase::create(&manager);
  Json state = made.task->get_state();
  EXPECT_TRUE(state.is_object() && state.empty());
  state["filled"] = 1;
  EXPECT_TRUE(made.task->get_state().empty());
  EXPECT_EQ(made.task->set_control(Json::object()), FunctionResult::SUCCESS);
  EXPECT_EQ(made.task->set_control(Json{{"speed", 1.5}}), FunctionResult::SUCCESS);
}

// The entry outlives the task object. Once the task is destroyed at the end of the block, execute
// on the same entry adds no call.
TEST_F(TaskBaseTest, EntryOfADestroyedTaskRunsNothing) {
  {
    auto made = TaskBase::create(&manager, {.on_start = [&] { calls.push_back("start"); }});
    run(M::TASK_IDLE);
  }
  manager.execute();
  EXPECT_EQ(calls, std::vector<std::string>{"start"});
}

}  // namespace
}  // namespace tarvic_core
