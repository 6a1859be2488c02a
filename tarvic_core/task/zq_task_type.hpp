#pragma once
#include "tarvic_core/predefine/zq_enum.hpp"

namespace tarvic_core {

// How a task behaves over time. The type is a label: the task manager runs the running
// task's body once per control cycle whatever its type, and only marks a running NORMAL
// task as in process.
//   IDLE:    an idle task, one that in practice has no effect.
//   NORMAL:  an ordinary task, run over and over, once per control cycle.
//   ONESHOT: a one-time task; it runs once and then hands over to another task (the
//            hand-over is its body's own work).
enum class TaskType : int {
  IDLE = 0,
  NORMAL = 1,
  ONESHOT = 2,
};

template <>
struct EnumTable<TaskType> {
  static constexpr std::array<EnumEntry<TaskType>, 3> entries{{
      {TaskType::IDLE, "IDLE"},
      {TaskType::NORMAL, "NORMAL"},
      {TaskType::ONESHOT, "ONESHOT"},
  }};
};

// Task menus: enumerations whose members are task keys. A menu opts in by specialising
// this trait, so that only real menus convert to a TaskKey.
template <class E>
struct IsTaskMenu : std::false_type {};

template <class E>
concept TaskMenu = NamedEnum<E> && IsTaskMenu<E>::value;

}  // namespace tarvic_core
