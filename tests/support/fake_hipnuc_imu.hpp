#pragma once
// A HiPNUC IMU for tests: encodes frames as the device sends them, and plays the device on
// a pty pair, streaming IMU solution frames at a rate and recording what it was told.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_pair.hpp"

namespace tarvic_core::testing_support {

// The values of one IMU solution packet (tag 0x91).
struct HipnucSolution {
  std::uint8_t id = 1;
  std::uint32_t timestamp_ms = 0;
  float acc[3] = {0, 0, 1};
  float gyr[3] = {0, 0, 0};
  float mag[3] = {0, 0, 0};
  float euler[3] = {0, 0, 0};  // roll, pitch, yaw
  float quat[4] = {1, 0, 0, 0};  // w, x, y, z
};

// CRC-16/XMODEM, written apart from the code under test.
std::uint16_t hipnuc_test_crc(const std::string& bytes, std::uint16_t crc = 0);
// A whole frame: 5A A5, length, CRC, payload.
std::string hipnuc_frame(const std::string& payload);
// The 76 bytes of a 0x91 packet after its tag (75 used, one spare) and the whole packet.
std::string hipnuc_solution_data(const HipnucSolution& solution);
std::string hipnuc_solution_packet(const HipnucSolution& solution);
std::string hipnuc_le16(int value);
std::string hipnuc_le32(std::uint32_t value);
std::string hipnuc_f32(float value);

class FakeHipnucImu {
 public:
  FakeHipnucImu();
  ~FakeHipnucImu();

  PtyPair& pty() { return pty_; }
  // Starts writing one solution frame every `period` once the start command came (or at once
  // when `wait_for_command` is false: an IMU that streams already).
  void stream(HipnucSolution solution, std::chrono::microseconds period, bool wait_for_command = true);
  void set_solution(const HipnucSolution& solution);
  // What the reader wrote to the device so far.
  std::string received();
  // Waits until `text` was received.
  bool wait_received(const std::string& text, std::chrono::milliseconds timeout);
  std::size_t frames_sent() const { return frames_sent_.load(); }
  void stop();

 private:
  PtyPair pty_;
  std::mutex mutex_;
  std::string received_;
  HipnucSolution solution_;
  std::chrono::microseconds period_{10000};
  std::atomic<bool> streaming_{false};
  std::atomic<bool> wait_for_command_{true};
  std::atomic<std::size_t> frames_sent_{0};
  std::jthread thread_;
};

}  // namespace tarvic_core::testing_support
