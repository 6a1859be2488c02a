#pragma once
// One record per smart encoder and the process-wide registry of records, keyed by the
// encoder's address text. Only `comm_enable` changes after construction; it is read by the
// transports on any thread, so it is atomic.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tarvic_core::zq_mvj {

struct MVJ {
  explicit MVJ(std::string server_ip = "192.168.137.100") : server_ip(std::move(server_ip)) {}

  const std::string server_ip;
  bool flag_loss_connection = false;  // reserved
  bool flag_subscribe = false;        // reserved
  // Requests go to the encoder only while this is true.
  std::atomic<bool> comm_enable = false;
  double measured_angle = 0.0;   // reserved: readings go to the caller, not here
  double measured_radian = 0.0;  // reserved
  int status_word = 0;           // reserved
  int error_code = 0;            // reserved
};

class MVJGroup {
 public:
  // Stores `mvj` under `server_ip`, replacing any record stored there before.
  void add_mvj(const std::string& server_ip, std::shared_ptr<MVJ> mvj);
  // The record registered under `server_ip`; nullptr when there is none.
  std::shared_ptr<MVJ> find(std::string_view server_ip) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<MVJ>, std::less<>> mvj_map_;
};

// The process-wide registry.
MVJGroup& gl_mvj_group();

}  // namespace tarvic_core::zq_mvj
