#pragma once
// The receive thread of an IMU reader, in the control process: takes the loopback datagrams
// of its own reader child, parses them as data and hands each record over whole.
//
// Its socket is bound by the caller before the thread starts, so a port that is taken fails
// the start instead of a thread. Only datagrams from the child's send address count; a bad
// datagram is dropped and counted, with at most one error line per interval. The thread ends
// on a stop request or when its child has ended (logged at error level); the last record
// stays where it was stored.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "tarvic_core/hardware/imu_reader/imu_reader_datagram.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::imu_reader {

struct ReceiverOptions {
  std::string device;                 // the device path, for log lines
  std::string log_name;               // "USB IMU Hipnuc ": the family's name in error lines
  bool check_frequency = false;       // log the number of records once a second
  std::size_t datagram_limit = 256;   // bytes read per datagram
  net::Endpoint sender;               // the reader child's send address
  std::function<void(const ImuRecord&)> store;
  std::chrono::milliseconds error_line_interval{1000};
  std::chrono::milliseconds poll_slice{50};  // how often stop and child are looked at
};

class ReceiveThread {
 public:
  ReceiveThread(net::UdpSocket socket, ReceiverOptions options);
  ~ReceiveThread();
  ReceiveThread(const ReceiveThread&) = delete;
  ReceiveThread& operator=(const ReceiveThread&) = delete;

  // The reader child whose end ends the thread (set once it is started).
  void watch_child(pid_t pid) { child_.store(pid); }
  // Asks the thread to end without waiting: the end of its child is then no news to log.
  void request_stop() { thread_.request_stop(); }
  // Ends the thread and closes the socket (waits for the thread).
  void stop();
  bool running() const { return running_.load(); }

  std::uint64_t records() const { return records_.load(); }
  std::uint64_t bad_datagrams() const { return bad_.load(); }
  std::uint64_t foreign_datagrams() const { return foreign_.load(); }

 private:
  void run(std::stop_token stop);
  void take(std::string_view bytes, bool truncated);

  net::UdpSocket socket_;
  ReceiverOptions options_;
  std::atomic<pid_t> child_{-1};
  std::atomic<bool> running_{true};
  std::atomic<std::uint64_t> records_{0};
  std::atomic<std::uint64_t> bad_{0};
  std::atomic<std::uint64_t> foreign_{0};
  std::uint64_t bad_since_line_ = 0;
  std::chrono::steady_clock::time_point last_error_line_{};
  bool error_line_written_ = false;
  std::uint64_t receive_count_ = 0;
  std::chrono::steady_clock::time_point count_start_{};
  std::jthread thread_;
};

}  // namespace tarvic_core::imu_reader
