// Protocols v1 and v2 of the older actuator line against 12 fake drives on loopback (one thread
// serving their sockets, each drive on its own 127.x.y.z at ports 2333 and 10000), beside floors measured in the
// same loop: `get_pvc` beside a plain UDP round trip of the same datagrams, and the group
// calls beside a raw burst (12 plain datagrams sent, then 12 replies collected from the same
// fakes). Each iteration runs the operation and its floor once, alternating which goes first;
// the counters give median and 99th percentile of both (microseconds) and their ratios.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tarvic_core/hardware/yb/yb_zelk_v1.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace {

using namespace tarvic_core;
namespace v1 = tarvic_core::yb_zelk_v1;
using Clock = std::chrono::steady_clock;

// Sets how many fake drives must bind before any benchmark runs, and so the size of every group
// call and burst here.
constexpr std::size_t kDrives = 12;
const std::string kPvcRequest = R"({"method": "GET", "reqTarget": "/m1/CVP"})";
const std::string kPvcReply =
    R"({"status": "OK", "reqTarget": "/m1/CVP", "position": 1.25, "velocity": -3.5, "current": 0.05})";
// The length is given explicitly because the literal holds zero bytes, which would otherwise end
// the string early; the fakes return these 17 bytes to any datagram arriving on port 10000.
const std::string kFastReply("\x1a\x00\x00\xc0\x3f\x00\x00\x00\xc0\x00\x00\x80\x3e\x07\x00\x00\x00", 17);
const std::string kPositionReply =
    R"({"status": "OK", "reqTarget": "/m1/setPosition", "position": 1.25, "velocity": -3.5, "current": 0.05})";

// Twelve drives answering every request at once, served by one thread.
class FakeDrives {
 public:
  // Tries up to 64 random address blocks until all twelve drives bind exclusively on both ports;
  // if every attempt fails, ready() stays false but the serving thread still starts.
  FakeDrives() {
    std::mt19937 random(std::random_device{}());
    // Each attempt starts from empty vectors, so a half-bound earlier block leaves no stale
    // sockets behind.
    for (int attempt = 0; attempt < 64 && sockets_.size() < kDrives; ++attempt) {
      sockets_.clear();
      fast_.clear();
      ips_.clear();
      const int block = 64 + static_cast<int>(random() % 180);
      for (std::size_t k = 0; k < kDrives; ++k) {
        std::string ip = "127." + std::to_string(block) + "." + std::to_string(100 + k) + ".1";
        net::UdpSocket socket = net::UdpSocket::open();
        net::UdpSocket fast = net::UdpSocket::open();
        // Breaking here leaves fewer than kDrives sockets, which makes the outer loop try another
        // block.
        if (!socket.bind_exclusive({ip, 2333}) || !fast.bind_exclusive({ip, 10000})) break;
        sockets_.push_back(std::move(socket));
        fast_.push_back(std::move(fast));
        ips_.push_back(ip);
      }
    }
    // The write end of this pipe later wakes poll() in serve() so the thread can end.
    if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    // Started only after the socket vectors are final, because serve() indexes into them without
    // locking.
    thread_ = std::thread([this] { serve(); });
  }
  // Writing one byte makes the last pollfd readable so serve() returns; the join comes before
  // closing the pipe so the thread never polls a closed descriptor.
  ~FakeDrives() {
    if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : stop_) {
      if (fd >= 0) ::close(fd);
    }
  }
  bool ready() const { return sockets_.size() == kDrives; }
  const std::vector<std::string>& ips() const { return ips_; }

 private:
  // The pollfd order is the twelve control sockets, then the twelve fast sockets, then the stop
  // pipe; the index mapping below depends on it.
  void serve() {
    std::vector<pollfd> fds;
    for (auto& socket : sockets_) fds.push_back({socket.fd(), POLLIN, 0});
    for (auto& socket : fast_) fds.push_back({socket.fd(), POLLIN, 0});
    fds.push_back({stop_[0], POLLIN, 0});
    std::array<std::uint8_t, 2048> buffer{};
    for (;;) {
      // A failed poll, such as one interrupted by a signal, is simply retried; the one-second
      // timeout only bounds each wait.
      if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
      // Stop is checked before serving, so pending requests are dropped at shutdown.
      if (fds.back().revents != 0) return;
      for (std::size_t k = 0; k < 2 * sockets_.size(); ++k) {
        if (fds[k].revents == 0) continue;
        const bool is_fast = k >= sockets_.size();
        net::UdpSocket& socket = is_fast ? fast_[k - sockets_.size()] : sockets_[k];
        // Drains every queued datagram on a readable socket, so a burst of requests is answered in
        // a single wake-up.
        for (;;) {
          net::ReceiveResult received = socket.try_receive_from(buffer);
          if (received.status != net::IoStatus::OK) break;
          std::string_view request(reinterpret_cast<const char*>(buffer.data()), received.size);
          // For example, kPvcRequest contains "CVP" and gets kPvcReply, the setPosition request
          // gets kPositionReply, and anything on a fast socket gets kFastReply.
          const std::string& reply = is_fast                                       ? kFastReply
                                     : request.find("CVP") != std::string_view::npos ? kPvcReply
                                                                                    : kPositionReply;
          socket.send_to(reply, received.from);
        }
      }
    }
  }

  std::vector<net::UdpSocket> sockets_, fast_;
  std::vector<std::string> ips_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// A function-local static, so the fakes are built on the first benchmark that needs them and are
