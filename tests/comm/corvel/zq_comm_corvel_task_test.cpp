// Task commands between a child (where clients write them) and a parent (where the robot
// takes them), with the two loops' steps scripted one by one. Every dictionary crosses as
// JSON text, as it would through a store shared between processes.
#include <gtest/gtest.h>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {
namespace {

Json across(const Json& value) { return Json::parse(value.dump()); }

// The two command pairs, so each scenario runs for both.
struct PairNames {
  CorvelTask::Field flag, value, reset;
};
const PairNames kWorkMode{CorvelTask::flag_work_mode_update, CorvelTask::work_mode,
                          CorvelTask::flag_flag_work_mode_update_reset};
const PairNames kTaskCommand{CorvelTask::flag_task_command_update, CorvelTask::robot_task_command,
                             CorvelTask::flag_flag_task_command_update_reset};

class TaskExchange : public testing::TestWithParam<PairNames> {
 protected:
  void SetUp() override {
    request_ = parent_.to_dict();
    response_ = parent_.to_dict();
  }

  const PairNames& names() const { return GetParam(); }
  CorvelTask& child_task() { return child_.corvel_task; }
  CorvelTask& parent_task() { return parent_.corvel_task; }

  // A client's request in the child, the update flag first as the write list has it.
  void client_writes(int command) {
    Json request = Json::object();
    request[std::string(CorvelTask::field_name(names().flag))] = 1;
    request[std::string(CorvelTask::field_name(names().value))] = command;
    ASSERT_EQ(child_task().store_request(request), FunctionResult::SUCCESS);
  }

  void parent_push() { replace(response_, parent_.update_to_children_process()); }
  void parent_pull() { parent_.update_from_children_process(across(request_)); }
  void child_push() { replace(request_, child_.update_to_parent_process()); }
  void child_pull() { child_.update_from_parent_process(across(response_)); }
  void parent_step() {
    parent_push();
    parent_pull();
  }
  void child_step() {
    child_pull();
    child_push();
  }

  // The robot's communication step: flag SET -> act on the value -> flag CLEAR -> reset SET.
  void consume() {
    if (parent_task().get_flag(names().flag) != FlagState::SET) return;
    taken_.push_back(parent_task().get(names().value));
    parent_task().set_flag(names().flag, FlagState::CLEAR);
    parent_task().set_flag(names().reset, FlagState::SET);
  }

  // Lets both loops run until everything is settled, consuming at every parent step.
  void settle() {
    for (int i = 0; i < 6; ++i) {
      parent_step();
      consume();
      child_step();
    }
  }

  static void replace(Json& shared, const Json& pushed) {
    for (const auto& [key, entry] : pushed.items()) shared[key] = across(entry);
  }

