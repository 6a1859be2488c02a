#pragma once
// A stranger on the robot's network that floods a driver's socket, for the tests that a call
// keeps its deadline and the log stays bounded whatever arrives.
//
//   StrangerFlood flood(driver_endpoint, R"({"status": "OK"})");  // starts at once
//   ASSERT_TRUE(flood.wait_sent(2000, 1s));                       // under way before the call
//   ... the call, against a silent device ...
//   flood.stop();
//
// The stranger sends from its own 127.x.y.z (any port) on `senders` threads, in bursts as fast
// as the kernel takes them, so the driver's queue stays full even while the driver only reads
// and drops; it stops by itself after `longest`.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core::testing_support {

class StrangerFlood {
 public:
  StrangerFlood(net::Endpoint target, std::string payload,
                std::chrono::milliseconds longest = std::chrono::milliseconds(5000), int senders = 3);
  ~StrangerFlood();
  StrangerFlood(const StrangerFlood&) = delete;
  StrangerFlood& operator=(const StrangerFlood&) = delete;

  const std::string& host() const { return host_; }
  std::size_t sent() const { return sent_.load(); }
  // Waits until at least `count` datagrams went out.
  bool wait_sent(std::size_t count, std::chrono::milliseconds timeout) const;
  void stop();

 private:
  void run(std::stop_token token, const net::UdpSocket& socket, net::Endpoint target, std::string payload,
           std::chrono::milliseconds longest);

  std::string host_;
  std::vector<net::UdpSocket> sockets_;
  std::atomic<std::size_t> sent_{0};
  std::vector<std::jthread> threads_;
};

class ScriptedUdpDevice;
// The socket that first asked `device` (on `port`, when given): a driver's socket for a flood
// to aim at, once the driver has sent.
net::Endpoint asker_of(const ScriptedUdpDevice& device, std::optional<std::uint16_t> port = std::nullopt);

// Holds the process's log rate limit on one window for the life of the scope (its clock
// stands still), so a test sees how many lines each kind and device wrote at most; tell()
// writes the count lines of what was left out at once. The defaults come back at the end.
class FrozenLogWindow {
 public:
  FrozenLogWindow();
  ~FrozenLogWindow();
  FrozenLogWindow(const FrozenLogWindow&) = delete;
  FrozenLogWindow& operator=(const FrozenLogWindow&) = delete;
  void tell();
};

// Runs `call` `times` times while a stranger floods `target` with `payload`: the flood starts,
// fills the queue of the driver's socket, and goes on past the last call. Gives the longest
// call.
std::chrono::nanoseconds longest_flooded_call(const net::Endpoint& target, std::string payload, int times,
                                              const std::function<void()>& call);

// The lines of a flood, read off a log: how many (other than count lines) start with `text`,
// and how many more lines of `kind` the count lines of the rate limit say were left out.
struct BoundedLines {
  std::size_t written = 0;
  std::size_t left_out = 0;
};
BoundedLines bounded_lines(const std::vector<std::string>& messages, std::string_view text, std::string_view kind);

// One kind of line a flooded call writes: those that start with `text`, counted by the rate
// limit under `kind`.
struct FloodLines {
  std::string text;
  std::string kind;
  bool flood_writes_more = true;  // more lines than a window allows, so a count tells the rest
};

// One row of a family's flood table: `warm_up` makes one call before the flood and gives the
// driver's socket to flood; then `calls` calls run while a stranger floods it with `payload`.
struct FloodRow {
  std::string name;
  std::function<net::Endpoint()> warm_up;
  std::string payload;
  std::function<void()> call;
  int calls = 6;                    // one more than the lines a kind and device may write a window
  std::chrono::milliseconds limit;  // the call's time-outs plus the test's margin
  std::vector<FloodLines> lines;
};

// Runs each row with the log rate limit held on one window: every call within its limit, each
// kind of line written at least once and at most five times, with a count of what was left out
// where the flood wrote more, and no more than `most_lines` lines in all. `messages` reads the
// log, `clear` empties it.
void run_flood_rows(const std::vector<FloodRow>& rows, const std::function<std::vector<std::string>()>& messages,
                    const std::function<void()>& clear, std::size_t most_lines = 40);

}  // namespace tarvic_core::testing_support