// shared by all later ones.
FakeDrives& drives() {
  static FakeDrives fakes;
  return fakes;
}

// A plain client: what the kernel and loopback cost without the protocol module.
class PlainClient {
 public:
  // Port 0 lets the kernel pick a free port, to which the fakes send their replies.
  PlainClient() : socket_(net::UdpSocket::open()) { socket_.bind({"127.0.0.1", 0}); }
  // Sends `request` to each address, then collects as many replies.
  bool burst(const std::vector<std::string>& ips, const std::string& request, std::uint16_t port = 2333) {
    for (const auto& ip : ips) socket_.send_to(request, net::Endpoint{ip, port});
    // One deadline covers the whole burst, not each reply.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::array<std::uint8_t, 1024> buffer{};
    // Replies are counted, not matched to senders, so any `ips.size()` datagrams complete the
    // burst.
    for (std::size_t k = 0; k < ips.size(); ++k) {
      if (socket_.receive_from(buffer, deadline).status != net::IoStatus::OK) return false;
    }
    return true;
  }

 private:
  net::UdpSocket socket_;
};

// Uses the nearest lower rank without interpolation; samples are taken by value so sorting leaves
// the caller's vector unchanged. With 2000 samples, 0.99 picks index floor(0.99 * 1999) = 1979 and
// 0.5 picks index 999.
double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
  return samples[index];
}

template <class Operation, class Floor>
void measure(benchmark::State& state, Operation operation, Floor floor) {
  // A partial bind would make group calls wait on addresses with no fake behind them.
  if (!drives().ready()) {
    state.SkipWithError("no free loopback addresses for the fake drives");
    return;
  }
  std::vector<double> op_us, floor_us;
  // Swapping which side runs first each iteration keeps either from always running right after the
  // other.
  bool op_first = true;
  const auto timed = [](auto&& call, std::vector<double>& into) {
    const auto start = Clock::now();
    const bool ok = call();
    into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return ok;
  };
  for (auto _ : state) {
    bool ok = true;
    if (op_first) {
      // If the first call fails, `&&` skips the second, and the run is then aborted below.
      ok = timed(operation, op_us) && timed(floor, floor_us);
    } else {
      ok = timed(floor, floor_us) && timed(operation, op_us);
    }
    op_first = !op_first;
    if (!ok) {
      state.SkipWithError("a fake drive did not answer");
      return;
    }
  }
  const double op_median = percentile(op_us, 0.5), floor_median = percentile(floor_us, 0.5);
  const double op_p99 = percentile(op_us, 0.99), floor_p99 = percentile(floor_us, 0.99);
  state.counters["median_us"] = op_median;
  state.counters["floor_median_us"] = floor_median;
  // The guard keeps an empty or zero floor from producing a division by zero.
  state.counters["ratio_median"] = floor_median > 0 ? op_median / floor_median : 0.0;
  state.counters["p99_us"] = op_p99;
  state.counters["floor_p99_us"] = floor_p99;
  state.counters["ratio_p99"] = floor_p99 > 0 ? op_p99 / floor_p99 : 0.0;
}

