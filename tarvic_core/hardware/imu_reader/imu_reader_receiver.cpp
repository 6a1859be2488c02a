/*
 * Runs the receive loop for a reader's loopback socket on a jthread started by the constructor.
 * Each wait is bounded by poll_slice, so between datagrams the loop looks at the stop request and
 * the watched child. Datagrams from the sender go to take, which parses them, passes good records
 * to store and keeps the counters; datagrams from any other address are only counted. When the
 * child has ended, queued datagrams are drained, the end is logged and the loop stops. running_
 * becomes false when run returns or after stop has joined.
 */
#include "tarvic_core/hardware/imu_reader/imu_reader_receiver.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/process/zq_process_child.hpp"

namespace tarvic_core::imu_reader {

namespace {

// -1 is the value run uses when the child was reaped elsewhere; an exit with code 1 gives "exit
// status 1".
std::string status_text(int status) {
  if (status == -1) return "status unknown";
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("signal {}", WTERMSIG(status));
  return fmt::format("status {}", status);
}

}  // namespace

ReceiveThread::ReceiveThread(net::UdpSocket socket, ReceiverOptions options)
    : socket_(std::move(socket)), options_(std::move(options)) {
  // Setting count_start_ before the thread starts makes the first rate window count from
  // construction.
  count_start_ = std::chrono::steady_clock::now();
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ReceiveThread::~ReceiveThread() { stop(); }

// A second call, such as the destructor's after an explicit stop, finds the thread not joinable
// and only sets running_.
void ReceiveThread::stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void ReceiveThread::run(std::stop_token stop) {
  // A datagram longer than datagram_limit comes back marked truncated and is dropped in take.
  std::vector<std::uint8_t> buffer(options_.datagram_limit);
  while (!stop.stop_requested()) {
    const auto result =
        socket_.receive_from(buffer, std::chrono::steady_clock::now() + options_.poll_slice);
    if (result.status == net::IoStatus::OK) {
      if (result.from != options_.sender) {
        ++foreign_;
        continue;
      }
      take(std::string_view(reinterpret_cast<const char*>(buffer.data()), result.size), result.truncated);
      continue;
    }
    if (result.status == net::IoStatus::ERROR) {
      Logger::instance().print_error(
          fmt::format("{}{} socket receive error: {}", options_.log_name, options_.device, std::strerror(errno)));
      break;
    }
    // This is reached on any status other than OK or ERROR; while no child is watched (pid -1),
    // the loop simply keeps polling.
    const pid_t child = child_.load();
    if (child > 0) {
      auto status = process_child_poll(child);
      // Reaped elsewhere already (a program's exit watcher reaps every ended child).
      if (!status && ::kill(child, 0) != 0 && errno == ESRCH) status = -1;
      // When a stop was requested, an ended child is expected, so the loop leaves without draining
      // or logging.
      if (status && stop.stop_requested()) break;  // stopped on purpose: nothing to tell
      if (status) {
        // What the child sent before it ended is still queued.
        for (;;) {
          const auto rest = socket_.try_receive_from(buffer);
          if (rest.status != net::IoStatus::OK) break;
          if (rest.from == options_.sender) {
            take(std::string_view(reinterpret_cast<const char*>(buffer.data()), rest.size), rest.truncated);
          }
        }
        Logger::instance().print_error(fmt::format("{}{} reader process ended ({}); the last values stay",
                                                   options_.log_name, options_.device, status_text(*status)));
        break;
      }
    }
  }
  // Replacing the socket with an empty one releases it on the receive thread itself, before
  // running_ turns false.
  socket_ = net::UdpSocket();
  running_ = false;
}

// Error lines are rate limited. The first bad datagram always logs; later ones log only once
// error_line_interval has passed since the last line. Each line reports every datagram dropped
// since the previous line; with the default interval, 30 bad datagrams in the next half second are
// reported together on the next line written at least a second later.
void ReceiveThread::take(std::string_view bytes, bool truncated) {
  std::string error;
  std::optional<ImuRecord> record;
  if (truncated) {
    error = fmt::format("datagram longer than {} bytes", options_.datagram_limit);
  } else {
    record = parse_imu_datagram(bytes, error);
  }
  if (!record) {
    ++bad_;
    ++bad_since_line_;
    const auto now = std::chrono::steady_clock::now();
    if (!error_line_written_ || now - last_error_line_ >= options_.error_line_interval) {
      Logger::instance().print_error(fmt::format("{}{} socket receive error: {} ({} bad datagrams dropped)",
                                                 options_.log_name, options_.device, error, bad_since_line_));
      error_line_written_ = true;
      last_error_line_ = now;
      bad_since_line_ = 0;
    }
    return;
  }
  // store runs on the receive thread and may be empty, in which case the record is only counted.
  if (options_.store) options_.store(*record);
  ++records_;
  if (options_.check_frequency) {
    ++receive_count_;
    // The window is checked only when a record arrives, so a logged count can cover more than one
    // second.
    if (std::chrono::steady_clock::now() - count_start_ >= std::chrono::seconds(1)) {
      Logger::instance().print_info(
          fmt::format("子线程 usb_imu = {} receive_count = {}", options_.device, receive_count_));
      receive_count_ = 0;
      count_start_ = std::chrono::steady_clock::now();
    }
  }
}

}  // namespace tarvic_core::imu_reader
