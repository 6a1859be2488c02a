/*
 * Builds VNYMR text lines and plays the sensor on a PtyPair. The thread writes line_ every period
 * while streaming_ is set, reading line and period under mutex_. write_mutex_ lets write() slip
 * extra bytes between two whole lines. stop(), also run by the destructor, joins the thread for
 * good.
 */
#include "support/fake_vectornav_imu.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace tarvic_core::testing_support {

std::string vnymr_sentence(std::string_view body) {
  unsigned checksum = 0;
  // The XOR covers the body only, without the $ and *: body "AB" gives 0x41 ^ 0x42 = 03, so the
  // result is "$AB*03\r\n".
  for (unsigned char c : body) checksum ^= c;
  return fmt::format("${}*{:02X}\r\n", body, checksum);
}

std::string vnymr_line(const VnymrSample& s) {
  // Each spec is signed and zero-padded, and its width counts the sign: {:+08.3f} turns 6.38 into
  // +006.380. Wider values grow rather than being cut.
  return vnymr_sentence(fmt::format(
      "VNYMR,{:+08.3f},{:+08.3f},{:+08.3f},{:+07.4f},{:+07.4f},{:+07.4f},{:+07.3f},{:+07.3f},{:+07.3f},{:+09.6f},{:+09.6f},"
      "{:+09.6f}",
      s.yaw, s.pitch, s.roll, s.magnetic[0], s.magnetic[1], s.magnetic[2], s.acceleration[0], s.acceleration[1],
      s.acceleration[2], s.angular_rate[0], s.angular_rate[1], s.angular_rate[2]));
}

std::string vnymr_example_line() {
  return "$VNYMR,+006.380,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,"
         "-0.001218*64\r\n";
}

FakeVectorNavImu::FakeVectorNavImu() {
  thread_ = std::jthread([this](std::stop_token stop) {
    auto next = std::chrono::steady_clock::now();
    bool was_streaming = false;
    while (!stop.stop_requested()) {
      if (!streaming_.load()) {
        was_streaming = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      if (!was_streaming) {
        next = now;
        was_streaming = true;
      }
      if (now < next) {
        // Sleeping at most 1 ms means a stop or a stream() change is noticed within about a
        // millisecond.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(next - now, std::chrono::milliseconds(1)));
        continue;
      }
      std::string line;
      std::chrono::microseconds period;
      {
        std::lock_guard lock(mutex_);
        line = line_;
        period = period_;
      }
      {
        std::lock_guard lock(write_mutex_);
        if (!pty_.write(line, stop, std::chrono::milliseconds(1000))) return;
      }
      ++lines_sent_;
      next += period;
      // Late by more than a period (a busy machine): go on from now instead of a burst.
      if (std::chrono::steady_clock::now() > next + period) next = std::chrono::steady_clock::now();
    }
  });
}

FakeVectorNavImu::~FakeVectorNavImu() { stop(); }

void FakeVectorNavImu::stream(std::string line, std::chrono::microseconds period) {
  {
    std::lock_guard lock(mutex_);
    line_ = std::move(line);
    period_ = period;
  }
  streaming_ = true;
}

void FakeVectorNavImu::set_line(std::string line) {
  std::lock_guard lock(mutex_);
  line_ = std::move(line);
}

bool FakeVectorNavImu::write(std::string_view bytes) {
  std::lock_guard lock(write_mutex_);
  return pty_.write(bytes, std::stop_token{}, std::chrono::milliseconds(1000));
}

void FakeVectorNavImu::stop() {
  streaming_ = false;
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tarvic_core::testing_support
