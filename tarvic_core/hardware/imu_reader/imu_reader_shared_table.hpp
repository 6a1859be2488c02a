#pragma once
// The table a shared-table IMU reader module shares with its reader children (HiPNUC and
// Taobotics). Each device has its record (text or bytes, the module's own form) and its stop
// flag under keys of their own, so a reader's stores of its record never overwrite a stop the
// control process stored meanwhile. The table lives in this process until the first start
// makes it shared, once: later devices join the same table, so a reader started earlier keeps
// writing where the control process looks.
//
// Not locked itself: the module holds its lock around every call. Stopping a child lets go of
// that lock while it waits for the child, so the other operations go on.
#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/predefine/zq_flag_state.hpp"
#include "tarvic_core/tools/zq_tools_shared_store.hpp"

namespace tarvic_core::imu_reader {

// The keys of a device: "r:<path>" for its record, "k:<path>" for its stop flag ("0" or "1").
std::string shared_record_key(std::string_view usb_imu);
std::string shared_flag_key(std::string_view usb_imu);
std::optional<FlagState> shared_flag_of(const std::optional<std::string>& text);

class SharedReaderTable {
 public:
  // `name_prefix` ("/tarvic_hipnuc") names the shared memory, with this process's id after it.
  SharedReaderTable(std::string name_prefix, SharedStoreLayout layout);

  bool is_shared() const { return shared_.has_value(); }
  // The shared memory once shared (its name goes to the reader children), else nullptr.
  const SharedStore* store() const { return shared_ ? &*shared_ : nullptr; }

  // Enters a device afresh: its record, and no stop flag.
  SharedStoreStatus enter(std::string_view usb_imu, std::string_view record);
  bool contains(std::string_view usb_imu) const;
  SharedStoreStatus set_record(std::string_view usb_imu, std::string_view record);
  std::optional<std::string> record(std::string_view usb_imu) const;
  SharedStoreStatus set_flag(std::string_view usb_imu, FlagState flag);
  std::optional<FlagState> flag(std::string_view usb_imu) const;

  struct Entry {
    std::string usb_imu;
    std::string record;
    std::optional<FlagState> flag;
  };
  // Every device, in path order.
  std::vector<Entry> entries() const;

  // Makes the table shared (once), carrying every device over: empty, or why it could not.
  std::string make_shared();

  // The reader child of a device, started with the program's role `role`.
  std::optional<pid_t> start_child(std::string_view usb_imu, const std::string& role,
                                   std::vector<std::string> arguments);
  void stop_child(std::string_view usb_imu, std::unique_lock<std::mutex>& lock);
  void stop_all(std::unique_lock<std::mutex>& lock);
  std::optional<pid_t> child(std::string_view usb_imu) const;

  // Forgets every device and the shared memory (stop the children first).
  void reset();

 private:
  std::string name_prefix_;
  SharedStoreLayout layout_;
  std::map<std::string, std::string, std::less<>> plain_;
  std::map<std::string, FlagState, std::less<>> plain_flags_;
  std::optional<SharedStore> shared_;
  std::map<std::string, pid_t, std::less<>> children_;
};

}  // namespace tarvic_core::imu_reader
