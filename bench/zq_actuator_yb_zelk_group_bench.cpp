// One control period of a 12-member protocol-v2 actuator group on the connected platform
// (upload, then download with POSITION targets) against 12 fake drives on loopback, beside the
// two bare module calls that period makes (get_pvc_pt_group, set_input_position_pt_group),
// measured in the same loop and alternating which goes first. Counters: median and 99th
// percentile of both (microseconds) and their ratios, heap allocations per period of both,
// and log lines written per period.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_yb_zelk_v2_group.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_v2.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace {
// Counts every call to the replaced global operator new from any thread, including the fake
// drives' thread if it allocates; only differences between two loads are reported.
std::atomic<long long> g_allocations{0};
}  // namespace

// A size of 0 is passed to malloc as 1, so a zero-byte request still gets a unique non-null
// pointer; a failed malloc throws std::bad_alloc.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both delete forms release with free because the replaced new allocates with malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kDrives = 12;
// The explicit length of 17 keeps the embedded zero bytes, which the plain C-string constructor
// would stop at. This reply is sent unchanged to every datagram a fake drive receives.
const std::string kFastReply("\x1a\x00\x00\xc0\x3f\x00\x00\x00\xc0\x00\x00\x80\x3e\x07\x00\x00\x00", 17);

// Twelve drives answering every fast frame at once, served by one thread.
class FakeFastDrives {
 public:
  FakeFastDrives() {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 64 && sockets_.size() < kDrives; ++attempt) {
      sockets_.clear();
      ips_.clear();
      const int block = 64 + static_cast<int>(random() % 180);
      for (std::size_t k = 0; k < kDrives; ++k) {
        std::string ip = "127." + std::to_string(block) + "." + std::to_string(120 + k) + ".1";
        net::UdpSocket socket = net::UdpSocket::open();
        if (!socket.bind_exclusive({ip, 10000})) break;
        sockets_.push_back(std::move(socket));
        ips_.push_back(ip);
      }
    }
    // The pipe is the stop signal for the serving thread; if it cannot be made, both ends stay -1.
    if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    // The thread starts even when fewer than 12 sockets bound, so the destructor always has a
    // thread to join.
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeFastDrives() {
    // One byte on the pipe wakes poll. The descriptors are closed only after the join, so the
    // thread never polls a closed one.
    if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : stop_) {
      if (fd >= 0) ::close(fd);
    }
  }
  bool ready() const { return sockets_.size() == kDrives; }
  const std::vector<std::string>& ips() const { return ips_; }

 private:
  // The pollfds are built in socket order with the stop pipe last, so fds[k] belongs to
  // sockets_[k]. A poll error just polls again. Each readable socket is drained until a receive is
  // not OK, and every request gets kFastReply back to its sender.
  void serve() {
    std::vector<pollfd> fds;
    for (auto& socket : sockets_) fds.push_back({socket.fd(), POLLIN, 0});
    fds.push_back({stop_[0], POLLIN, 0});
    std::array<std::uint8_t, 2048> buffer{};
    for (;;) {
      if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
      // The stop pipe is checked before any requests are served, so datagrams still pending at
      // shutdown go unanswered.
      if (fds.back().revents != 0) return;
      for (std::size_t k = 0; k < sockets_.size(); ++k) {
        if (fds[k].revents == 0) continue;
        for (;;) {
          net::ReceiveResult received = sockets_[k].try_receive_from(buffer);
          if (received.status != net::IoStatus::OK) break;
          sockets_[k].send_to(kFastReply, received.from);
        }
      }
    }
  }

  std::vector<net::UdpSocket> sockets_;
  std::vector<std::string> ips_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// Takes the index as floor(fraction * (n - 1)) on a sorted copy. With 500 samples, 0.99 gives 494
// and 0.5 gives 249.
double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

std::atomic<long long> g_log_lines{0};
// Installed as the console writer, so each log line is counted instead of printed.
void count_line(std::string_view, void*) { g_log_lines.fetch_add(1, std::memory_order_relaxed); }

