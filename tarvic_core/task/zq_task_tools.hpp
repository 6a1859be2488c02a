#pragma once
// log_algorithm_stage: wraps an operation of a task object so that every call that moves
// the stage of the object's task_model writes one DEBUG line, e.g.
//   Walker.update(): STAGE_START -> STAGE_RUN
//
//   auto update = log_algorithm_stage("update", &Walker::update);
//   update(walker, 0.01);
//
// The object's class name is its most derived one (through RTTI for polymorphic objects).
// A stage value that no AlgorithmStage member holds is shown as its number. An object
// whose task_model is empty has no stage to trace: the call throws TaskModelMissing before
// the operation runs, so a task used before its model exists is told, not run unseen. A model
// that the operation emptied throws the same after it ran (its result is then lost).
#include <fmt/format.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/predefine/zq_algorithm_stage.hpp"

namespace tarvic_core {

// The unqualified, demangled name of a type ("tarvic_core::Walker" -> "Walker").
std::string task_class_name(const std::type_info& type);

template <class T>
concept TaskWithModel = requires(T& task) {
  static_cast<bool>(task.task_model);
  { task.task_model->stage } -> std::convertible_to<AlgorithmStage>;
};

// A stage-logged call on an object whose task_model is empty.
class TaskModelMissing : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace task_tools_detail {

template <class T>
AlgorithmStage model_stage(const T& task, std::string_view func_name) {
  if (!task.task_model) {
    throw TaskModelMissing(fmt::format("{}.{}(): task_model is empty", task_class_name(typeid(task)), func_name));
  }
  return static_cast<AlgorithmStage>(task.task_model->stage);
}

}  // namespace task_tools_detail

template <class Func>
auto log_algorithm_stage(std::string func_name, Func func) {
  return [func_name = std::move(func_name), func = std::move(func)]<TaskWithModel T, class... A>(
             T& task, A&&... args) -> decltype(auto) {
    const AlgorithmStage begin_stage = task_tools_detail::model_stage(task, func_name);
    auto log_change = [&] {
      const AlgorithmStage end_stage = task_tools_detail::model_stage(task, func_name);
      if (begin_stage == end_stage) return;
      Logger::instance().print_debug(fmt::format("{}.{}(): {} -> {}", task_class_name(typeid(task)), func_name,
                                                 enum_name_or_value(begin_stage), enum_name_or_value(end_stage)));
    };
    using Result = std::invoke_result_t<const Func&, T&, A&&...>;
    if constexpr (std::is_void_v<Result>) {
      std::invoke(func, task, std::forward<A>(args)...);
      log_change();
    } else {
      Result result = std::invoke(func, task, std::forward<A>(args)...);
      log_change();
      return result;
    }
  };
}

}  // namespace tarvic_core
