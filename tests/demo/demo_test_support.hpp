#pragma once
// Helpers of the demo programs' tests: IMU frames and a console stream that another thread
// may wait on.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "tarvic_core/demo/zq_demo_imu.hpp"

namespace tarvic_core::testing_support {

// A motion frame (L 44, ten floats) or an angle frame (L 20, four floats), CRC low byte first.
inline std::string imu_frame(const std::vector<float>& floats, bool crc_high_first = false, bool corrupt = false) {
  std::vector<std::uint8_t> f{0xAA, 0x55, static_cast<std::uint8_t>(4 + 4 * floats.size()), 1, 2, 3, 4};
  for (float v : floats) {
    std::uint8_t b[4];
    std::memcpy(b, &v, 4);
    f.insert(f.end(), b, b + 4);
  }
  std::uint16_t crc = tarvic_core::crc16_modbus(std::span<const std::uint8_t>(f).subspan(2));
  if (corrupt) crc ^= 0x0101;
  if (crc_high_first) {
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  } else {
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
  }
  return std::string(f.begin(), f.end());
}

// An output stream whose text other threads can read and wait for.
class WatchedStream : public std::ostream {
 public:
  WatchedStream() : std::ostream(&buf_) {}
  std::string text() const {
    std::lock_guard lock(buf_.mutex);
    return buf_.data;
  }
  bool wait_for(const std::string& needle, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(buf_.mutex);
    return buf_.changed.wait_for(lock, timeout, [&] { return buf_.data.find(needle) != std::string::npos; });
  }

 private:
  struct Buf : std::streambuf {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::string data;
    int_type overflow(int_type c) override {
      if (c == traits_type::eof()) return c;
      const char ch = static_cast<char>(c);
      xsputn(&ch, 1);
      return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      {
        std::lock_guard lock(mutex);
        data.append(s, static_cast<std::size_t>(n));
      }
      changed.notify_all();
      return n;
    }
  };
  mutable Buf buf_;
};

}  // namespace tarvic_core::testing_support
