/*
 * Encodes device frames for tests and plays the device on a pty. A packet is the tag byte followed
 * by its data. A frame is 5A A5, the payload length, a CRC, and then the payload, with all
 * integers little-endian. The constructor starts a thread that polls the pty's master side for 1
 * ms at a time and appends whatever arrives to `received_`. Once `stream` has enabled streaming
 * and the start condition holds, the thread writes one frame per period. `received_`, `solution_`
 * and `period_` are shared under `mutex_`, and the flags are atomics. `stop`, also run by the
 * destructor, ends the thread.
 */
#include "support/fake_hipnuc_imu.hpp"

#include <poll.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include "support/time_scale.hpp"

namespace tarvic_core::testing_support {

std::uint16_t hipnuc_test_crc(const std::string& bytes, std::uint16_t crc) {
  for (unsigned char byte : bytes) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    // Each byte is XORed into the high byte and shifted out most significant bit first, applying
    // the feedback value whenever the top bit was set. The caller's start value lets one CRC chain
    // across several pieces.
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

std::string hipnuc_le16(int value) {
  std::string out(2, '\0');
  // Only the low 16 bits are kept, low byte first, so 0x1234 becomes 34 12.
  out[0] = static_cast<char>(value & 0xFF);
  out[1] = static_cast<char>((value >> 8) & 0xFF);
  return out;
}

std::string hipnuc_le32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string hipnuc_f32(float value) { return hipnuc_le32(std::bit_cast<std::uint32_t>(value)); }

std::string hipnuc_frame(const std::string& payload) {
  std::string head = std::string("\x5A\xA5", 2) + hipnuc_le16(static_cast<int>(payload.size()));
  // The CRC covers the four header bytes and then the payload, chained by passing the header's CRC
  // as the start value. The CRC itself is not covered.
  const std::uint16_t crc = hipnuc_test_crc(payload, hipnuc_test_crc(head));
  return head + hipnuc_le16(crc) + payload;
}

std::string hipnuc_solution_data(const HipnucSolution& s) {
  std::string data;
  data.push_back(static_cast<char>(s.id));
  data.append(6, '\0');
  data += hipnuc_le32(s.timestamp_ms);
  for (float v : s.acc) data += hipnuc_f32(v);
  for (float v : s.gyr) data += hipnuc_f32(v);
  for (float v : s.mag) data += hipnuc_f32(v);
  for (float v : s.euler) data += hipnuc_f32(v);
  for (float v : s.quat) data += hipnuc_f32(v);
  // The layout is 1 id byte, 6 zero bytes, 4 timestamp bytes and 16 floats of 4 bytes each, which
  // makes 75 bytes, plus this spare byte for 76.
  data.push_back('\0');  // the 76th byte the packet table counts
  return data;
}

std::string hipnuc_solution_packet(const HipnucSolution& s) { return std::string("\x91", 1) + hipnuc_solution_data(s); }

FakeHipnucImu::FakeHipnucImu() {
  thread_ = std::jthread([this](std::stop_token stop) {
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
      const int fd = pty_.master_fd();
      // A closed master side ends the thread.
      if (fd < 0) return;
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 1) > 0 && (entry.revents & POLLIN)) {
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
          std::lock_guard lock(mutex_);
          received_.append(chunk, static_cast<std::size_t>(n));
          // Once the start command is in what was received, the frame schedule restarts from now.
          if (received_.find("LOG IMU91 ONTIME ") != std::string::npos) next = std::chrono::steady_clock::now();
        }
      }
      bool started = false;
      {
        std::lock_guard lock(mutex_);
        // Streaming may start when no command is awaited, or once any "\r\n" has arrived.
        started = !wait_for_command_.load() || received_.find("\r\n") != std::string::npos;
      }
      if (!streaming_.load() || !started) continue;
      if (std::chrono::steady_clock::now() < next) continue;
      HipnucSolution solution;
      {
        std::lock_guard lock(mutex_);
        solution = solution_;
        // The timestamp carries the count of frames sent, so the reader sees 0, 1, 2 and so on.
        solution.timestamp_ms = static_cast<std::uint32_t>(frames_sent_.load());
      }
      // A failed write or a stop request ends the thread.
      if (!pty_.write(hipnuc_frame(hipnuc_solution_packet(solution)), stop)) return;
      ++frames_sent_;
      // Advancing from the previous due time rather than from now keeps the rate from drifting
      // with loop delays.
      next += period_;
    }
  });
}

FakeHipnucImu::~FakeHipnucImu() { stop(); }

void FakeHipnucImu::stream(HipnucSolution solution, std::chrono::microseconds period, bool wait_for_command) {
  wait_for_command_ = wait_for_command;
  {
    std::lock_guard lock(mutex_);
    solution_ = solution;
    period_ = period;
  }
  streaming_ = true;
}

void FakeHipnucImu::set_solution(const HipnucSolution& solution) {
  std::lock_guard lock(mutex_);
  solution_ = solution;
}

std::string FakeHipnucImu::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

bool FakeHipnucImu::wait_received(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (std::chrono::steady_clock::now() < deadline) {
    if (received().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void FakeHipnucImu::stop() {
  // Streaming is cleared before the join, so no frame goes out while the thread winds down. A
  // second call finds the thread no longer joinable.
  streaming_ = false;
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tarvic_core::testing_support
