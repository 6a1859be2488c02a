#pragma once
// A channel object for a channel without a message format of its own: it keeps the last data
// received and the data to send back, and nothing more. It parses nothing, touches no
// blackboard field, opens no socket and logs nothing; the thread that owns the socket does
// all input and output. The simulator and DDS channel objects are this store.
//
// The reply is replaced whole under a lock, so a thread that sends it never sends half of an
// old and half of a new one.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

class CommProtocolStore {
 public:
  CommProtocolStore() = default;
  CommProtocolStore(const CommProtocolStore&) = delete;
  CommProtocolStore& operator=(const CommProtocolStore&) = delete;

  // Keeps `data` as received_data(), unchecked; always SUCCESS. The reply stays as it was.
  FunctionResult receive(std::span<const std::uint8_t> data);
  FunctionResult receive(std::string_view data);
  // Keeps `data` as the reply (sent after every following datagram); always SUCCESS.
  FunctionResult send(std::string data);

  std::vector<std::uint8_t> receive_data() const;
  std::string send_data() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> receive_data_;
  std::string send_data_;
};

}  // namespace tarvic_core
