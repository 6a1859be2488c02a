#pragma once
// The interface of a task written as an object that registers itself with a task manager.
#include <string>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/predefine/zq_task_function_type.hpp"
#include "tarvic_core/task/zq_task.hpp"

namespace tarvic_core {

class TaskManager;

using TaskHook = std::function<void()>;

// What add_task takes (and what TaskBase::create passes to it): the kind of function and
// the hooks run around the body in every call; an empty hook is skipped.
struct TaskAddArguments {
  TaskFunctionType task_type = TaskFunctionType::LEGACY;
  TaskHook on_start;
  TaskHook on_stop;
};

class TaskProtocol {
 public:
  virtual ~TaskProtocol() = default;

  // Binds the manager and creates the task model.
  virtual FunctionResult register_task(TaskManager& task_manager) = 0;
  // Adds the task to the task manager.
  virtual FunctionResult add_task(const TaskAddArguments& arguments) = 0;
  virtual TaskKey get_key() const = 0;
  virtual std::string get_name() const = 0;
  virtual TaskModel get_model() const = 0;
  virtual TaskFunction get_function(TaskFunctionType task_type) = 0;
  virtual Json get_state() const = 0;
  virtual FunctionResult set_control(const Json& control) = 0;
};

}  // namespace tarvic_core
