/*
 * Keeps a table of tasks in registration order, one pending command and one running task, and
 * moves the pending command to running once per period. update() runs the gamepad and keyboard
 * selection passes, which step the selection or issue commands through set_task_command. It then
 * applies any forced command, and switch_to_pending() looks the command up and resets its model
 * stage. execute() runs the running task's body. The forced key and the refusal-logged flag
 * persist between updates, so a caller passes the forced key on every update for as long as it
 * should hold.
 */
#include "tarvic_core/task/zq_task_manager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/peripheral/zq_peripheral_joystick_interface.hpp"
#include "tarvic_core/peripheral/zq_peripheral_keyboard_interface.hpp"
#include "tarvic_core/task/zq_task_peripheral.hpp"

namespace tarvic_core {

namespace {

// The constructor gives each of these names an empty entry, so a shortcut press finds its name but
// still warns until the owner assigns a task to it.
constexpr std::array<std::string_view, 10> SHORTCUT_NAMES{"logo", "triangle", "circle", "square", "cross",
                                                          "esc",  "F1",       "F2",     "F3",     "F4"};

std::string optional_key_text(const std::optional<TaskKey>& key) {
  return key ? task_key_text(*key) : std::string("None");
}

bool same_key(const std::optional<TaskKey>& a, const std::optional<TaskKey>& b) {
  // Two empty keys match, an empty and a set key never match, and two set keys match on value
  // alone.
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

TaskManager::TaskManager(const TaskManagerArguments& arguments)
    : control_period(arguments.control_period),
      callback_task_select_update([this] { _callback_task_select_update(); }),
      callback_task_command_update([this] { _callback_task_command_update(); }),
      flag_use_joystick(arguments.flag_use_joystick == FlagState::CLEAR ? FlagState::CLEAR : FlagState::SET),
      flag_use_keyboard(arguments.flag_use_keyboard == FlagState::CLEAR ? FlagState::CLEAR : FlagState::SET) {
  for (std::string_view name : SHORTCUT_NAMES) task_shortcuts.emplace(name, std::nullopt);
}

TaskManager::~TaskManager() = default;

TaskManager::TaskTable::iterator TaskManager::find_entry(TaskKey key) {
  return std::find_if(tasks_.begin(), tasks_.end(), [key](const auto& entry) { return entry.first == key; });
}

const Task* TaskManager::find_task(TaskKey key) const {
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [key](const auto& entry) { return entry.first == key; });
  return it == tasks_.end() ? nullptr : &it->second;
}

FunctionResult TaskManager::add_task(TaskKey task_name, TaskModel task_model, TaskFunction task_function,
                                     TaskType task_type) {
  Task task(task_name, std::move(task_model), std::move(task_function), task_type);
  // Re-adding a key replaces the record in place, so the table order and every selection index
  // stay as they were.
  if (auto it = find_entry(task_name); it != tasks_.end()) {
    it->second = std::move(task);
  } else {
    tasks_.emplace_back(task_name, std::move(task));
  }
  return FunctionResult::SUCCESS;
}

FunctionResult TaskManager::remove_task(TaskKey task_name) {
  auto it = find_entry(task_name);
  if (it == tasks_.end()) return FunctionResult::FAIL;
  tasks_.erase(it);
  return FunctionResult::SUCCESS;
}

FunctionResult TaskManager::clear_tasks() {
  tasks_.clear();
  return FunctionResult::SUCCESS;
}

void TaskManager::set_task_command(TaskKey command) {
  // Keys are compared by value, so commanding the forced key itself is never refused.
  if (forced_command_ && !(command == *forced_command_)) {
    refuse_while_forced(command);
    return;
  }
  flag_task_command_update = FlagState::SET;
  task_command = command;
  if (callback_task_command_update) callback_task_command_update();
}

void TaskManager::refuse_while_forced(TaskKey command) {
  // Reported once per spell: a task body may retry its command in every period.
  if (forced_refusal_logged_) return;
  forced_refusal_logged_ = true;
  Logger::instance().print_warning(fmt::format("TaskManager: task_command {} refused while task {} is forced.",
                                               task_key_text(command), task_key_text(*forced_command_)));
}

FunctionResult TaskManager::update(std::optional<TaskKey> forced_command) {
  // Any change of forced key, including to or from none, re-arms the refusal warning, so each new
  // spell logs at most one refusal.
  if (!same_key(forced_command_, forced_command)) forced_refusal_logged_ = false;
  forced_command_ = forced_command;

  // The passes run after forced_command_ is stored, so a button press during a spell reaches
  // set_task_command and is refused there.
  _update_from_joystick();
  _update_from_keyboard();

  // Example with forced F: while F runs, an earlier pending G is dropped with a warning, and a
  // pending F is kept and restarts F's stage below. While G runs with G pending,
  // set_task_command(F) replaces G; with F already pending nothing more happens.
  if (forced_command) {
    const bool pending = flag_task_command_update == FlagState::SET;
    const bool forced_pending = pending && same_key(task_command, forced_command);
    if (same_key(task_execute, forced_command)) {
      // Already running: a command recorded before the spell began must not replace it,
      // and the running task is not entered again.
      if (pending && !forced_pending) {
        if (task_command) refuse_while_forced(*task_command);
        task_command.reset();
        flag_task_command_update = FlagState::CLEAR;
      }
    } else if (!forced_pending) {
      set_task_command(*forced_command);
    }
  }

  // The switch happens in the same update that recorded the command, so a command from a button
  // press runs in this period's execute().
  if (flag_task_command_update == FlagState::SET) switch_to_pending();
  return FunctionResult::SUCCESS;
}

void TaskManager::switch_to_pending() {
  std::optional<TaskKey> command = task_command;
  // The command is consumed before the lookup, so an unknown command is dropped after its warning
  // and not retried in later periods.
  task_command.reset();
  flag_task_command_update = FlagState::CLEAR;
  if (!command) return;

  auto it = find_entry(*command);
  if (it == tasks_.end()) {
    Logger::instance().print_warning(
        fmt::format("TaskManager: task_command {} is not in the task table, task_execute stays {}.",
                    task_key_text(*command), optional_key_text(task_execute)));
    return;
  }
  if (const TaskModel& model = it->second.model) {
    // Example: with A running, commanding A again sets A's stage to STAGE_START, while commanding
    // B sets B's stage to STAGE_INIT. A task with no model switches without any stage change.
    model->stage = same_key(task_execute, command) ? AlgorithmStage::STAGE_START : AlgorithmStage::STAGE_INIT;
  }
  task_execute = command;
}

FunctionResult TaskManager::execute() {
  if (!task_execute) return FunctionResult::SUCCESS;
  const TaskKey running = *task_execute;
  auto it = find_entry(running);
  if (it == tasks_.end()) return FunctionResult::SUCCESS;  // removed while running: nothing to run

  // A body may change the table (even replace its own entry) while it runs, so it runs from
  // a copy and its task is looked up again afterwards.
  if (TaskFunction function = it->second.function) function();

  if (const Task* task = find_task(running)) {
    // Read after the body has run. If the body removed its own entry, the flag keeps its previous
    // value; otherwise a NORMAL task sets it and any other type clears it.
    flag_task_in_process = task->type == TaskType::NORMAL ? FlagState::SET : FlagState::CLEAR;
  }
  return FunctionResult::SUCCESS;
}

void TaskManager::log_task() const {
  for (const auto& [key, task] : tasks_) {
    Logger::instance().print_debug(fmt::format("key: {}, value: {}", key.value(), task.name));
  }
}

void TaskManager::_callback_task_command_update() {
  Logger::instance().print_info(fmt::format("task_command: {}", optional_key_text(task_command)));
}

void TaskManager::_callback_task_select_update() {
  Logger::instance().print_info(fmt::format("task_select: {}", optional_key_text(task_select)));
}

// ---- peripheral task selection ----

std::optional<FunctionResult> TaskManager::_update_from_joystick() {
  // Returning here, before the adapter is fetched, means a device switched off is never brought
  // up.
  if (flag_use_joystick == FlagState::CLEAR) return std::nullopt;
  TaskSelectionDevice* device = selection_joystick();
  if (device == nullptr) return std::nullopt;
  run_selection_pass(*device, TASK_SELECTION_JOYSTICK_INPUTS);
  return FunctionResult::SUCCESS;
}

std::optional<FunctionResult> TaskManager::_update_from_keyboard() {
  if (flag_use_keyboard == FlagState::CLEAR) return std::nullopt;
  TaskSelectionDevice* device = selection_keyboard();
  if (device == nullptr) return std::nullopt;
  run_selection_pass(*device, TASK_SELECTION_KEYBOARD_INPUTS);
  return FunctionResult::SUCCESS;
}

void TaskManager::run_selection_pass(TaskSelectionDevice& device, TaskSelectionInputs inputs) {
  device.upload();
  // Every newly pressed input acts, in table order, within one pass. So newly pressing L1 and L2
  // together first steps the selection and then commands the task just selected.
  for (const TaskSelectionInput& input : inputs) {
    // Only the press edge acts: an input held across many uploads acts once, at the first upload
    // where it reads as held.
    if (!device.value(input.field).pressed()) continue;
    switch (input.action) {
      case TaskSelectionAction::STEP_BY_DIRECTION:
        step_selection(task_select_direction);
        break;
      case TaskSelectionAction::STEP_NEXT:
        step_selection(1);
        break;
      case TaskSelectionAction::STEP_PREVIOUS:
        step_selection(-1);
        break;
      case TaskSelectionAction::COMMAND_SELECTION:
        command_selection();
        break;
      case TaskSelectionAction::FLIP_DIRECTION:
        // Any direction other than 1 becomes 1, so the value always ends as 1 or -1.
        task_select_direction = task_select_direction == 1 ? -1 : 1;
        Logger::instance().print_info(fmt::format("task select direction: {}", task_select_direction));
        break;
      case TaskSelectionAction::SHORTCUT:
        command_shortcut(input.shortcut);
        break;
    }
  }
}

void TaskManager::step_selection(int step) {
  const int count = static_cast<int>(tasks_.size());
  if (count == 0) return;  // nothing to select
  // Out-of-range indices jump to the far end rather than taking a remainder. With 3 tasks, index 2
  // stepped by +1 reaches 3 and becomes 0; index 0 stepped by -1 reaches -1 and becomes 2.
  task_select_index += step;
  if (task_select_index >= count) {
    task_select_index = 0;
  } else if (task_select_index < 0) {
    task_select_index = count - 1;
  }
  // The selection is kept as a key as well as an index, so commanding it later names the task even
  // if the index no longer points at it.
  task_select = tasks_[static_cast<std::size_t>(task_select_index)].first;
  if (callback_task_select_update) callback_task_select_update();
}

void TaskManager::command_selection() {
  if (task_select) set_task_command(*task_select);  // nothing selected: nothing to command
}

void TaskManager::command_shortcut(std::string_view name) {
  auto it = task_shortcuts.find(name);
  // A name absent from the map, or present with no task assigned, falls through to the warning.
  if (it != task_shortcuts.end() && it->second) {
    set_task_command(*it->second);
    return;
  }
  Logger::instance().print_warning(fmt::format("No shortcut task is assigned to {}.", name));
}

namespace {

// The adapter over the process's front end, made again should the front end change.
template <class Selection, class FrontEnd>
TaskSelectionDevice* selection_over(std::unique_ptr<Selection>& selection, FrontEnd* front_end) {
  if (front_end == nullptr) return nullptr;
  // The adapter refers to one front end, so it is rebuilt whenever the front end's address differs
  // from the one it was built over, and is reused otherwise.
  if (!selection || &selection->front_end() != front_end) selection = std::make_unique<Selection>(*front_end);
  return selection.get();
}

}  // namespace

TaskSelectionDevice* TaskManager::selection_joystick() {
  return selection_over(joystick_selection_, peripheral_joystick());
}

TaskSelectionDevice* TaskManager::selection_keyboard() {
  return selection_over(keyboard_selection_, peripheral_keyboard());
}

}  // namespace tarvic_core
