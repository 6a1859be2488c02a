#pragma once
// The loopback ports of the IMU readers of this process (HiPNUC, Taobotics, VectorNav).
//
// A device gets its port when it is first registered, counting up from 20001 across every
// reader family, and keeps it for the life of the process: two devices never share a port,
// whatever order they are registered and started in. The host of the loopback transfer is a
// setting as well, so that parallel tests each take an address of their own.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tarvic_core::imu_reader {

class LoopbackPorts {
 public:
  static constexpr std::uint16_t FIRST_PORT = 20001;
  static LoopbackPorts& instance();

  explicit LoopbackPorts(std::uint16_t first_port = FIRST_PORT) : next_(first_port) {}

  // The port of `device` (a family name and a device path make the key), given on first use.
  std::uint16_t port_for(const std::string& family, const std::string& device);
  // The port already given, or 0.
  std::uint16_t port_of(const std::string& family, const std::string& device) const;

  // The loopback address the readers send to (default "127.0.0.1").
  std::string host() const;
  void set_host(std::string host);

 private:
  mutable std::mutex mutex_;
  std::uint16_t next_;
  std::map<std::string, std::uint16_t> ports_;
  std::string host_ = "127.0.0.1";
};

}  // namespace tarvic_core::imu_reader
