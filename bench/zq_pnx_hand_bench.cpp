// A hand driver's read against a fake hand on loopback, beside a plain round trip of the same
// request and reply bytes through the sockets layer to the same fake (the floor that the
// kernel and the loopback device set). The two alternate, and so does which goes first, so
// both see the same load. Counters give the median and 99th percentile of both, in
// microseconds, and the ratio of the medians; the aim is a driver within 1.5 times the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "tarvic_core/hardware/zq/zq_pnx_Inspire.hpp"
#include "tarvic_core/hardware/zq/zq_pnx_krt.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;

// The bench's own loopback address, so the fake may hold the hands' real ports.
constexpr const char* kHandHost = "127.77.0.1";

const std::string kInspireReply("\x90\xEB\x01\x0F\x11\xFE\x05\xE8\x03\x00\x00\xFF\xFF\x01\x00\x10\x27\x00\x80\x5A", 20);
const std::string kDexAngleReply = "1.5 -0.5 0 12 3e1 .25 ";

// A hand on kHandHost: answers every datagram on 2333 with the Inspire reply and every
// datagram on 2334 with the DexHand angle reply, until destroyed.
class FakeHand {
 public:
  FakeHand() {
    ctrl_ = net::UdpSocket::open();
    comm_ = net::UdpSocket::open();
    ready_ = ctrl_.bind_exclusive({kHandHost, pnx::PNXPort::PORT_CTRL}) &&
             comm_.bind_exclusive({kHandHost, pnx::PNXPort::PORT_COMM});
    if (ready_) thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  bool ready() const { return ready_; }

 private:
  void serve(std::stop_token stop) {
    std::array<std::uint8_t, 2048> buffer{};
    while (!stop.stop_requested()) {
      pollfd fds[2] = {{ctrl_.fd(), POLLIN, 0}, {comm_.fd(), POLLIN, 0}};
      if (::poll(fds, 2, 20) <= 0) continue;
      for (auto [sock, reply] : {std::pair{&ctrl_, &kInspireReply}, std::pair{&comm_, &kDexAngleReply}}) {
        const net::ReceiveResult r = sock->try_receive_from(buffer);
        if (r.status == net::IoStatus::OK) sock->send_to(*reply, r.from);
      }
    }
  }

  net::UdpSocket ctrl_;
  net::UdpSocket comm_;
  bool ready_ = false;
  std::jthread thread_;
};

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The floor: the same request out and its reply in, through the sockets layer alone.
class PlainTrip {
 public:
  explicit PlainTrip(int port) : to_{kHandHost, static_cast<std::uint16_t>(port)}, client_(net::UdpSocket::open()) {}
  double once(const std::string& request) {
    const auto start = Clock::now();
    if (!client_.send_to(request, to_)) return -1.0;
    const auto r = client_.receive_reply(buffer_, to_, start + std::chrono::seconds(1));
    return r.status == net::IoStatus::OK ? micros_since(start) : -1.0;
  }

 private:
  net::Endpoint to_;
  net::UdpSocket client_;
  std::array<std::uint8_t, 1024> buffer_{};
};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

template <class Driver>
void alternate(benchmark::State& state, PlainTrip& plain, const std::string& request, Driver driver) {
  std::vector<double> plain_times;
  std::vector<double> driver_times;
  bool plain_first = true;
  for (auto _ : state) {
    double plain_time = 0.0;
    double driver_time = 0.0;
    if (plain_first) plain_time = plain.once(request);
    auto start = Clock::now();
    const bool ok = driver();
    driver_time = ok ? micros_since(start) : -1.0;
    if (!plain_first) plain_time = plain.once(request);
    plain_first = !plain_first;
    if (plain_time < 0.0 || driver_time < 0.0) {
      state.SkipWithError("a reply was missing");
      return;
    }
    plain_times.push_back(plain_time);
    driver_times.push_back(driver_time);
  }
  const double plain_median = percentile(plain_times, 0.5);
  const double driver_median = percentile(driver_times, 0.5);
  state.counters["plain_median_us"] = plain_median;
  state.counters["plain_p99_us"] = percentile(plain_times, 0.99);
  state.counters["driver_median_us"] = driver_median;
  state.counters["driver_p99_us"] = percentile(driver_times, 0.99);
  state.counters["ratio_median"] = plain_median > 0.0 ? driver_median / plain_median : 0.0;
}

void BM_InspireGetPos_VsPlainRoundTrip(benchmark::State& state) {
  FakeHand fake;
  if (!fake.ready()) {
    state.SkipWithError("cannot bind the fake hand's ports");
    return;
  }
  pnx::InspireHand hand(kHandHost);
  PlainTrip plain(pnx::PNXPort::PORT_CTRL);
  const std::string request = hand.read_frame(pnx::inspire::Register::POS_ACT, 12);
  alternate(state, plain, request, [&] { return hand.get_pos().result == FunctionResult::SUCCESS; });
}
BENCHMARK(BM_InspireGetPos_VsPlainRoundTrip)->UseRealTime();

void BM_DexHandGetAngle_VsPlainRoundTrip(benchmark::State& state) {
  FakeHand fake;
  if (!fake.ready()) {
    state.SkipWithError("cannot bind the fake hand's ports");
    return;
  }
  pnx::DexHand hand(kHandHost);
  PlainTrip plain(pnx::PNXPort::PORT_COMM);
  alternate(state, plain, std::string(1, '\x02'),
            [&] { return hand.get_angle().result == FunctionResult::SUCCESS; });
}
BENCHMARK(BM_DexHandGetAngle_VsPlainRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Logger::instance().set_level(LoggerLevel::WARNING);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
