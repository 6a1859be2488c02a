#pragma once
// One record per smart actuator and the process-wide registry of records, keyed by the
// actuator's address text. The subscription receive thread writes the measured fields while
// the control thread reads them, so those fields (and the switches) are atomics: a reader sees
// each field whole, though not the fields of one datagram together.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tarvic_core::zq_mvk {

struct MVK {
  explicit MVK(std::string server_ip = "192.168.137.100") : server_ip(std::move(server_ip)) {}

  const std::string server_ip;
  bool flag_loss_connection = false;  // reserved
  std::atomic<bool> flag_subscribe = false;
  std::atomic<bool> comm_enable = false;
  std::atomic<double> measured_position = 0.0;
  std::atomic<double> measured_velocity = 0.0;
  std::atomic<double> measured_torque = 0.0;
  std::atomic<double> measured_current = 0.0;
  int command_mode_of_operation = 0;  // reserved
  double command_position = 0.0;      // reserved
  double command_velocity = 0.0;      // reserved
  double command_torque = 0.0;        // reserved
  double command_current = 0.0;       // reserved
  int status_word = 0;                // reserved
  std::atomic<std::int32_t> error_code = 0;
  // Steady-clock time (ns since its epoch) of the newest subscription datagram; 0 before the
  // first, so a reader can tell a stream that stopped from one that flows.
  std::atomic<std::int64_t> subscription_time_ns = 0;
};

class MVKGroup {
 public:
  // Stores `mvk` under `server_ip`, replacing any record stored there before.
  void add_mvk(const std::string& server_ip, std::shared_ptr<MVK> mvk);
  // The record registered under `server_ip`; nullptr when there is none. The record stays
  // valid for the holder even if the address is registered again meanwhile.
  std::shared_ptr<MVK> find(std::string_view server_ip) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MVK>, std::less<>> mvk_map_;
};

// The process-wide registry.
MVKGroup& gl_mvk_group();

}  // namespace tarvic_core::zq_mvk
