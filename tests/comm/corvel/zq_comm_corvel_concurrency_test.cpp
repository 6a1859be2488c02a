// The blackboard under concurrent writers, readers and exchange loops. Run under
// ThreadSanitizer (the tsan preset) to check for data races as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;

// A writer stores fields that belong together in one step; no reader, by any path, sees
// one of them without the other.
TEST(CorvelConcurrency, NoReaderSeesHalfAStore) {
  CorvelInterface blackboard;
  constexpr int kStores = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};

  std::thread writer([&] {
    for (int i = 1; i <= kStores; ++i) {
      blackboard.corvel_hardware.store_request({{"send_can_message", i}, {"send_can_id", i}});
      blackboard.corvel_robot.transact([&](CorvelRobot::View& view) {
        view.set(CorvelRobot::robot_state, i);
        view.set(CorvelRobot::joint_position, Json::array({i, i}));
      });
      blackboard.corvel_task.store_request(
          {{"joint_mix_control_position", i}, {"joint_mix_control_velocity", i}});
    }
    done = true;
  });
  const auto check = [&](const Json& a, const Json& b) {
    if (a != b) ++torn;
  };
  std::vector<std::thread> readers;
  readers.emplace_back([&] {
    while (!done) {
      const Json whole = blackboard.to_dict();
      check(whole["hardware"]["send_can_id"], whole["hardware"]["send_can_message"]);
      // Before the first store the position list is still empty.
      const Json& position = whole["robot"]["joint_position"];
      if (!position.empty()) check(whole["robot"]["robot_state"], position[0]);
      check(whole["task"]["joint_mix_control_position"], whole["task"]["joint_mix_control_velocity"]);
    }
  });
  readers.emplace_back([&] {
    while (!done) {
      const Json up = blackboard.update_to_parent_process();
      check(up["hardware"]["send_can_id"], up["hardware"]["send_can_message"]);
      const Json answer = blackboard.corvel_hardware.answer_request(
          {{"send_can_id", 1}, {"send_can_message", 1}});
      check(answer["send_can_id"], answer["send_can_message"]);
    }
  });
  writer.join();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(blackboard.corvel_robot.get(CorvelRobot::robot_state), kStores);
}

// The whole path with every party in its own thread: clients write commands in the child,
// the two synchronisation loops run at their own pace over a shared store, and the robot's
// consumer takes commands in the parent. Every command is taken exactly once, in order.
TEST(CorvelConcurrency, EveryCommandIsTakenExactlyOnce) {
  CorvelInterface parent;
  CorvelInterface child;
  std::mutex store_mutex;  // the store between the processes: each operation is atomic
  Json request = parent.to_dict();
  Json response = parent.to_dict();
  constexpr int kCommands = 300;
  std::atomic<bool> stop{false};
  std::vector<int> taken;

  std::thread client([&] {
    for (int i = 1; i <= kCommands && !stop; ++i) {
      while (!stop && child.corvel_task.waiting_commands(CorvelTask::flag_work_mode_update) >=
                          CorvelTask::MAX_WAITING_COMMANDS / 2) {
        std::this_thread::sleep_for(50us);
      }
      child.corvel_task.store_request({{"flag_work_mode_update", 1}, {"work_mode", i}});
      if (i % 7 == 0) std::this_thread::sleep_for(100us);
    }
  });
  std::thread child_loop([&] {
    while (!stop) {
      Json response_copy;
      {
        std::lock_guard lock(store_mutex);
        response_copy = response;
      }
      child.update_from_parent_process(response_copy);
      const Json pushed = child.update_to_parent_process();
      {
        std::lock_guard lock(store_mutex);
        for (const auto& [key, entry] : pushed.items()) request[key] = entry;
      }
      std::this_thread::sleep_for(200us);
    }
  });
  std::thread parent_loop([&] {
    while (!stop) {
      const Json pushed = parent.update_to_children_process();
      Json request_copy;
      {
        std::lock_guard lock(store_mutex);
        for (const auto& [key, entry] : pushed.items()) response[key] = entry;
        request_copy = request;
      }
      parent.update_from_children_process(request_copy);
      std::this_thread::sleep_for(100us);
    }
  });
  std::thread consumer([&] {
    CorvelTask& task = parent.corvel_task;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (static_cast<int>(taken.size()) < kCommands &&
           std::chrono::steady_clock::now() < deadline) {
      if (task.get_flag(CorvelTask::flag_work_mode_update) == FlagState::SET) {
        taken.push_back(static_cast<int>(task.get_int(CorvelTask::work_mode).value_or(-1)));
        task.set_flag(CorvelTask::flag_work_mode_update, FlagState::CLEAR);
        task.set_flag(CorvelTask::flag_flag_work_mode_update_reset, FlagState::SET);
      }
      std::this_thread::sleep_for(150us);
    }
    // A little longer, so a command handed over twice would show.
    const auto linger = std::chrono::steady_clock::now() + 20ms;
    while (std::chrono::steady_clock::now() < linger) {
      if (task.get_flag(CorvelTask::flag_work_mode_update) == FlagState::SET) {
        taken.push_back(static_cast<int>(task.get_int(CorvelTask::work_mode).value_or(-1)));
        task.set_flag(CorvelTask::flag_flag_work_mode_update_reset, FlagState::SET);
      }
      std::this_thread::sleep_for(150us);
    }
    stop = true;
  });
  for (auto* thread : {&client, &child_loop, &parent_loop, &consumer}) thread->join();

  std::vector<int> expected(kCommands);
  for (int i = 0; i < kCommands; ++i) expected[i] = i + 1;
  EXPECT_EQ(taken, expected);
}

}  // namespace
}  // namespace tarvic_core
