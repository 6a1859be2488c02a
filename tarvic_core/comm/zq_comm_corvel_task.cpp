/*
 * Turns stores of an update flag into numbered commands and carries them between the two
 * processes. Every store reaches after_store_locked, which takes the oldest command when a reset
 * flag was stored SET and raises a new one when the update flag was stored SET. show_locked then
 * mirrors the queue into the flag and value fields. The child sends its own commands with their
 * numbers; the parent admits only unseen numbers and replies with the last one its consumer took,
 * which lets the child drop its copies. The public methods here take mutex_ before touching the
 * queues.
 */
#include "tarvic_core/comm/zq_comm_corvel_task.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

CorvelTask& CorvelTask::instance() { return CorvelInterface::instance().corvel_task; }

namespace {

// Sequence numbers start at 1; a store between the processes may hand them back as signed.
std::optional<std::uint64_t> sequence_of(const Json& value) {
  // Accepts an unsigned number or a non-negative signed one. Negatives, floats and other types
  // give nullopt, and the callers then skip that entry.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<long long>() >= 0) {
    return static_cast<std::uint64_t>(value.get<long long>());
  }
  return std::nullopt;
}

}  // namespace

// Matches only on the update flag, so a value or reset field yields nullptr and waiting_commands
// reports 0 for it.
CorvelTask::Pair* CorvelTask::pair_of(Field field) {
  for (auto& pair : pairs_) {
    if (pair.flag == field) return &pair;
  }
  return nullptr;
}

const CorvelTask::Pair* CorvelTask::pair_of(Field field) const {
  return const_cast<CorvelTask*>(this)->pair_of(field);
}

std::size_t CorvelTask::waiting_commands(Field update_flag) const {
  std::lock_guard lock(mutex_);
  const Pair* pair = pair_of(update_flag);
  return pair ? pair->waiting.size() : 0;
}

void CorvelTask::enqueue_locked(Pair& pair, Command command) {
  // With 16 commands already waiting, the 17th pushes out the oldest. If that one came from the
  // child, taken moves to its number, so the child's next reply drops it as well.
  if (pair.waiting.size() >= MAX_WAITING_COMMANDS) {
    const Command& oldest = pair.waiting.front();
    Logger::instance().print_warning(
        fmt::format("CorvelTask {} commands overflow, oldest {} dropped",
                    field_name(pair.value), oldest.value.dump()));
    // A dropped command of the child counts as taken, so the child lets it go as well.
    if (oldest.from_child) pair.taken = oldest.sequence;
    pair.waiting.pop_front();
  }
  pair.waiting.push_back(std::move(command));
}

void CorvelTask::raise_locked(Pair& pair) {
  // The pre-increment makes the first number 1. The command carries whatever the value field holds
  // once the whole store has landed.
  enqueue_locked(pair, Command{++pair.raised, value_locked(pair.value), false});
}

void CorvelTask::take_locked(Pair& pair) {
  if (pair.waiting.empty()) return;
  const Command& command = pair.waiting.front();
  if (command.from_child) pair.taken = command.sequence;
  pair.waiting.pop_front();
}

// The update flag reads SET while a command waits, and the value field shows the oldest
// waiting command: what a consumer reads next is what it takes next.
void CorvelTask::show_locked(Pair& pair) {
  if (pair.waiting.empty()) {
    value_locked(pair.flag) = enum_value(FlagState::CLEAR);
    return;
  }
  value_locked(pair.flag) = enum_value(FlagState::SET);
  value_locked(pair.value) = pair.waiting.front().value;
}

void CorvelTask::after_store_locked(std::span<const std::size_t> stored) {
  for (auto& pair : pairs_) {
    bool touched = false;
    for (std::size_t index : stored) {
      // Each stored SET reset takes one command. The reset flag stays SET until
      // update_to_children_process clears it.
      if (index == pair.reset && corvel_flag_of(value_locked(pair.reset)) == FlagState::SET) {
        take_locked(pair);
      }
      touched = touched || index == pair.flag || index == pair.value || index == pair.reset;
    }
    // The whole store has landed before a command is raised, so a value stored together
    // with its flag belongs to that command whatever the order of the two.
    for (std::size_t index : stored) {
      if (index == pair.flag && corvel_flag_of(value_locked(pair.flag)) == FlagState::SET) {
        raise_locked(pair);
        break;
      }
    }
    if (touched) show_locked(pair);
  }
}

