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
// whose task_model is empty has no stage to trace: the operation runs and nothing is logged.
#include <fmt/format.h>

#include <functional>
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

namespace task_tools_detail {

template <class T>
std::optional<AlgorithmStage> model_stage(const T& task) {
  if (!task.task_model) return std::nullopt;
  return static_cast<AlgorithmStage>(task.task_model->stage);
}

}  // namespace task_tools_detail

template <class Func>
auto log_algorithm_stage(std::string func_name, Func func) {
  return [func_name = std::move(func_name), func = std::move(func)]<TaskWithModel T, class... A>(
             T& task, A&&... args) -> decltype(auto) {
    const std::optional<AlgorithmStage> begin_stage = task_tools_detail::model_stage(task);
    auto log_change = [&] {
      const std::optional<AlgorithmStage> end_stage = task_tools_detail::model_stage(task);
      if (!begin_stage || !end_stage || *begin_stage == *end_stage) return;
      Logger::instance().print_debug(fmt::format("{}.{}(): {} -> {}", task_class_name(typeid(task)), func_name,
                                                 enum_name_or_value(*begin_stage), enum_name_or_value(*end_stage)));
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
