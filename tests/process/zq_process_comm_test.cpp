// The blackboard exchange of the multi-process program through a real shared store: a parent
// and a child blackboard, each with its own mapping of one store, as the two processes have.
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "support/captured_log.hpp"
#include "support/eventually.hpp"
#include "support/time_scale.hpp"
#include "tarvic_core/process/zq_process_comm.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;
using Dict = ProcessCommDictionary;

std::string unique_store_name() {
  static std::atomic<int> counter{0};
  return "/tarvic_test_process_comm_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

struct CommandPair {
  CorvelTask::Field flag, value, reset;
};
const std::array<CommandPair, 2> kPairs{{
    {CorvelTask::flag_work_mode_update, CorvelTask::work_mode, CorvelTask::flag_flag_work_mode_update_reset},
    {CorvelTask::flag_task_command_update, CorvelTask::robot_task_command,
     CorvelTask::flag_flag_task_command_update_reset},
}};

class StoreExchange : public testing::Test {
 protected:
  void SetUp() override {
    auto created = SharedStore::create(name_, ProcessCommDictionaries::layout());
    ASSERT_TRUE(created);
    auto opened = SharedStore::open(name_);
    ASSERT_TRUE(opened);
    parent_side_ = std::make_unique<ProcessCommDictionaries>(std::move(*created));
    child_side_ = std::make_unique<ProcessCommDictionaries>(std::move(*opened));
    // Seeded as process_comm_init does.
    ASSERT_EQ(parent_side_->write(Dict::REQUEST, parent_.to_dict()), FunctionResult::SUCCESS);
    ASSERT_EQ(parent_side_->write(Dict::RESPONSE, parent_.to_dict()), FunctionResult::SUCCESS);
  }

  void parent_step() {
    EXPECT_EQ(process_comm_parent_to_children_update(parent_, *parent_side_), FunctionResult::SUCCESS);
    EXPECT_EQ(process_comm_children_to_parent_update(parent_, *parent_side_), FunctionResult::SUCCESS);
  }
  void child_step() { EXPECT_EQ(process_comm_child_update(child_, *child_side_), FunctionResult::SUCCESS); }

  // A client of the child's JSON channel: the update flag and the value in one request.
  void client_writes(const CommandPair& pair, int value) {
    Json request = Json::object();
    request[std::string(CorvelTask::field_name(pair.flag))] = 1;
    request[std::string(CorvelTask::field_name(pair.value))] = value;
    ASSERT_EQ(child_.corvel_task.store_request(request), FunctionResult::SUCCESS);
  }

  // The robot's communication step: flag SET -> value -> flag CLEAR, reset SET, in one go.
  std::optional<Json> consume(const CommandPair& pair) {
    return parent_.corvel_task.transact([&](CorvelTask::View& view) -> std::optional<Json> {
      if (view.get_flag(pair.flag) != FlagState::SET) return std::nullopt;
      Json value = view.get(pair.value);
      view.set_flag(pair.flag, FlagState::CLEAR);
      view.set_flag(pair.reset, FlagState::SET);
      return value;
    });
  }

  std::string name_ = unique_store_name();
  CorvelInterface parent_;
  CorvelInterface child_;
  std::unique_ptr<ProcessCommDictionaries> parent_side_;
  std::unique_ptr<ProcessCommDictionaries> child_side_;
};

// The two loops, the robot and a client all run at once at their own unrelated paces; every
// command of both pairs arrives whole and is taken exactly once, in the order written.
TEST_F(StoreExchange, EveryCommandWrittenInTheChildIsTakenOnceInOrder) {
  constexpr int kCommands = 150;
  // The loops also end on their jthread's stop, so a failed check cannot leave them running.
  std::atomic<bool> done{false};
  std::array<std::vector<Json>, 2> taken;
  std::mutex taken_mutex;
  auto jitter = [](std::mt19937& random) { return std::chrono::microseconds(random() % 1500); };

  std::jthread parent_loop([&](std::stop_token stop) {
    std::mt19937 random(1);
    while (!done && !stop.stop_requested()) {
      parent_step();
      std::this_thread::sleep_for(jitter(random));
    }
  });
  std::jthread robot([&](std::stop_token stop) {
    std::mt19937 random(2);
    while (!done && !stop.stop_requested()) {
      for (std::size_t i = 0; i < kPairs.size(); ++i) {
        if (auto value = consume(kPairs[i])) {
          std::lock_guard lock(taken_mutex);
          taken[i].push_back(*value);
        }
      }
      std::this_thread::sleep_for(jitter(random));
    }
  });
  std::jthread child_loop([&](std::stop_token stop) {
    std::mt19937 random(3);
    while (!done && !stop.stop_requested()) {
      child_step();
      std::this_thread::sleep_for(jitter(random) * 2);
    }
  });
  std::mt19937 random(4);
  for (int value = 1; value <= kCommands; ++value) {
    for (const auto& pair : kPairs) {
      // A real client is far slower than the loops; this one only waits while many are queued.
      while (child_.corvel_task.waiting_commands(pair.flag) > 4) std::this_thread::sleep_for(200us);
      client_writes(pair, value);
    }
    std::this_thread::sleep_for(jitter(random) / 4);
  }
  const auto deadline = std::chrono::steady_clock::now() + testing_support::scaled(10s);
  auto all_taken = [&] {
    std::lock_guard lock(taken_mutex);
    return taken[0].size() >= kCommands && taken[1].size() >= kCommands;
  };
  while (!all_taken() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  // The acknowledgement of the last take still travels back to the child's queue.
  testing_support::eventually([&] {
    for (const auto& pair : kPairs) {
      if (child_.corvel_task.waiting_commands(pair.flag) != 0) return false;
    }
    return true;
  });
  std::this_thread::sleep_for(50ms);  // room for a wrong second take
  done = true;
  parent_loop.join();
  robot.join();
  child_loop.join();

  std::vector<Json> expected;
  for (int value = 1; value <= kCommands; ++value) expected.emplace_back(value);
  EXPECT_EQ(taken[0], expected);
  EXPECT_EQ(taken[1], expected);
  for (const auto& pair : kPairs) {
    EXPECT_EQ(child_.corvel_task.waiting_commands(pair.flag), 0u);
    EXPECT_EQ(child_.corvel_task.get_flag(pair.flag), FlagState::CLEAR);
  }
}

// The parent takes a command while the client writes the next one in the child: the
// acknowledgement releases the first only, and the second is taken in its turn.
TEST_F(StoreExchange, AnAcknowledgementReleasesOnlyTheTakenCommand) {
  for (const auto& pair : kPairs) {
    client_writes(pair, 7);
    child_step();
    parent_step();
    EXPECT_EQ(consume(pair), Json(7));
    client_writes(pair, 8);
    for (int i = 0; i < 3; ++i) {
      parent_step();
      EXPECT_EQ(consume(pair), std::nullopt) << "too early, or taken twice";
    }
    child_step();
    parent_step();
    EXPECT_EQ(consume(pair), Json(8));
    for (int i = 0; i < 3; ++i) {
      child_step();
      parent_step();
      EXPECT_EQ(consume(pair), std::nullopt);
    }
    EXPECT_EQ(child_.corvel_task.get_flag(pair.flag), FlagState::CLEAR);
  }
}

TEST_F(StoreExchange, StateTravelsDownAndEntriesAreReplacedWhole) {
  parent_.corvel_app.set(CorvelAPP::software_version, 35062274);
  parent_.corvel_robot.set(CorvelRobot::joint_position, Json::array({0.25, -0.5}));
  child_.corvel_hardware.set(CorvelHardware::red_led_status, 1);  // a read field: the parent's wins
  child_.corvel_robot.set(CorvelRobot::robot_command, 3);
  parent_step();
  child_step();
  parent_step();
  EXPECT_EQ(child_.corvel_app.get(CorvelAPP::software_version), 35062274);
  EXPECT_EQ(child_.corvel_robot.get(CorvelRobot::joint_position), Json::array({0.25, -0.5}));
  EXPECT_EQ(child_.corvel_hardware.get(CorvelHardware::red_led_status), 0);
  EXPECT_EQ(parent_.corvel_robot.get(CorvelRobot::robot_command), 3);
  // After one push of each side, the seed's fields that do not travel that way are gone.
  const Json request = parent_side_->read(Dict::REQUEST);
  const Json response = child_side_->read(Dict::RESPONSE);
  EXPECT_EQ(request["app"], Json::object());
  EXPECT_EQ(request["robot"], Json::object({{"robot_command", 3}}));
  EXPECT_FALSE(response["robot"].contains("robot_command"));
  EXPECT_EQ(response["app"]["software_version"], 35062274);
}

// The child's channels open only once it holds the parent's state, so their first client
// reads the identity values and not the initial zeros.
TEST_F(StoreExchange, TheChildTakesTheParentsStateBeforeItsChannelsStart) {
  parent_.corvel_app.set(CorvelAPP::robot_type, 0x4D340000);
  parent_.corvel_app.set(CorvelAPP::robot_serial_number_1, 0x04020102);
  ASSERT_EQ(parent_side_->write(Dict::RESPONSE, parent_.to_dict()), FunctionResult::SUCCESS);
  Json seen;
  process_comm_begin(child_, *child_side_, [&] {
    seen = {child_.corvel_app.get(CorvelAPP::robot_type), child_.corvel_app.get(CorvelAPP::robot_serial_number_1)};
  });
  EXPECT_EQ(seen, Json::array({0x4D340000, 0x04020102}));
}

// The child's channels write outside the task section too (the debug mode, the heart-beat
// and link flags): each such write reaches the parent once and is not undone by the state
// that the parent sends down before it took the write.
class ForwardedWrites : public StoreExchange {
 protected:
  void SetUp() override {
    StoreExchange::SetUp();
    child_.forward_channel_writes(41);
  }
  std::size_t waiting() const {
    return child_.corvel_app.forwarded_writes_waiting() + child_.corvel_comm.forwarded_writes_waiting() +
           child_.corvel_hardware.forwarded_writes_waiting();
  }
};

TEST_F(ForwardedWrites, AWriteReachesTheParentOnceAndStays) {
  ASSERT_EQ(child_.corvel_app.set(CorvelAPP::debug_mode_flag, 1), FunctionResult::SUCCESS);
  ASSERT_EQ(child_.corvel_comm.set_flag(CorvelComm::flag_heart_beat, FlagState::SET), FunctionResult::SUCCESS);
  parent_step();  // the parent's state, still without the writes, goes down
  child_step();
  EXPECT_EQ(child_.corvel_app.get(CorvelAPP::debug_mode_flag), 1) << "undone by the parent's state";
  parent_step();
  EXPECT_EQ(parent_.corvel_app.get(CorvelAPP::debug_mode_flag), 1);
  EXPECT_EQ(parent_.corvel_comm.get_flag(CorvelComm::flag_heart_beat), FlagState::SET);
  EXPECT_EQ(waiting(), 2u);
  parent_step();
  child_step();
  EXPECT_EQ(waiting(), 0u) << "the parent reported both taken";
  EXPECT_EQ(child_.corvel_app.get(CorvelAPP::debug_mode_flag), 1);
  // Taken once: the parent's own later change is not overwritten by the same write again.
  parent_.corvel_app.set(CorvelAPP::debug_mode_flag, 0);
  for (int i = 0; i < 3; ++i) {
    child_step();
    parent_step();
  }
  EXPECT_EQ(parent_.corvel_app.get(CorvelAPP::debug_mode_flag), 0);
  child_step();
  EXPECT_EQ(child_.corvel_app.get(CorvelAPP::debug_mode_flag), 0);
}

TEST_F(ForwardedWrites, ALaterWriteOfAFieldReplacesAWaitingOne) {
  child_.corvel_app.set(CorvelAPP::debug_mode_flag, 1);
  child_step();
  child_.corvel_app.set(CorvelAPP::debug_mode_flag, 2);
  EXPECT_EQ(waiting(), 1u);
  child_step();
  parent_step();
  parent_step();
  child_step();
  EXPECT_EQ(parent_.corvel_app.get(CorvelAPP::debug_mode_flag), 2);
  EXPECT_EQ(child_.corvel_app.get(CorvelAPP::debug_mode_flag), 2);
  EXPECT_EQ(waiting(), 0u);
}

// While the pushes are not stored, a channel's write is refused, not acknowledged and lost.
TEST_F(ForwardedWrites, WritesAreRefusedWhileTheLinkIsDown) {
  child_.set_forward_link(false);
  EXPECT_EQ(child_.corvel_app.set(CorvelAPP::debug_mode_flag, 1), FunctionResult::FAIL);
  EXPECT_EQ(child_.corvel_comm.set_by_name("flag_heart_beat", 1), FunctionResult::FAIL);
  EXPECT_EQ(child_.corvel_hardware.store_request({{"red_led_status", 1}}), FunctionResult::FAIL);
  EXPECT_EQ(child_.corvel_app.get(CorvelAPP::debug_mode_flag), 0);
  EXPECT_EQ(child_.corvel_hardware.get(CorvelHardware::red_led_status), 0);
  EXPECT_EQ(waiting(), 0u);
  // Task commands too: the task section numbers them itself, but a command that cannot
  // reach the robot is not taken in.
  EXPECT_EQ(child_.corvel_task.store_request({{"work_mode", 6}, {"flag_work_mode_update", 1}}), FunctionResult::FAIL);
  EXPECT_EQ(child_.corvel_task.waiting_commands(CorvelTask::flag_work_mode_update), 0u);
  child_.set_forward_link(true);
  client_writes(kPairs[0], 7);
  EXPECT_EQ(child_.corvel_hardware.store_request({{"red_led_status", 1}}), FunctionResult::SUCCESS);
  child_step();
  parent_step();
  EXPECT_EQ(parent_.corvel_hardware.get(CorvelHardware::red_led_status), 1);
  EXPECT_EQ(consume(kPairs[0]), Json(7));
}

// A child started anew numbers its writes from 1 again; the parent takes them all the same.
TEST_F(ForwardedWrites, ANewChildsWritesAreTakenThoughTheirNumbersStartAgain) {
  for (int i = 1; i <= 3; ++i) child_.corvel_app.set(CorvelAPP::debug_mode_flag, i);
  child_step();
  parent_step();
  ASSERT_EQ(parent_.corvel_app.get(CorvelAPP::debug_mode_flag), 3);
  CorvelInterface next_child;
  next_child.forward_channel_writes(42);
  next_child.corvel_app.set(CorvelAPP::debug_mode_flag, 9);
  EXPECT_EQ(process_comm_child_update(next_child, *child_side_), FunctionResult::SUCCESS);
  parent_step();
  EXPECT_EQ(parent_.corvel_app.get(CorvelAPP::debug_mode_flag), 9);
}

// Before the child exists (and for good without one) the parent works on local dictionaries.
TEST(ProcessCommLocal, PullChangesNothingAndPushKeepsTheLatestState) {
  CorvelInterface parent;
  ProcessCommDictionaries local;
  parent.corvel_robot.set(CorvelRobot::robot_command, 5);
  const Json before = parent.to_dict();
  EXPECT_EQ(process_comm_children_to_parent_update(parent, local), FunctionResult::SUCCESS);
  EXPECT_EQ(parent.to_dict(), before);
  parent.corvel_app.set(CorvelAPP::release_version, 2);
  EXPECT_EQ(process_comm_parent_to_children_update(parent, local), FunctionResult::SUCCESS);
  const Json response = local.read(Dict::RESPONSE);
  EXPECT_EQ(response.size(), 5u);
  EXPECT_EQ(response["app"]["release_version"], 2);
  EXPECT_FALSE(local.shared());
}

// A store too small for a section refuses the whole push, says so once, and keeps what was
// there: the reader never sees a part of a push.
TEST(ProcessCommStore, ARefusedPushStoresNothingAndIsLoggedOncePerStreak) {
  const std::string name = unique_store_name();
  auto store = SharedStore::create(name, {.slot_count = 10, .key_capacity = 32, .value_capacity = 2048});
  ASSERT_TRUE(store);
  ProcessCommDictionaries dictionaries(std::move(*store));
  CorvelInterface parent;
  CapturedLog log;
  EXPECT_EQ(process_comm_parent_to_children_update(parent, dictionaries), FunctionResult::FAIL);
  EXPECT_EQ(process_comm_parent_to_children_update(parent, dictionaries), FunctionResult::FAIL);
  EXPECT_EQ(dictionaries.read(Dict::RESPONSE), Json::object());
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].severity, "ERROR");
  EXPECT_EQ(log.entries()[0].message, "process_comm response dictionary not stored: VALUE_TOO_LARGE");
}

}  // namespace
}  // namespace tarvic_core
