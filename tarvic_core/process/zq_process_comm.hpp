#pragma once
// The communication child process of the multi-process program and the blackboard
// synchronisation between it and the parent.
//
// Each process has its own blackboard. They meet through two dictionaries: the request
// dictionary carries the child's commands (write fields) to the parent, the response
// dictionary the parent's state (read fields) to the child. Both hold one entry per section
// key ("comm", "app", "hardware", "robot", "task"), and a push replaces entries whole. In the
// store shared between the processes each entry is one key, so a reader always gets an entry
// as one push left it; that, and the task section's numbered commands, is what lets every
// command a client writes in the child be taken exactly once by the parent (see
// zq_comm_corvel_task.hpp).
//
// Parent: thread_comm_manager_update pushes, then pulls, every 0.01 s; until process_comm_init
// (and for good when comm.enable is not true) it works on local dictionaries, so the pull
// changes nothing and the push still lets the parent's taken commands go.
// Child: process_comm takes the parent's state once, then starts the channel threads that
// comm.use_raw, use_json, use_dds and use_sim switch on (each only when the boolean true) and
// pulls, then pushes, every 0.02 s until its parent stops it or is gone. The writes its
// channels make outside the task section travel numbered like the task commands, so each
// reaches the parent once and is not undone by the next pull; while a push cannot be stored
// the channels' writes are refused (CorvelInterface::forward_channel_writes).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/tools/zq_tools_shared_store.hpp"

namespace tarvic_core {

inline constexpr const char* PROCESS_COMM_ROLE = "comm";

enum class ProcessCommDictionary { REQUEST, RESPONSE };

class ProcessCommDictionaries {
 public:
  // Local dictionaries, both empty.
  ProcessCommDictionaries() = default;
  // The dictionaries in a store shared with the other process.
  explicit ProcessCommDictionaries(SharedStore store);

  bool shared() const { return store_.has_value(); }
  const SharedStore* store() const { return store_ ? &*store_ : nullptr; }

  // The section entries that the dictionary holds, each whole.
  Json read(ProcessCommDictionary which) const;
  // Replaces the entries of the section keys in `entries`, all together. FAIL when the store
  // refuses them, and then nothing is replaced; the first failure of a streak is logged.
  FunctionResult write(ProcessCommDictionary which, const Json& entries);

  // The store key of a section entry.
  static std::string key(ProcessCommDictionary which, std::string_view section);
  // Ten entries; a value as large as any section dictionary can become.
  static SharedStoreLayout layout();

 private:
  mutable std::mutex mutex_;
  Json local_request_ = Json::object();
  Json local_response_ = Json::object();
  std::optional<SharedStore> store_;
  bool failing_ = false;
};

// The dictionaries that the parent's operations use at the moment of the call.
std::shared_ptr<ProcessCommDictionaries> process_comm_dictionaries();

// Parent: seeds a new shared store with two snapshots of the blackboard, makes it the
// module's dictionaries and starts the communication child on it. FAIL (logged) when the
// store or the child cannot be made.
FunctionResult process_comm_init();
// Parent, at its end: stops using the shared store and removes its name.
void process_comm_release();

// Parent push and pull, on the process's blackboard and the module's dictionaries.
FunctionResult process_comm_parent_to_children_update();
FunctionResult process_comm_children_to_parent_update();
// The same on a given blackboard and dictionaries.
FunctionResult process_comm_parent_to_children_update(CorvelInterface& board, ProcessCommDictionaries& dictionaries);
FunctionResult process_comm_children_to_parent_update(CorvelInterface& board, ProcessCommDictionaries& dictionaries);
// Child: one step, pull then push.
FunctionResult process_comm_child_update(CorvelInterface& board, ProcessCommDictionaries& dictionaries);

// Child start-up: turns on the forwarding of the channels' writes, takes the parent's state
// in one exchange step and only then calls `start_channels`.
void process_comm_begin(CorvelInterface& board, ProcessCommDictionaries& dictionaries,
                        const std::function<void()>& start_channels);

// Parent thread body (the argument is ignored; starters pass 1): push and pull every 0.01 s;
// it sees the exit request after each cycle's sleep. Logs its start and stop at DEBUG.
void thread_comm_manager_update(int args);

// Child body, after process_child_install_signals: works on the store named `store_name`.
// Returns when the exit request is set or the parent is gone; FAIL when the store cannot be
// opened.
FunctionResult process_comm(const std::string& store_name);

}  // namespace tarvic_core
