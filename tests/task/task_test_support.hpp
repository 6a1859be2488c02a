#pragma once
// Shared by the task tests: log look-ups, a stage-carrying model and scripted selection
// devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_qelta.hpp"
#include "tarvic_core/task/zq_task_manager.hpp"

namespace tarvic_core {

inline void PrintTo(TaskKey key, std::ostream* out) { *out << task_key_text(key); }

}  // namespace tarvic_core

namespace tarvic_core::task_test {

// Captured messages holding `text`.
inline int count_messages(const CapturedLog& log, std::string_view text) {
  return static_cast<int>(std::ranges::count_if(log.entries(), [&](const auto& entry) {
    return entry.message.find(text) != std::string::npos;
  }));
}

// Captured messages of one severity ("DEBUG", "WARNING" ...), in order.
inline std::vector<std::string> messages_at(const CapturedLog& log, std::string_view severity) {
  std::vector<std::string> out;
  for (const auto& entry : log.entries()) {
    if (entry.severity == severity) out.push_back(entry.message);
  }
  return out;
}

inline std::shared_ptr<AlgorithmRobotBaseDataModel> make_model() {
  return std::make_shared<AlgorithmRobotBaseDataModel>();
}

// A gamepad or keyboard whose snapshots are scripted: each upload takes the next snapshot
// (the fields held down); once the script runs out, everything is released.
class ScriptedDevice : public TaskSelectionDevice {
 public:
  using Snapshot = std::vector<std::string>;

  void push(Snapshot held) { script_.push_back(std::move(held)); }

  void upload() override {
    ++uploads;
    last_ = current_;
    current_.clear();
    if (!script_.empty()) {
      for (auto& field : script_.front()) current_.insert(field);
      script_.pop_front();
    }
  }

  TaskSelectionValue value(std::string_view field) const override {
    return {current_.contains(field), last_.contains(field)};
  }

  int uploads = 0;

 private:
  std::deque<Snapshot> script_;
  std::set<std::string, std::less<>> current_;
  std::set<std::string, std::less<>> last_;
};

// A manager whose devices are scripted; nullptr stands for "not configured".
class ScriptedTaskManager : public TaskManager {
 public:
  using TaskManager::TaskManager;

  ScriptedDevice* joystick = nullptr;
  ScriptedDevice* keyboard = nullptr;

 protected:
  TaskSelectionDevice* selection_joystick() override { return joystick; }
  TaskSelectionDevice* selection_keyboard() override { return keyboard; }
};

}  // namespace tarvic_core::task_test
