/*
 * Hands out loopback ports from one process-wide table keyed by family and device, with every
 * access made under the mutex.
 */
#include "tarvic_core/hardware/imu_reader/imu_reader_ports.hpp"

namespace tarvic_core::imu_reader {

LoopbackPorts& LoopbackPorts::instance() {
  static LoopbackPorts ports;
  return ports;
}

std::uint16_t LoopbackPorts::port_for(const std::string& family, const std::string& device) {
  std::lock_guard lock(mutex_);
  // try_emplace stores next_ only for a new key, and next_ advances only then, so repeat calls
  // return the same port.
  auto [it, added] = ports_.try_emplace(family + '\n' + device, next_);
  if (added) ++next_;
  return it->second;
}

std::uint16_t LoopbackPorts::port_of(const std::string& family, const std::string& device) const {
  std::lock_guard lock(mutex_);
  const auto it = ports_.find(family + '\n' + device);
  // port_of never assigns a port; an unknown key gives 0.
  return it == ports_.end() ? 0 : it->second;
}

std::string LoopbackPorts::host() const {
  std::lock_guard lock(mutex_);
  return host_;
}

void LoopbackPorts::set_host(std::string host) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
}

}  // namespace tarvic_core::imu_reader