  CorvelInterface parent_;
  CorvelInterface child_;
  Json request_;
  Json response_;
  std::vector<Json> taken_;
};

TEST_P(TaskExchange, ACommandTravelsUpAndIsAcknowledged) {
  client_writes(13);
  EXPECT_EQ(child_task().get_flag(names().flag), FlagState::SET);
  child_step();
  parent_step();
  EXPECT_EQ(parent_task().get_flag(names().flag), FlagState::SET);
  EXPECT_EQ(parent_task().get(names().value), 13);
  consume();
  EXPECT_EQ(parent_task().get_flag(names().flag), FlagState::CLEAR);
  settle();
  EXPECT_EQ(taken_, std::vector<Json>{13});
  EXPECT_EQ(child_task().get_flag(names().flag), FlagState::CLEAR);
  EXPECT_EQ(child_task().waiting_commands(names().flag), 0u);
  EXPECT_EQ(parent_task().get_flag(names().reset), FlagState::CLEAR);
}

// The parent pushes twice (and pulls the child's old request again) before the child
// pulls once: the acknowledgement of the first push is overwritten, yet the command is
// neither taken again nor left waiting.
TEST_P(TaskExchange, AMissedAcknowledgementTakesNothingTwice) {
  client_writes(5);
  child_step();
  parent_step();
  consume();
  for (int i = 0; i < 4; ++i) {
    parent_step();
    consume();
  }
  child_step();
  settle();
  EXPECT_EQ(taken_, std::vector<Json>{5});
  EXPECT_EQ(child_task().get_flag(names().flag), FlagState::CLEAR);
}

// A command written in the child after the parent took the previous one, before the
// acknowledgement arrives, stays waiting and is taken after it.
TEST_P(TaskExchange, ACommandWrittenDuringTheAcknowledgementIsKept) {
  client_writes(5);
  child_step();
  parent_step();
  consume();
  parent_push();  // carries the acknowledgement of 5
  client_writes(6);
  child_step();  // pulls the acknowledgement, pushes 6
  EXPECT_EQ(child_task().get_flag(names().flag), FlagState::SET);
  settle();
  EXPECT_EQ(taken_, (std::vector<Json>{5, 6}));
}

// Two commands written between two child pushes are both taken, in order, one per
// consumer step.
TEST_P(TaskExchange, CommandsWrittenBackToBackAreTakenInOrder) {
  client_writes(1);
  client_writes(13);
  EXPECT_EQ(child_task().waiting_commands(names().flag), 2u);
  child_step();
  parent_step();
  EXPECT_EQ(parent_task().get(names().value), 1);  // the oldest shows first
  consume();
  EXPECT_EQ(parent_task().get_flag(names().flag), FlagState::SET);
  consume();
  EXPECT_EQ(parent_task().get_flag(names().flag), FlagState::CLEAR);
  settle();
  EXPECT_EQ(taken_, (std::vector<Json>{1, 13}));
}

// The same command value written twice is two commands.
TEST_P(TaskExchange, RepeatingAValueIsANewCommand) {
  client_writes(7);
  child_step();
  parent_step();
  consume();
  settle();
  client_writes(7);
  settle();
  EXPECT_EQ(taken_, (std::vector<Json>{7, 7}));
}

// Until the child's first push the parent pulls its own seed: no command comes of it,
// even when the seed's update flag was SET.
TEST_P(TaskExchange, TheSeedIsNoCommand) {
  request_["task"][std::string(CorvelTask::field_name(names().flag))] = 1;
  for (int i = 0; i < 3; ++i) {
    parent_step();
    consume();
  }
  EXPECT_TRUE(taken_.empty());
}

// The child is lost after the parent took in its commands; a new child (a fresh blackboard,
// a fresh store seeded from the parent) numbers its commands from above a clock reading, so
// the parent does not drop them as numbers it has seen.
TEST_P(TaskExchange, AReplacementChildsCommandsAreNewToTheParent) {
  client_writes(5);
  client_writes(6);
  settle();
  ASSERT_EQ(taken_, (std::vector<Json>{5, 6}));

  CorvelInterface replacement;
  replacement.corvel_task.number_commands_above(1'000'000'000'000ULL);
  request_ = parent_.to_dict();
  response_ = parent_.to_dict();
  Json request = Json::object();
  request[std::string(CorvelTask::field_name(names().flag))] = 1;
  request[std::string(CorvelTask::field_name(names().value))] = 7;
  ASSERT_EQ(replacement.corvel_task.store_request(request), FunctionResult::SUCCESS);
  for (int i = 0; i < 6; ++i) {
    parent_step();
    consume();
    replacement.update_from_parent_process(across(response_));
    replace(request_, replacement.update_to_parent_process());
  }
  EXPECT_EQ(taken_, (std::vector<Json>{5, 6, 7}));
  EXPECT_EQ(replacement.corvel_task.waiting_commands(names().flag), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pairs, TaskExchange, testing::Values(kWorkMode, kTaskCommand),
                         [](const testing::TestParamInfo<PairNames>& info) {
                           return std::string(CorvelTask::field_name(info.param.value));
                         });

TEST(CorvelTask, ExchangeFormsCarryNoClientFieldTheWrongWay) {
  CorvelTask task;
  const Json up = task.update_to_parent_process();
  for (const auto& name : {"flag_task_in_process", "robot_task_state",
                           "flag_flag_work_mode_update_reset"}) {
    EXPECT_FALSE(up.contains(name)) << name;
  }
  task.set_flag(CorvelTask::flag_flag_work_mode_update_reset, FlagState::SET);
  const Json down = task.update_to_children_process();
  std::vector<std::string> keys;
  for (const auto& [key, value] : down.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"flag_task_in_process", "robot_task_state",
                                            "robot_task_command_taken", "work_mode_taken"}));
  // The push clears the reset flags.
  EXPECT_EQ(task.get(CorvelTask::flag_flag_work_mode_update_reset), 0);
}