void BM_V2GroupPeriod12BesideBareCalls(benchmark::State& state) {
  gl_config_replace(TarvicConfig::from_document(Json::object()));
  FakeFastDrives drives;
  if (!drives.ready()) {
    state.SkipWithError("no free loopback addresses for the fake drives");
    return;
  }
  // The previous hardware selection is kept so it can be restored before either return below.
  HardwareSelection previous = HardwareInterface::instance().install(
      {HardwareType::X64, std::make_shared<HardwareX64>(hardware_select_drivers(
                              Json{{"hardware_layer", "tarvic-core"}, {"yb_zelk", {{"version", "v2"}}}}))});
  auto members = std::make_shared<ActuatorYBZELKV2List>();
  for (const auto& ip : drives.ips()) members->push_back(std::make_shared<ActuatorYBZELKV2>(ip));
  ActuatorYBZELKV2Group group(members);
  // The target of 0.5 matches the `positions` the bare calls send, so both sides carry the same
  // targets.
  for (auto& member : *members) member->set_target_position_control(0.5, std::nullopt, std::nullopt);
  // The first period sends the mode change (and prints its lists); the loop times the
  // steady periods after it.
  group.upload();
  group.download();

  const std::vector<double> positions(kDrives, 0.5), zeros(kDrives, 0.0);
  auto period = [&] {
    group.upload();
    group.download();
    return (*members)[0]->flag_timeout == FlagState::CLEAR;
  };
  auto bare = [&] {
    auto read = yb_zelk_v2::get_pvc_pt_group(drives.ips());
    yb_zelk_v2::set_input_position_pt_group(
        {.server_ips = drives.ips(), .positions = positions, .velocitys = zeros, .torques = zeros});
    return std::all_of(read.timeouts.begin(), read.timeouts.end(), [](int t) { return t == 0; });
  };

  // Every line at any level counts.
  const LoggerLevel previous_level = Logger::instance().level();
  // Level and writer are put back before either outcome is reported.
  Logger::instance().set_level(LoggerLevel::DEBUG);
  Logger::instance().set_console_writer(&count_line, nullptr);
  std::vector<double> op_us, floor_us;
  long long op_allocations = 0, floor_allocations = 0, log_lines = 0;
  bool op_first = true;
  const auto timed = [](auto&& call, std::vector<double>& into, long long& allocations) {
    const long long before = g_allocations.load();
    const auto start = Clock::now();
    const bool ok = call();
    into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    allocations += g_allocations.load() - before;
    return ok;
  };
  bool ok = true;
  for (auto _ : state) {
    const long long lines_before = g_log_lines.load();
    // The order alternates so neither side always runs right after the other. Because `&&`
    // short-circuits, a failure skips the second call and ends the loop.
    if (op_first) {
      ok = timed(period, op_us, op_allocations) && timed(bare, floor_us, floor_allocations);
    } else {
      ok = timed(bare, floor_us, floor_allocations) && timed(period, op_us, op_allocations);
    }
    log_lines += g_log_lines.load() - lines_before;
    op_first = !op_first;
    if (!ok) break;
  }
  Logger::instance().set_console_writer(nullptr, nullptr);
  Logger::instance().set_level(previous_level);
  HardwareInterface::instance().install(std::move(previous));
  if (!ok) {
    state.SkipWithError("a fake drive did not answer");
    return;
  }
  // n is the number of timed periods, and it divides the allocation counts of both sides.
  const double n = static_cast<double>(op_us.size());
  const double op_median = percentile(op_us, 0.5), floor_median = percentile(floor_us, 0.5);
  const double op_p99 = percentile(op_us, 0.99), floor_p99 = percentile(floor_us, 0.99);
  state.counters["median_us"] = op_median;
  state.counters["floor_median_us"] = floor_median;
  state.counters["ratio_median"] = floor_median > 0 ? op_median / floor_median : 0.0;
  state.counters["p99_us"] = op_p99;
  state.counters["floor_p99_us"] = floor_p99;
  state.counters["ratio_p99"] = floor_p99 > 0 ? op_p99 / floor_p99 : 0.0;
  state.counters["allocs_per_period"] = static_cast<double>(op_allocations) / n;
  state.counters["floor_allocs_per_period"] = static_cast<double>(floor_allocations) / n;
  state.counters["log_lines_per_period"] = static_cast<double>(log_lines) / n;
}
// With 1000 iterations, each side goes first in 500 of them.
BENCHMARK(BM_V2GroupPeriod12BesideBareCalls)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
