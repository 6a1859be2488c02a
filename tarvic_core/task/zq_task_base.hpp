#pragma once
// The default object-style task. A task is made in two phases, since a base constructor
// cannot reach a derived task's overrides: TaskBase::create<T>() first constructs T, then
// calls T's register_task and add_task, so a derived register_task chooses the key and
// model before the entry is built from them.
#include <concepts>
#include <memory>
#include <utility>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/task/zq_task_manager.hpp"
#include "tarvic_core/task/zq_task_protocol.hpp"
#include "tarvic_core/task/menu/zq_task_menu_robot_base.hpp"

namespace tarvic_core {

template <class T>
struct TaskCreateResult {
  FunctionResult result = FunctionResult::FAIL;
  std::shared_ptr<T> task;
};

class TaskBase : public TaskProtocol, public std::enable_shared_from_this<TaskBase> {
 public:
  // Makes a T (from `constructor_arguments`) and registers it with `task_manager`. FAIL and
  // no task without a manager. The manager's entry holds the task weakly: keep the
  // returned pointer for as long as the entry may run (once it is gone, the entry does
  // nothing). A derived task whose constructor is not public befriends TaskBase.
  template <std::derived_from<TaskBase> T = TaskBase, class... A>
  static TaskCreateResult<T> create(TaskManager* task_manager, const TaskAddArguments& arguments = {},
                                    A&&... constructor_arguments) {
    if (task_manager == nullptr) {
      Logger::instance().print_error("task_manager is None");
      return {};
    }
    std::shared_ptr<T> task(new T(std::forward<A>(constructor_arguments)...));
    task->initialize(*task_manager, arguments);
    return {FunctionResult::SUCCESS, std::move(task)};
  }

  FunctionResult register_task(TaskManager& task_manager) override;
  FunctionResult add_task(const TaskAddArguments& arguments) override;
  TaskKey get_key() const override;
  std::string get_name() const override;
  TaskModel get_model() const override;
  TaskFunction get_function(TaskFunctionType task_type) override;
  Json get_state() const override;
  FunctionResult set_control(const Json& control) override;

  TaskManager* task_manager = nullptr;
  TaskModel task_model;
  TaskFunction task_function;
  TaskKey task_key = TaskMenuRobotBase::TASK_IDLE;
  // Read on every call of the task function, so replacing one takes effect at once.
  TaskHook on_start;
  TaskHook on_stop;

 protected:
  TaskBase() = default;

  // The task function around `body`: on_start, the body, on_stop.
  TaskFunction wrap_body(TaskFunction body);

 private:
  void initialize(TaskManager& manager, const TaskAddArguments& arguments);
};

}  // namespace tarvic_core