// With the robot and the channels in one process the same section is both sides.
TEST(CorvelTask, OneProcessWriterAndConsumer) {
  CorvelTask task;
  task.store_request({{"flag_work_mode_update", 1}, {"work_mode", 1}});
  task.store_request({{"work_mode", 13}, {"flag_work_mode_update", true}});
  // A value without its flag changes no waiting command.
  task.store_request({{"work_mode", 99}});
  std::vector<Json> taken;
  for (int step = 0; step < 4; ++step) {
    if (task.get_flag(CorvelTask::flag_work_mode_update) != FlagState::SET) continue;
    taken.push_back(task.get(CorvelTask::work_mode));
    task.transact([](CorvelTask::View& view) {
      view.set_flag(CorvelTask::flag_work_mode_update, FlagState::CLEAR);
      view.set_flag(CorvelTask::flag_flag_work_mode_update_reset, FlagState::SET);
    });
  }
  EXPECT_EQ(taken, (std::vector<Json>{1, 13}));
  // With nothing waiting a value-only write stands, and the flag alone then commands it.
  task.store_request({{"work_mode", 22}});
  EXPECT_EQ(task.get(CorvelTask::flag_work_mode_update), 0);
  task.set_flag(CorvelTask::flag_work_mode_update, FlagState::SET);
  EXPECT_EQ(task.get(CorvelTask::work_mode), 22);
  EXPECT_EQ(task.waiting_commands(CorvelTask::flag_work_mode_update), 1u);
}

// A copy of a whole state (the child's seed) is no writer: it raises nothing.
TEST(CorvelTask, FromDictCopiesStateWithoutRaisingCommands) {
  CorvelTask task;
  EXPECT_EQ(task.from_dict({{"work_mode", 4}, {"flag_work_mode_update", 1}, {"robot_task_state", 2}}),
            FunctionResult::SUCCESS);
  EXPECT_EQ(task.waiting_commands(CorvelTask::flag_work_mode_update), 0u);
  EXPECT_EQ(task.get(CorvelTask::flag_work_mode_update), 0);
  EXPECT_EQ(task.get(CorvelTask::work_mode), 4);
  EXPECT_EQ(task.get(CorvelTask::robot_task_state), 2);
}

// Malformed command rows from the other side are skipped without harm.
TEST(CorvelTask, MalformedExchangeEntriesAreIgnored) {
  CorvelTask parent;
  const Json up = {{"work_mode_commands", Json::array({Json::array({-1, 5}), Json::array({"x", 5}),
                                                       Json::array({1}), 7, Json::array({2, 8})})},
                   {"robot_task_command_commands", "junk"},
                   {"joint_position_control_position", Json::array({0.1})}};
  EXPECT_EQ(parent.update_from_children_process(up), FunctionResult::SUCCESS);
  EXPECT_EQ(parent.waiting_commands(CorvelTask::flag_work_mode_update), 1u);
  EXPECT_EQ(parent.get(CorvelTask::work_mode), 8);
  EXPECT_EQ(parent.waiting_commands(CorvelTask::flag_task_command_update), 0u);
  EXPECT_EQ(parent.get(CorvelTask::joint_position_control_position), Json::array({0.1}));

  CorvelTask child;
  child.store_request({{"flag_work_mode_update", 1}, {"work_mode", 3}});
  for (const Json& taken : {Json(-1), Json("1"), Json(nullptr)}) {
    EXPECT_EQ(child.update_from_parent_process({{"work_mode_taken", taken}}),
              FunctionResult::SUCCESS);
  }
  EXPECT_EQ(child.waiting_commands(CorvelTask::flag_work_mode_update), 1u);
}

void capture(std::string_view line, void* context) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(line);
}

// A section whose consumer never runs keeps a bounded number of commands. A command of the
// child that the parent drops counts as taken, so the child lets it go as well.
TEST(CorvelTask, WaitingCommandsAreBounded) {
  CorvelInterface parent;
  CorvelInterface child;
  std::vector<std::string> lines;
  Logger::instance().set_console_writer(&capture, &lines);
  const std::size_t limit = CorvelTask::MAX_WAITING_COMMANDS;
  const auto write = [](CorvelInterface& side, std::size_t command) {
    side.corvel_task.store_request({{"flag_work_mode_update", 1}, {"work_mode", command}});
  };
  for (std::size_t i = 0; i < limit - 4; ++i) write(child, i);
  parent.update_from_children_process(child.update_to_parent_process());
  for (std::size_t i = 0; i < 4; ++i) write(parent, 200 + i);  // the parent is full now
  write(child, 100);
  write(child, 101);
  parent.update_from_children_process(child.update_to_parent_process());
  child.update_from_parent_process(parent.update_to_children_process());
  Logger::instance().set_console_writer(nullptr, nullptr);

  EXPECT_EQ(parent.corvel_task.waiting_commands(CorvelTask::flag_work_mode_update), limit);
  EXPECT_EQ(parent.corvel_task.get(CorvelTask::work_mode), 2);  // 0 and 1 were dropped
  EXPECT_EQ(child.corvel_task.waiting_commands(CorvelTask::flag_work_mode_update), limit - 4);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("CorvelTask work_mode commands overflow, oldest 0 dropped"),
            std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace tarvic_core
