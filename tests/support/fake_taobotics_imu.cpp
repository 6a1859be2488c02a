/*
 * Encodes Taobotics frames and plays the IMU on a PtyPair. FakeTaoboticsImu's thread writes one
 * motion frame plus one angle frame per period while streaming_ is set. stream() and set_sample()
 * hand it the sample and period under mutex_, and the thread copies them before encoding. stop(),
 * which the destructor also runs, joins the thread, so nothing more is written.
 */
#include "support/fake_taobotics_imu.hpp"

#include <unistd.h>

#include <bit>
#include <cerrno>

namespace tarvic_core::testing_support {

// This is a reflected CRC-16 starting at 0xFFFF. Each byte is XORed into the low end, then the
// value is shifted right eight times, XORing 0xA001 whenever a 1 bit falls out.
std::uint16_t taobotics_test_crc(const std::string& bytes) {
  std::uint16_t crc = 0xFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int i = 0; i < 8; ++i) {
      const bool low = (crc & 1) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1);
      if (low) crc ^= 0xA001;
    }
  }
  return crc;
}

std::string taobotics_frame(const std::vector<float>& numbers) {
  std::string frame("\xAA\x55", 2);
  // The length byte counts the four zero bytes and the floats: four numbers give 4 + 16 = 20, and
  // the ten of a motion frame give 44.
  frame.push_back(static_cast<char>(4 + 4 * numbers.size()));
  frame.append(4, '\0');
  for (float value : numbers) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
  // The CRC covers everything after AA 55 (the length byte, the zero bytes and the numbers) and is
  // appended low byte first.
  const std::uint16_t crc = taobotics_test_crc(frame.substr(2));
  frame.push_back(static_cast<char>(crc & 0xFF));
  frame.push_back(static_cast<char>(crc >> 8));
  return frame;
}

std::string taobotics_motion_frame(const std::array<float, 3>& angular_velocity,
                                   const std::array<float, 3>& acceleration,
                                   const std::array<float, 3>& magnetometer) {
  std::vector<float> numbers{0};
  numbers.insert(numbers.end(), angular_velocity.begin(), angular_velocity.end());
  numbers.insert(numbers.end(), acceleration.begin(), acceleration.end());
  numbers.insert(numbers.end(), magnetometer.begin(), magnetometer.end());
  return taobotics_frame(numbers);
}

std::string taobotics_angle_frame(const std::array<float, 3>& angle_degree) {
  return taobotics_frame({0, angle_degree[0], angle_degree[1], angle_degree[2]});
}

FakeTaoboticsImu::FakeTaoboticsImu() {
  thread_ = std::jthread([this](std::stop_token stop) {
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
      if (!streaming_.load() || std::chrono::steady_clock::now() < next) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      TaoboticsSample sample;
      std::chrono::microseconds period;
      {
        std::lock_guard lock(mutex_);
        sample = sample_;
        period = period_;
      }
      const std::string set = taobotics_motion_frame(sample.angular_velocity, sample.acceleration,
                                                     sample.magnetometer) +
                              taobotics_angle_frame(sample.angle_degree);
      // A failed write (stop requested, no reader within the pty's limit, or an error) ends the
      // thread for good.
      if (!pty_.write(set, stop)) return;
      ++sets_sent_;
      // next starts at construction time, so after a later stream() the first set and the one
      // after it both go out at once; only then is one set sent per period.
      next += period;
      // A reader that fell behind gets the next set at once, not a burst of missed ones.
      if (next < std::chrono::steady_clock::now()) next = std::chrono::steady_clock::now();
    }
  });
}

FakeTaoboticsImu::~FakeTaoboticsImu() { stop(); }

void FakeTaoboticsImu::stream(TaoboticsSample sample, std::chrono::microseconds period) {
  std::lock_guard lock(mutex_);
  sample_ = sample;
  period_ = period;
  streaming_ = true;
}

void FakeTaoboticsImu::set_sample(const TaoboticsSample& sample) {
  std::lock_guard lock(mutex_);
  sample_ = sample;
}

void FakeTaoboticsImu::stop() {
  streaming_ = false;
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tarvic_core::testing_support