FunctionResult CorvelTask::from_dict(const Json& dict_value) {
  if (!dict_value.is_object()) return FunctionResult::FAIL;
  std::lock_guard lock(mutex_);
  std::vector<std::size_t> stored;
  apply_locked(dict_list(), dict_value, false, stored);
  // Re-derives each pair's flag and value from the queue, so the copied flag and value do not
  // stand. For example, a SET flag copied in with no waiting command reads CLEAR.
  for (auto& pair : pairs_) show_locked(pair);
  return FunctionResult::SUCCESS;
}

void CorvelTask::number_commands_above(std::uint64_t floor) {
  std::lock_guard lock(mutex_);
  for (auto& pair : pairs_) pair.raised = std::max(pair.raised, floor);
}

Json CorvelTask::update_to_parent_process() {
  std::lock_guard lock(mutex_);
  Json dict = give_locked(write_list());
  for (const auto& pair : pairs_) {
    Json rows = Json::array();
    for (const auto& command : pair.waiting) {
      // In the parent, commands that arrived from the child are not echoed back; only commands
      // written in this process travel.
      if (!command.from_child) rows.push_back(Json::array({command.sequence, command.value}));
    }
    dict[std::string(pair.commands_key)] = std::move(rows);
  }
  return dict;
}

FunctionResult CorvelTask::update_from_parent_process(const Json& dict_value) {
  if (!dict_value.is_object()) return FunctionResult::FAIL;
  std::lock_guard lock(mutex_);
  std::vector<std::size_t> stored;
  apply_locked(read_list(), dict_value, false, stored);
  for (auto& pair : pairs_) {
    const auto entry = dict_value.find(pair.taken_key);
    if (entry == dict_value.end()) continue;
    const auto taken = sequence_of(*entry);
    if (!taken) continue;
    // Drops this process's own commands up to and including the acknowledged number. For example,
    // waiting commands 5, 6 and 7 with taken 6 leave only 7.
    std::erase_if(pair.waiting, [&](const Command& command) {
      return !command.from_child && command.sequence <= *taken;
    });
    show_locked(pair);
  }
  return FunctionResult::SUCCESS;
}

Json CorvelTask::update_to_children_process() {
  std::lock_guard lock(mutex_);
  Json dict = give_locked(read_list());
  for (auto& pair : pairs_) {
    dict[std::string(pair.taken_key)] = pair.taken;
    // Every reply clears the reset flags, so after a take the reset flag reads CLEAR again once a
    // step has sent the state.
    value_locked(pair.reset) = enum_value(FlagState::CLEAR);
  }
  return dict;
}

FunctionResult CorvelTask::update_from_children_process(const Json& dict_value) {
  if (!dict_value.is_object()) return FunctionResult::FAIL;
  std::lock_guard lock(mutex_);
  // The pairs' own fields follow the commands that arrive, not the child's copy of them.
  std::vector<std::size_t> targets;
  for (std::size_t index : write_list()) {
    const bool in_pair = std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& pair) {
      return index == pair.flag || index == pair.value;
    });
    if (!in_pair) targets.push_back(index);
  }
  std::vector<std::size_t> stored;
  apply_locked(targets, dict_value, false, stored);
  for (auto& pair : pairs_) {
    const auto entry = dict_value.find(pair.commands_key);
    if (entry == dict_value.end() || !entry->is_array()) continue;
    for (const auto& row : *entry) {
      if (!row.is_array() || row.size() != 2) continue;
      const auto sequence = sequence_of(row[0]);
      // Rows at or below received repeat an earlier exchange. After rows 3 and 4 are admitted,
      // received is 4, and the same rows sent again are skipped.
      if (!sequence || *sequence <= pair.received) continue;
      pair.received = *sequence;
      enqueue_locked(pair, Command{*sequence, row[1], true});
    }
    show_locked(pair);
  }
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