void BM_GetPvcBesideRoundTrip(benchmark::State& state) {
  PlainClient client;
  // The empty-string fallback only keeps the indexing valid; measure() skips before calling when
  // the drives are not ready.
  const std::vector<std::string> one = {drives().ips().empty() ? std::string() : drives().ips()[0]};
  measure(
      state, [&] { return v1::get_pvc(one[0]).result == FunctionResult::SUCCESS; },
      [&] { return client.burst(one, kPvcRequest); });
}
// A fixed iteration count makes both sample vectors the same length for the percentiles.
BENCHMARK(BM_GetPvcBesideRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_GetPvcGroup12BesideRawBurst(benchmark::State& state) {
  PlainClient client;
  measure(
      state,
      [&] {
        auto lists = v1::get_pvc_group(drives().ips());
        return std::all_of(lists.outcomes.begin(), lists.outcomes.end(),
                           [](FunctionResult r) { return r == FunctionResult::SUCCESS; });
      },
      [&] { return client.burst(drives().ips(), kPvcRequest); });
}
BENCHMARK(BM_GetPvcGroup12BesideRawBurst)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_SetPositionGroup12BesideRawBurst(benchmark::State& state) {
  PlainClient client;
  // One position and one zero feed-forward value per drive, matching the values in the floor's
  // request below.
  const std::vector<Json> positions(kDrives, Json(0.5)), zeros(kDrives, Json(0.0));
  const std::string request = json_dumps(Json{{"method", "SET"}, {"reqTarget", "/m1/setPosition"}, {"reply_enable", true},
                                              {"position", 0.5}, {"velocity_ff", 0.0}, {"current_ff", 0.0}});
  measure(
      state,
      [&] {
        auto lists = v1::set_position_group(
            {.server_ips = drives().ips(), .positions = positions, .velocity_ffs = zeros, .current_ffs = zeros});
        return std::all_of(lists.outcomes.begin(), lists.outcomes.end(),
                           [](FunctionResult r) { return r == FunctionResult::SUCCESS; });
      },
      [&] { return client.burst(drives().ips(), request); });
}
BENCHMARK(BM_SetPositionGroup12BesideRawBurst)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_V2GetPvcGroup12BesideRawBurst(benchmark::State& state) {
  PlainClient client;
  // The same text as kPvcRequest, sent to port 2333.
  const std::string request = R"({"method": "GET", "reqTarget": "/m1/CVP"})";
  measure(
      state,
      [&] {
        auto lists = yb_zelk_v2::get_pvc_group({.server_ips = drives().ips()});
        return std::all_of(lists.outcomes.begin(), lists.outcomes.end(),
                           [](FunctionResult r) { return r == FunctionResult::SUCCESS; });
      },
      [&] { return client.burst(drives().ips(), request); });
}
BENCHMARK(BM_V2GetPvcGroup12BesideRawBurst)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_V2GetPvcPtGroup12BesideRawBurst(benchmark::State& state) {
  PlainClient client;
  // A single byte is enough for the floor, since the fakes answer any datagram on port 10000 with
  // the same fixed reply.
  const std::string frame(1, '\x1a');
  measure(
      state,
      [&] {
        auto lists = yb_zelk_v2::get_pvc_pt_group(drives().ips());
        // This call's success is judged by every entry of `timeouts` being zero rather than by
        // outcomes.
        return std::all_of(lists.timeouts.begin(), lists.timeouts.end(), [](int t) { return t == 0; });
      },
      [&] { return client.burst(drives().ips(), frame, 10000); });
}
BENCHMARK(BM_V2GetPvcPtGroup12BesideRawBurst)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
