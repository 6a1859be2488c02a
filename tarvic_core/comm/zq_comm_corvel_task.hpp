#pragma once
// The task section: remote task commands on their way to the robot, and the task that the
// robot runs.
//
// A command is a value field and its update flag: `work_mode` with `flag_work_mode_update`
// (taken by the robot's communication step) and `robot_task_command` with
// `flag_task_command_update`. A writer stores the value and sets the flag SET, both in one
// store (store_request, a transaction, or the value before the flag); every such store is
// one command. Commands wait in order, each with a sequence number; the update flag reads
// SET while one waits, and the value field shows the oldest waiting one.
//
// The consumer takes the oldest command as before: it sees the flag SET, reads the value,
// sets the flag CLEAR and then the reset flag (`flag_flag_work_mode_update_reset`) SET.
// Setting the reset flag SET is what takes the command; the flag then reads SET again if
// another command waits.
//
// Between processes the child sends its waiting commands with their sequence numbers and
// the parent sends back the last sequence number that its consumer took. The parent takes
// in only numbers it has not seen, and the child drops only numbers the parent took, so a
// command is taken exactly once whatever the timing of the two loops: a missed reply is
// made good by the next one, and a command written while an earlier one is acknowledged
// stays waiting.
//
// Every other way of storing the update flag SET (set, set_by_name, store_request,
// write_from_dict, a transaction) is a writer's and gives one command.
#include <cstdint>
#include <deque>

#include "tarvic_core/comm/zq_comm_corvel_section.hpp"

#define TARVIC_CORVEL_TASK_FIELDS(F)                          \
  F(flag_task_command_update, CLEAR, DW)                      \
  F(flag_flag_task_command_update_reset, CLEAR, NO)           \
  F(flag_task_in_process, CLEAR, DR)                          \
  F(robot_task_command, ZERO, DW)                             \
  F(robot_task_state, ZERO, DR)                               \
  F(flag_work_mode_update, CLEAR, DW)                         \
  F(flag_flag_work_mode_update_reset, CLEAR, NO)              \
  F(work_mode, ZERO, DW)                                      \
  F(joint_kinetic_control_kinetic, NONE, DW)                  \
  F(joint_velocity_control_acceleration, NONE, DW)            \
  F(joint_velocity_control_velocity, NONE, DW)                \
  F(joint_position_control_acceleration, NONE, DW)            \
  F(joint_position_control_velocity, NONE, DW)                \
  F(joint_position_control_position, NONE, DW)                \
  F(joint_mix_control_control_mode, NONE, DW)                 \
  F(joint_mix_control_position, NONE, DW)                     \
  F(joint_mix_control_velocity, NONE, DW)                     \
  F(joint_mix_control_acceleration, NONE, DW)                 \
  F(joint_mix_control_kinetic, NONE, DW)                      \
  F(end_effector_kinetic_control_kinetic, NONE, DW)           \
  F(end_effector_velocity_control_acceleration, NONE, DW)     \
  F(end_effector_velocity_control_velocity, NONE, DW)         \
  F(end_effector_position_control_acceleration, NONE, DW)     \
  F(end_effector_position_control_velocity, NONE, DW)         \
  F(end_effector_position_control_position, NONE, DW)         \
  F(end_effector_mix_control_control_mode, NONE, DW)          \
  F(end_effector_mix_control_position, NONE, DW)              \
  F(end_effector_mix_control_velocity, NONE, DW)              \
  F(end_effector_mix_control_acceleration, NONE, DW)          \
  F(end_effector_mix_control_kinetic, NONE, DW)

namespace tarvic_core {

TARVIC_CORVEL_TABLE(CorvelTaskTable, TARVIC_CORVEL_TASK_FIELDS);

class CorvelTask : public CorvelSection<CorvelTaskTable> {
 public:
  // Commands that may wait per pair; past it the oldest is dropped with a warning, so a
  // parent whose consumer never runs cannot grow without bound.
  static constexpr std::size_t MAX_WAITING_COMMANDS = 16;

  static CorvelTask& instance();

  // A copy of a whole section's state, not a writer: it raises no command, and the pairs
  // keep showing the commands that wait here.
  FunctionResult from_dict(const Json& dict_value) override;

  // Child: the write fields and, per pair, the waiting commands as [sequence, value] rows.
  Json update_to_parent_process() override;
  // Child: the read fields; the parent's taken sequence numbers release waiting commands.
  FunctionResult update_from_parent_process(const Json& dict_value) override;
  // Parent: the read fields and, per pair, the last sequence number the consumer took.
  Json update_to_children_process() override;
  // Parent: the write fields other than the pairs; commands whose sequence number is new.
  FunctionResult update_from_children_process(const Json& dict_value) override;

  // Commands of the pair of `update_flag` (flag_work_mode_update or flag_task_command_update)
  // that wait in this process.
  std::size_t waiting_commands(Field update_flag) const;

  // Child: numbers this process's commands from above `floor` on. A communication child
  // that replaces a lost one starts from a clock reading, so its first commands are new to
  // a parent that took in the numbers of the lost child (it would drop them as seen).
  void number_commands_above(std::uint64_t floor);

 protected:
  void after_store_locked(std::span<const std::size_t> stored) override;

 private:
  struct Command {
    std::uint64_t sequence;
    Json value;
    bool from_child;  // in the parent: came through the exchange and is acknowledged
  };
  struct Pair {
    Field flag;
    Field value;
    Field reset;
    std::string_view commands_key;  // child to parent
    std::string_view taken_key;     // parent to child
    std::deque<Command> waiting;
    std::uint64_t raised = 0;    // last sequence number given to a command written here
    std::uint64_t received = 0;  // parent: last sequence number taken in from the child
    std::uint64_t taken = 0;     // parent: last child sequence number the consumer took
  };

  Pair* pair_of(Field field);
  const Pair* pair_of(Field field) const;
  void raise_locked(Pair& pair);
  void take_locked(Pair& pair);
  void enqueue_locked(Pair& pair, Command command);
  void show_locked(Pair& pair);

  std::array<Pair, 2> pairs_{{
      {flag_task_command_update, robot_task_command, flag_flag_task_command_update_reset,
       "robot_task_command_commands", "robot_task_command_taken", {}},
      {flag_work_mode_update, work_mode, flag_flag_work_mode_update_reset, "work_mode_commands",
       "work_mode_taken", {}},
  }};
};

}  // namespace tarvic_core
