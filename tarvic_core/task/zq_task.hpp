#pragma once
// The task key and the task record kept in a task manager's table.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tarvic_core/algorithm/zq_algorithm_robot_base.hpp"
#include "tarvic_core/task/zq_task_type.hpp"

namespace tarvic_core {

// A member of any task menu, kept as its integer value and its member name. Two keys are
// equal when their values are: the menus reserve disjoint ranges, so a value names at
// most one task, and remote clients select a task by the value alone.
class TaskKey {
 public:
  template <TaskMenu E>
  constexpr TaskKey(E member) : value_(enum_value(member)), name_(enum_name(member)) {}  // NOLINT: implicit

  constexpr int value() const { return value_; }
  constexpr std::string_view name() const { return name_; }

  friend constexpr bool operator==(TaskKey a, TaskKey b) { return a.value_ == b.value_; }
  friend constexpr bool operator==(TaskKey a, int value) { return a.value_ == value; }

 private:
  int value_;
  std::string_view name_;
};

// "36 (0x00000024), name: TASK_SERVO_OFF": the form in which log lines show a key.
std::string task_key_text(TaskKey key);

// Every task data model derives from AlgorithmRobotBaseDataModel; the manager reaches
// only its stage.
using TaskModel = std::shared_ptr<AlgorithmRobotBaseDataModel>;
// A per-cycle body. Whatever a body returns is ignored, so bodies that return a
// FunctionResult fit as they are.
using TaskFunction = std::function<void()>;

class Task {
 public:
  // An empty `function` is kept as "no body" and logged as a warning; such a task can still
  // be commanded and executed.
  Task(TaskKey key, TaskModel model, TaskFunction function, TaskType type = TaskType::NORMAL);

  std::string name;
  int value;
  TaskModel model;
  TaskFunction function;
  TaskType type;

  std::string to_string() const;
};

}  // namespace tarvic_core
