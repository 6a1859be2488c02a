#pragma once
// The task table of a robot, its one pending command and its one running task.
//
// Every period the owner calls update() (peripheral selection, then the switch to the
// pending command) and then execute() (the running task's body, once). All of it runs on
// the control-loop thread: the manager takes no lock. The robot base derives from it; a
// derived manager may override the protected hooks and peripheral seams below.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"
#include "tarvic_core/task/zq_task.hpp"
#include "tarvic_core/task/zq_task_selection_device.hpp"

namespace tarvic_core {

class TaskJoystickSelection;
class TaskKeyboardSelection;

struct TaskManagerArguments {
  FlagState flag_use_joystick = FlagState::SET;
  FlagState flag_use_keyboard = FlagState::SET;
  double control_period = 0.0;
};

class TaskManager {
 public:
  // The table in order of first registration; re-registering a key keeps its place.
  using TaskTable = std::vector<std::pair<TaskKey, Task>>;
  using TaskHook = std::function<void()>;

  explicit TaskManager(const TaskManagerArguments& arguments = {});
  virtual ~TaskManager();
  // The default hooks refer to this manager, so it is neither copied nor moved.
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  FunctionResult add_task(TaskKey task_name, TaskModel task_model, TaskFunction task_function,
                          TaskType task_type = TaskType::NORMAL);
  // FAIL when the key is not in the table.
  FunctionResult remove_task(TaskKey task_name);
  FunctionResult clear_tasks();

  // Records `task_command` as the pending command (a later call before update() replaces
  // it) and calls the command hook. While update() is forcing a command, any other
  // command is refused.
  void set_task_command(TaskKey task_command);

  // Runs the gamepad and keyboard selection, then switches to the pending command.
  // `forced_command` is a command that holds for as long as the caller passes it (the
  // servo-off task while the emergency stop holds): it is commanded once, when it is not
  // already running or pending, and every other command is refused meanwhile.
  FunctionResult update(std::optional<TaskKey> forced_command = std::nullopt);

  // Runs the running task's body once, then marks the task in process when it is NORMAL.
  FunctionResult execute();

  // One DEBUG line per task, in table order.
  void log_task() const;

  const TaskTable& tasks() const { return tasks_; }
  // The registered task under `key`, or nullptr.
  const Task* find_task(TaskKey key) const;

  std::string to_string() const { return "TaskManager"; }

  double control_period;
  FlagState flag_task_command_update = FlagState::CLEAR;
  FlagState flag_task_in_process = FlagState::CLEAR;
  std::optional<TaskKey> task_select;
  int task_select_index = 0;
  std::string task_select_name;
  int task_select_direction = 1;
  std::optional<TaskKey> task_command;
  std::optional<TaskKey> task_execute;
  // Button or key name to the task it commands; the owner assigns the entries.
  std::map<std::string, std::optional<TaskKey>, std::less<>> task_shortcuts;
  // Replaceable hooks; an empty one is skipped.
  TaskHook callback_task_select_update;
  TaskHook callback_task_command_update;
  FlagState flag_use_joystick;
  FlagState flag_use_keyboard;

 protected:
  // The default hooks: one INFO line about task_command / task_select.
  virtual void _callback_task_command_update();
  virtual void _callback_task_select_update();

  // Selection passes over the gamepad and the keyboard. No value when the device is
  // switched off or not configured, otherwise SUCCESS.
  virtual std::optional<FunctionResult> _update_from_joystick();
  virtual std::optional<FunctionResult> _update_from_keyboard();

  // The devices that the selection passes poll, taken anew at every pass; nullptr when
  // none is configured. By default they are the process's peripheral front ends, which
  // the first pass with its flag SET brings up.
  virtual TaskSelectionDevice* selection_joystick();
  virtual TaskSelectionDevice* selection_keyboard();

 private:
  TaskTable::iterator find_entry(TaskKey key);
  void run_selection_pass(TaskSelectionDevice& device, TaskSelectionInputs inputs);
  void step_selection(int step);
  void command_selection();
  void command_shortcut(std::string_view name);
  void switch_to_pending();
  void refuse_while_forced(TaskKey command);

  TaskTable tasks_;
  std::unique_ptr<TaskJoystickSelection> joystick_selection_;
  std::unique_ptr<TaskKeyboardSelection> keyboard_selection_;
  std::optional<TaskKey> forced_command_;
  bool forced_refusal_logged_ = false;
};

}  // namespace tarvic_core
