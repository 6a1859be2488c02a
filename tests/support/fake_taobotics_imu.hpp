#pragma once
// A Taobotics IMU for tests: encodes its two frame kinds as the device sends them, and plays
// the device on a pty pair, streaming a motion frame and an angle frame every period.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_pair.hpp"

namespace tarvic_core::testing_support {

// CRC-16/MODBUS, written apart from the code under test.
std::uint16_t taobotics_test_crc(const std::string& bytes);
// A whole frame: AA 55 L, four zero bytes, the numbers (little-endian binary32), the CRC low
// byte first. L is 4 + 4 * numbers.
std::string taobotics_frame(const std::vector<float>& numbers);
// The 0x2C frame: an unused number 0, then angular velocity, acceleration, magnetic field.
std::string taobotics_motion_frame(const std::array<float, 3>& angular_velocity,
                                   const std::array<float, 3>& acceleration,
                                   const std::array<float, 3>& magnetometer);
// The 0x14 frame: an unused number 0, then the three Euler angles.
std::string taobotics_angle_frame(const std::array<float, 3>& angle_degree);

struct TaoboticsSample {
  std::array<float, 3> angular_velocity{0, 0, 0};
  std::array<float, 3> acceleration{0, 0, 9.8f};
  std::array<float, 3> magnetometer{0, 0, 0};
  std::array<float, 3> angle_degree{0, 0, 0};
};

class FakeTaoboticsImu {
 public:
  FakeTaoboticsImu();
  ~FakeTaoboticsImu();

  PtyPair& pty() { return pty_; }
  // Writes a motion frame and an angle frame every `period` until stopped.
  void stream(TaoboticsSample sample, std::chrono::microseconds period);
  void set_sample(const TaoboticsSample& sample);
  std::size_t sets_sent() const { return sets_sent_.load(); }
  void stop();

 private:
  PtyPair pty_;
  std::mutex mutex_;
  TaoboticsSample sample_;
  std::chrono::microseconds period_{10000};
  std::atomic<bool> streaming_{false};
  std::atomic<std::size_t> sets_sent_{0};
  std::jthread thread_;
};

}  // namespace tarvic_core::testing_support
