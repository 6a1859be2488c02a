/*
 * Keeps the last bytes received and the last string to send under one mutex. Each call replaces
 * the previous content whole, and the getters return copies.
 */
#include "tarvic_core/comm/zq_comm_protocol_store.hpp"

namespace tarvic_core {

FunctionResult CommProtocolStore::receive(std::span<const std::uint8_t> data) {
  // The copy is made before locking, so the lock is held only for the move.
  std::vector<std::uint8_t> copy(data.begin(), data.end());
  std::lock_guard lock(mutex_);
  receive_data_ = std::move(copy);
  return FunctionResult::SUCCESS;
}

FunctionResult CommProtocolStore::receive(std::string_view data) {
  return receive(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

FunctionResult CommProtocolStore::send(std::string data) {
  std::lock_guard lock(mutex_);
  send_data_ = std::move(data);
  return FunctionResult::SUCCESS;
}

std::vector<std::uint8_t> CommProtocolStore::receive_data() const {
  std::lock_guard lock(mutex_);
  return receive_data_;
}

std::string CommProtocolStore::send_data() const {
  std::lock_guard lock(mutex_);
  return send_data_;
}

}  // namespace tarvic_core
