/*
 * Couples the parent process with a communication child through two JSON dictionaries, request and
 * response, held per section in a shared-memory store. process_comm_init creates the store under a
 * random name, seeds both dictionaries from the board, publishes them and launches the child with
 * that name. thread_comm_manager_update then writes the board's state to the response dictionary
 * and applies the request dictionary to the board every 10 ms. The child, in process_comm, opens
 * and unlinks the store, starts the channel threads that the comm section enables, and every 20 ms
 * reads the response and writes a new request. Dictionaries built without a store keep both
 * dictionaries in local JSON objects instead.
 */
#include "tarvic_core/process/zq_process_comm.hpp"

#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/comm/server/zq_comm_channel_threads.hpp"
#include "tarvic_core/comm/server/zq_comm_raw_server.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core {

namespace {

// Each dictionary has one store slot per section listed here, and read() gathers only these keys,
// so a section outside this list is not returned even if it was written.
constexpr std::array<std::string_view, 5> kSectionKeys{"comm", "app", "hardware", "robot", "task"};
constexpr std::chrono::milliseconds kParentPeriod{10};
// Twice the parent's period. The child waits through exit_request.wait_for rather than with a
// plain sleep.
constexpr std::chrono::milliseconds kChildPeriod{20};

// This gives the prefix of every store key; any value other than REQUEST counts as the response
// dictionary.
std::string_view dictionary_name(ProcessCommDictionary which) {
  return which == ProcessCommDictionary::REQUEST ? "request" : "response";
}

std::mutex current_mutex;
// Starts as store-less dictionaries, so calls made before process_comm_init or after release work
// on local JSON.
std::shared_ptr<ProcessCommDictionaries> current = std::make_shared<ProcessCommDictionaries>();

// Swaps the shared instance under the mutex; holders of the old shared_ptr keep using it until
// they drop it.
void install(std::shared_ptr<ProcessCommDictionaries> dictionaries) {
  std::lock_guard lock(current_mutex);
  current = std::move(dictionaries);
}

// Unguessable, so that no other program can have made (or squat) the name beforehand.
std::string new_store_name() {
  std::random_device random;
  // For pid 4242 the name is /tarvic_core_comm_4242_ followed by at least 16 hex digits from two
  // draws.
  return fmt::format("/tarvic_core_comm_{}_{:08x}{:08x}", getpid(), random(), random());
}

std::uint64_t new_epoch() {
  // With 32-bit draws, the first draw shifted left by 21 fills bits 21 to 52, XOR mixes the second
  // draw into bits 0 to 31, and the mask keeps 53 bits, which is the range a double holds exactly.
  std::random_device random;
  // Within 2^53, so that any reader of the store keeps the number exact.
  return (std::uint64_t{random()} << 21 ^ random()) & ((std::uint64_t{1} << 53) - 1);
}

// Starts one detached thread for each channel whose flag in the comm section is true; each thread
// gets argument 1 and is never joined.
void start_channel_threads() {
  const Json& comm = config_section("comm");
  using Body = void (*)(int);
  const std::array<std::pair<std::string_view, Body>, 4> channels{{
      {"use_raw", thread_communication_raw},
      {"use_json", thread_communication_json},
      {"use_dds", thread_communication_dds},
      {"use_sim", thread_communication_sim},
  }};
  for (const auto& [key, body] : channels) {
    if (json_is_true(json_find(comm, key))) std::thread(body, 1).detach();
  }
}

}  // namespace

ProcessCommDictionaries::ProcessCommDictionaries(SharedStore store) : store_(std::move(store)) {}

// For example, REQUEST and "robot" give "request.robot".
std::string ProcessCommDictionaries::key(ProcessCommDictionary which, std::string_view section) {
  return fmt::format("{}.{}", dictionary_name(which), section);
}

// Two slots per section (request and response), with keys up to 32 bytes and values up to 256 KiB
// each; 10 slots times 256 KiB is 2.5 MiB of values.
SharedStoreLayout ProcessCommDictionaries::layout() {
  // All of it is reserved when the store is made (a few MB), so no store can fail later.
  return {.slot_count = 2 * kSectionKeys.size(), .key_capacity = 32, .value_capacity = 256 * 1024};
}

