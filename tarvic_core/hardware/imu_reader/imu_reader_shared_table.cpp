/*
 * Keeps each reader's record text and kill flag either in plain maps in this process or, after
 * make_shared, in a SharedStore named from the prefix and pid, under keys "r:<path>" and
 * "k:<path>". Every accessor picks its branch by whether shared_ is set. The table also remembers
 * the child started for each device. It has no mutex of its own: stop_child and stop_all take the
 * caller's held unique_lock and release it around each child stop. reset drops the maps, the store
 * and the child list without stopping any child.
 */
#include "tarvic_core/hardware/imu_reader/imu_reader_shared_table.hpp"

#include <unistd.h>

#include <chrono>

#include <fmt/format.h>

#include "tarvic_core/predefine/zq_enum.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core::imu_reader {

namespace {

// This is the grace period passed to process_child_stop for each child.
constexpr std::chrono::milliseconds kChildStopGrace{1000};
constexpr std::string_view kRecordPrefix = "r:";

std::string flag_text(FlagState flag) { return std::to_string(enum_value(flag)); }

}  // namespace

std::string shared_record_key(std::string_view usb_imu) { return std::string(kRecordPrefix) + std::string(usb_imu); }
std::string shared_flag_key(std::string_view usb_imu) { return "k:" + std::string(usb_imu); }

// A missing key gives nullopt; any stored text other than "1" reads as CLEAR.
std::optional<FlagState> shared_flag_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return *text == "1" ? FlagState::SET : FlagState::CLEAR;
}

SharedReaderTable::SharedReaderTable(std::string name_prefix, SharedStoreLayout layout)
    : name_prefix_(std::move(name_prefix)), layout_(layout) {}

// Entering a device also removes its flag, so a freshly entered device has none. In shared mode
// the flag is erased only when the record was stored; set_record below leaves the flag as it is.
SharedStoreStatus SharedReaderTable::enter(std::string_view usb_imu, std::string_view record) {
  if (shared_) {
    const auto status = shared_->set(shared_record_key(usb_imu), record);
    if (status == SharedStoreStatus::OK) shared_->erase(shared_flag_key(usb_imu));
    return status;
  }
  plain_.insert_or_assign(std::string(usb_imu), std::string(record));
  plain_flags_.erase(std::string(usb_imu));
  return SharedStoreStatus::OK;
}

// In shared mode this fetches the whole record through get just to test presence.
bool SharedReaderTable::contains(std::string_view usb_imu) const { return record(usb_imu).has_value(); }

SharedStoreStatus SharedReaderTable::set_record(std::string_view usb_imu, std::string_view record) {
  if (shared_) return shared_->set(shared_record_key(usb_imu), record);
  plain_.insert_or_assign(std::string(usb_imu), std::string(record));
  return SharedStoreStatus::OK;
}

std::optional<std::string> SharedReaderTable::record(std::string_view usb_imu) const {
  if (shared_) return shared_->get(shared_record_key(usb_imu));
  const auto it = plain_.find(usb_imu);
  return it == plain_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

SharedStoreStatus SharedReaderTable::set_flag(std::string_view usb_imu, FlagState flag) {
  if (shared_) return shared_->set(shared_flag_key(usb_imu), flag_text(flag));
  plain_flags_.insert_or_assign(std::string(usb_imu), flag);
  return SharedStoreStatus::OK;
}

std::optional<FlagState> SharedReaderTable::flag(std::string_view usb_imu) const {
  if (shared_) return shared_flag_of(shared_->get(shared_flag_key(usb_imu)));
  const auto it = plain_flags_.find(usb_imu);
  return it == plain_flags_.end() ? std::nullopt : std::optional<FlagState>(it->second);
}

std::vector<SharedReaderTable::Entry> SharedReaderTable::entries() const {
  std::vector<Entry> out;
  if (shared_) {
    // One snapshot: every record with the flag stored beside it at that moment.
    const auto pairs = shared_->snapshot();
    for (const auto& [key, value] : pairs) {
      // rfind at position 0 matches only keys that begin with "r:", so flag keys are skipped here
      // and found by lookup in the same snapshot.
      if (key.rfind(kRecordPrefix, 0) != 0) continue;
      const std::string path = key.substr(kRecordPrefix.size());
      const auto flag = pairs.find(shared_flag_key(path));
      out.push_back({path, value,
                     shared_flag_of(flag == pairs.end() ? std::nullopt : std::optional<std::string>(flag->second))});
    }
    return out;
  }
  // In plain mode, entries come in the map's path order.
  for (const auto& [path, record] : plain_) {
    const auto flag = plain_flags_.find(path);
    out.push_back({path, record, flag == plain_flags_.end() ? std::nullopt : std::optional<FlagState>(flag->second)});
  }
  return out;
}

// An empty string means success, including when the table is already shared; any other result is
// the error text.
std::string SharedReaderTable::make_shared() {
  if (shared_) return {};
  // Example: prefix "imu" in process 1234 gives the store name "imu_1234".
  auto store = SharedStore::create(fmt::format("{}_{}", name_prefix_, ::getpid()), layout_);
  if (!store) return "shared table cannot be made";
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [path, record] : plain_) pairs.emplace_back(shared_record_key(path), record);
  for (const auto& [path, flag] : plain_flags_) pairs.emplace_back(shared_flag_key(path), flag_text(flag));
  // On failure, shared_ stays unset and the plain maps are kept, so the table carries on as plain.
  if (const auto status = store->set_many(pairs); status != SharedStoreStatus::OK) {
    return fmt::format("shared table cannot take the devices: {}", shared_store_status_name(status));
  }
  shared_ = std::move(store);
  plain_.clear();
  plain_flags_.clear();
  return {};
}

std::optional<pid_t> SharedReaderTable::start_child(std::string_view usb_imu, const std::string& role,
                                                    std::vector<std::string> arguments) {
  ProcessChildLaunch launch;
  launch.role = role;
  launch.role_arguments = std::move(arguments);
  const auto child = process_child_launch(launch);
  // A pid is recorded only when the launch gives one, replacing any pid already recorded for that
  // path.
  if (child) children_[std::string(usb_imu)] = *child;
  return child;
}

void SharedReaderTable::stop_child(std::string_view usb_imu, std::unique_lock<std::mutex>& lock) {
  const auto it = children_.find(usb_imu);
  if (it == children_.end()) return;
  const pid_t child = it->second;
  // The entry is erased before the lock is released, so other callers no longer see the child
  // while process_child_stop may wait out the grace period. The lock is held again on return.
  children_.erase(it);
  lock.unlock();
  process_child_stop(child, kChildStopGrace);
  lock.lock();
}

void SharedReaderTable::stop_all(std::unique_lock<std::mutex>& lock) {
  while (!children_.empty()) stop_child(children_.begin()->first, lock);
}

std::optional<pid_t> SharedReaderTable::child(std::string_view usb_imu) const {
  const auto it = children_.find(usb_imu);
  return it == children_.end() ? std::nullopt : std::optional<pid_t>(it->second);
}

void SharedReaderTable::reset() {
  plain_.clear();
  plain_flags_.clear();
  shared_.reset();
  children_.clear();
}

}  // namespace tarvic_core::imu_reader
