#pragma once
// A VectorNav IMU for tests: writes `$VNYMR` text lines as the sensor does, on a pty pair, at
// a rate, and whatever partial line or junk a test asks for in between.
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/pty_pair.hpp"

namespace tarvic_core::testing_support {

// The values of one `VNYMR` line, in the line's own order.
struct VnymrSample {
  double yaw = 0, pitch = 0, roll = 0;  // degrees
  std::array<double, 3> magnetic{0, 0, 0};
  std::array<double, 3> acceleration{0, 0, -9.8};
  std::array<double, 3> angular_rate{0, 0, 0};
};

// "$" + body + "*" + the XOR of the body's bytes in two capital hex digits + "\r\n".
std::string vnymr_sentence(std::string_view body);
// A whole line in the sensor's number widths (+006.380, +1.0640, +00.005, -0.001222).
std::string vnymr_line(const VnymrSample& sample);
// $VNYMR,+006.380,+000.023,-001.953,+1.0640,-0.2531,+3.0614,+00.005,+00.344,-09.758,-0.001222,-0.000450,-0.001218*64
// with its "\r\n".
std::string vnymr_example_line();

class FakeVectorNavImu {
 public:
  FakeVectorNavImu();
  ~FakeVectorNavImu();

  PtyPair& pty() { return pty_; }
  // Writes `line` every `period` until stopped (the first one at once).
  void stream(std::string line, std::chrono::microseconds period);
  void set_line(std::string line);
  // Writes `bytes` once, now, between two streamed lines. False when the port will not take
  // them within a second.
  bool write(std::string_view bytes);
  std::size_t lines_sent() const { return lines_sent_.load(); }
  void stop();

 private:

  PtyPair pty_;
  std::mutex write_mutex_;  // one writer at a time, so a streamed line is never split
  std::mutex mutex_;
  std::string line_;
  std::chrono::microseconds period_{10000};
  std::atomic<bool> streaming_{false};
  std::atomic<std::size_t> lines_sent_{0};
  std::jthread thread_;
};

}  // namespace tarvic_core::testing_support