// Returns a copy. With a store, sections absent from it are absent from the result; without a
// store, it returns the local object as last merged.
Json ProcessCommDictionaries::read(ProcessCommDictionary which) const {
  std::lock_guard lock(mutex_);
  if (!store_) return which == ProcessCommDictionary::REQUEST ? local_request_ : local_response_;
  Json entries = Json::object();
  for (std::string_view section : kSectionKeys) {
    if (auto entry = store_->get_json(key(which, section))) entries[std::string(section)] = std::move(*entry);
  }
  return entries;
}

// Merges section by section, so sections missing from entries keep their earlier values in the
// store or locally. A non-object is refused before anything changes.
FunctionResult ProcessCommDictionaries::write(ProcessCommDictionary which, const Json& entries) {
  std::lock_guard lock(mutex_);
  if (!entries.is_object()) return FunctionResult::FAIL;
  if (!store_) {
    Json& local = which == ProcessCommDictionary::REQUEST ? local_request_ : local_response_;
    for (const auto& [section, entry] : entries.items()) local[section] = entry;
    return FunctionResult::SUCCESS;
  }
  // All pairs are serialized first so that set_many stores them in a single call.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [section, entry] : entries.items()) {
    // Bad UTF-8 is replaced, not thrown on: an exception in the exchange thread ends the program.
    pairs.emplace_back(key(which, section), entry.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  const SharedStoreStatus status = store_->set_many(pairs);
  if (status != SharedStoreStatus::OK) {
    // Every cycle would fail the same way; one line per streak keeps the log readable.
    if (!failing_) {
      Logger::instance().print_error(fmt::format("process_comm {} dictionary not stored: {}",
                                                 dictionary_name(which), shared_store_status_name(status)));
    }
    failing_ = true;
    return FunctionResult::FAIL;
  }
  // A success ends the streak, so the next failure is logged again.
  failing_ = false;
  return FunctionResult::SUCCESS;
}

// Returns the shared_ptr by value, so the caller's instance stays alive even if release or init
// replaces it in the meantime.
std::shared_ptr<ProcessCommDictionaries> process_comm_dictionaries() {
  std::lock_guard lock(current_mutex);
  return current;
}

// Order matters: the store is created and both dictionaries are seeded before install publishes
// them and before the child starts, so the child's first read finds the parent's state.
FunctionResult process_comm_init() {
  Logger& logger = Logger::instance();
  CorvelInterface& board = CorvelInterface::instance();
  // Both dictionaries start from the same snapshot of the board.
  const Json request_seed = board.to_dict();
  const Json response_seed = board.to_dict();
  const std::string name = new_store_name();
  auto store = SharedStore::create(name, ProcessCommDictionaries::layout());
  if (!store) {
    logger.print_error(fmt::format("process_comm_init cannot create the shared store {}: {}", name,
                                   std::strerror(errno)));
    return FunctionResult::FAIL;
  }
  auto dictionaries = std::make_shared<ProcessCommDictionaries>(std::move(*store));
  if (dictionaries->write(ProcessCommDictionary::REQUEST, request_seed) != FunctionResult::SUCCESS ||
      dictionaries->write(ProcessCommDictionary::RESPONSE, response_seed) != FunctionResult::SUCCESS) {
    return FunctionResult::FAIL;
  }
  install(dictionaries);
  ProcessChildLaunch launch;
  launch.role = PROCESS_COMM_ROLE;
  launch.store_name = name;
  // The child gets the store name as an internal argument. A failed launch returns FAIL but leaves
  // the installed dictionaries in place.
  if (!process_child_launch(launch)) return FunctionResult::FAIL;
  return FunctionResult::SUCCESS;
}

// Swaps in store-less dictionaries; the old store stays mapped while any caller still holds it.
void process_comm_release() { install(std::make_shared<ProcessCommDictionaries>()); }

FunctionResult process_comm_parent_to_children_update(CorvelInterface& board, ProcessCommDictionaries& dictionaries) {
  // Parent side: the board's outgoing state becomes the response dictionary.
  return dictionaries.write(ProcessCommDictionary::RESPONSE, board.update_to_children_process());
}

FunctionResult process_comm_children_to_parent_update(CorvelInterface& board, ProcessCommDictionaries& dictionaries) {
  // Parent side: the child's request dictionary is applied to the board. This always returns
  // SUCCESS, since read reports no failure.
  board.update_from_children_process(dictionaries.read(ProcessCommDictionary::REQUEST));
  return FunctionResult::SUCCESS;
}

// These overloads use the process-wide board and whichever dictionaries are current at the moment
// of the call.
FunctionResult process_comm_parent_to_children_update() {
  return process_comm_parent_to_children_update(CorvelInterface::instance(), *process_comm_dictionaries());
}

FunctionResult process_comm_children_to_parent_update() {
  return process_comm_children_to_parent_update(CorvelInterface::instance(), *process_comm_dictionaries());
}

// Child side, in this order: the board sees the parent's response and fills a fresh request, and
// that request then replaces the stored request sections.
FunctionResult process_comm_child_update(CorvelInterface& board, ProcessCommDictionaries& dictionaries) {
  Json request = Json::object();
  board.child_exchange_step(request, dictionaries.read(ProcessCommDictionary::RESPONSE));
  return dictionaries.write(ProcessCommDictionary::REQUEST, request);
}

void process_comm_begin(CorvelInterface& board, ProcessCommDictionaries& dictionaries,
                        const std::function<void()>& start_channels) {
  // What the channels write outside the task section reaches the parent and stays; a fresh
  // epoch keeps this child's numbers apart from an earlier child's.
  board.forward_channel_writes(new_epoch());
  // The parent's state first: a client that connects the moment a channel opens reads the
  // parent's identity values, not this blackboard's initial zeros.
  board.set_forward_link(process_comm_child_update(board, dictionaries) == FunctionResult::SUCCESS);
  // The channels start only after that first exchange, whatever its result.
  start_channels();
}

// Parent loop: each cycle sends the response before it reads the request. The exit request is
// checked after the sleep, so one full cycle runs even when an exit was already requested.
void thread_comm_manager_update(int /*args*/) {
  Logger& logger = Logger::instance();
  logger.print_debug("thread_comm_manager_update start...");
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    process_comm_parent_to_children_update();
    process_comm_children_to_parent_update();
    // Only the rest of the period is slept; a 3 ms exchange sleeps 7 ms, and a 12 ms one does not
    // sleep at all.
    const auto left = kParentPeriod - (std::chrono::steady_clock::now() - start);
    if (left > std::chrono::steady_clock::duration::zero()) std::this_thread::sleep_for(left);
    if (CallbackSystemExit::instance().requested()) break;
  }
  logger.print_debug("thread_comm_manager_update stop...");
}

