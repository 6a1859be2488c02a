/*
 * Builds the task records that a task manager keeps and renders keys and records as text for log
 * lines. A record copies its key's name into a string and its value into an int.
 */
#include "tarvic_core/task/zq_task.hpp"

#include <fmt/format.h>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

namespace {

std::string function_text(const TaskFunction& function) {
  // The text shows only whether a target is set, never the target itself.
  return function ? "<function>" : "None";
}

}  // namespace

std::string task_key_text(TaskKey key) {
  return fmt::format("{} (0x{:08X}), name: {}", key.value(), static_cast<unsigned>(key.value()), key.name());
}

Task::Task(TaskKey key, TaskModel model_, TaskFunction function_, TaskType type_)
    : name(key.name()), value(key.value()), model(std::move(model_)), type(type_) {
  // Only a callable function is stored. Otherwise the member stays empty and a warning names the
  // task, with "None" shown for the function.
  if (function_) {
    function = std::move(function_);
  } else {
    Logger::instance().print_warning(
        fmt::format("Task: {}, function is not callable. (function: {})", name, function_text(function_)));
  }
}

std::string Task::to_string() const {
  return fmt::format("Task: \n[name: {}\n type: {}\n function: {}]", name, enum_name(type), function_text(function));
}

}  // namespace tarvic_core
