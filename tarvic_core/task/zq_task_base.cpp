/*
 * Implements the default object-style task. initialize clears every member, then calls the
 * possibly overridden register_task to bind the manager and choose key and model. Next, add_task
 * reads key, model and function back through the getters and hands the manager one entry. The
 * default task is TASK_IDLE with no model, and its body does nothing beyond the on_start and
 * on_stop hooks.
 */
#include "tarvic_core/task/zq_task_base.hpp"

namespace tarvic_core {

void TaskBase::initialize(TaskManager& manager, const TaskAddArguments& arguments) {
  task_manager = nullptr;
  task_model.reset();
  task_function = nullptr;
  on_start = nullptr;
  on_stop = nullptr;
  register_task(manager);
  add_task(arguments);
}

FunctionResult TaskBase::register_task(TaskManager& manager) {
  task_manager = &manager;
  task_model.reset();
  task_key = TaskMenuRobotBase::TASK_IDLE;
  return FunctionResult::SUCCESS;
}

FunctionResult TaskBase::add_task(const TaskAddArguments& arguments) {
  on_start = arguments.on_start;
  on_stop = arguments.on_stop;
  // Without a bound manager the hooks are still kept but no entry is added, and the call still
  // reports SUCCESS.
  if (task_manager != nullptr) {
    TaskKey key = get_key();
    TaskModel model = get_model();
    TaskFunction function = get_function(arguments.task_type);
    task_manager->add_task(key, std::move(model), std::move(function));
  }
  return FunctionResult::SUCCESS;
}

TaskKey TaskBase::get_key() const { return task_key; }

std::string TaskBase::get_name() const { return std::string(task_key.name()); }

TaskModel TaskBase::get_model() const { return task_model; }

// The default ignores the function kind and always wraps an empty body.
TaskFunction TaskBase::get_function(TaskFunctionType /*task_type*/) {
  return wrap_body([] { return FunctionResult::SUCCESS; });
}

TaskFunction TaskBase::wrap_body(TaskFunction body) {
  // Weak, so that the task and its own stored function do not keep each other alive.
  std::weak_ptr<TaskBase> weak = weak_from_this();
  // create() holds the task in a shared_ptr before initialize runs, so weak_from_this is live
  // there. Only a task constructed some other way falls back to the raw this pointer.
  TaskBase* unowned = weak.expired() ? this : nullptr;  // a task not made by create()
  task_function = [weak, unowned, body = std::move(body)] {
    std::shared_ptr<TaskBase> owned = weak.lock();
    TaskBase* task = owned ? owned.get() : unowned;
    // A task that had an owner and has since been destroyed leaves a function that runs neither
    // hooks nor body.
    if (task == nullptr) return;
    if (task->on_start) task->on_start();
    if (body) body();
    if (task->on_stop) task->on_stop();
  };
  return task_function;
}

Json TaskBase::get_state() const { return Json::object(); }

FunctionResult TaskBase::set_control(const Json& /*control*/) { return FunctionResult::SUCCESS; }

}  // namespace tarvic_core