// Body of the child role: opens the parent's store by name, and fails at once if it cannot.
FunctionResult process_comm(const std::string& store_name) {
  Logger& logger = Logger::instance();
  auto store = SharedStore::open(store_name);
  if (!store) {
    logger.print_error(fmt::format("process_comm cannot open the shared store {}", store_name));
    return FunctionResult::FAIL;
  }
  // Both processes hold the mapping now; without a name nothing is left behind in /dev/shm
  // whichever of them ends first, and however.
  shm_unlink(store_name.c_str());
  // From here the dictionaries own the store; the local optional has been moved from.
  ProcessCommDictionaries dictionaries(std::move(*store));
  CorvelInterface& board = CorvelInterface::instance();
  CallbackSystemExit& exit_request = CallbackSystemExit::instance();

  // Numbers above any the parent took in from a child before this one (one that was lost).
  board.corvel_task.number_commands_above(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count()));
  logger.print_info("process_comm start...");
  process_comm_begin(board, dictionaries, start_channel_threads);
  // Checked before each cycle: the loop ends on the exit request (which SIGTERM sets once
  // process_child_install_signals has run) or as soon as the parent is gone.
  while (!exit_request.requested() && !process_child_parent_gone()) {
    const auto start = std::chrono::steady_clock::now();
    // Each cycle's result tells the board whether its link to the parent is working.
    board.set_forward_link(process_comm_child_update(board, dictionaries) == FunctionResult::SUCCESS);
    const auto left = kChildPeriod - (std::chrono::steady_clock::now() - start);
    // Waits only for what is left of the 20 ms period; an exchange that overran it starts the next
    // cycle at once.
    if (left > std::chrono::steady_clock::duration::zero()) exit_request.wait_for(left);
  }
  logger.print_info("process_comm stop...");
  return FunctionResult::SUCCESS;
}

}  // namespace tarvic_core
