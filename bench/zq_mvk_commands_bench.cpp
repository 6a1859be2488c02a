// The smart actuator commands through the bound front module, against 12 fake actuators on
// loopback (each serving its sockets on a thread of its own), each beside a floor measured in
// the same iterations:
//   - fast_get_pvct_group and get_pvct_group (zq_mvk_v2) beside the raw batch (the same 12
//     requests and replies with plain socket calls) and one plain round trip;
//   - fast_get_pvct and get_pvct beside a plain echo of the same datagram;
//   - the cached group reading of zq_mvk_v2_subscribe beside a copy of the same 60 numbers.
// Subject and floor alternate (and swap which goes first). Counters: median and 99th
// percentile of both in microseconds and the ratio of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_front.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace {

using namespace tarvic_core;
using namespace tarvic_core::zq_mvk;
using Clock = std::chrono::steady_clock;
using Ips = std::span<const std::string>;

// The group size: every group read and full raw batch covers these twelve fakes, and the memcpy
// floor copies 5 × 12 = 60 doubles.
constexpr std::size_t kGroup = 12;
// One deadline for all replies of a raw batch, counted from after the last send, so twelve replies
// share 200 ms rather than getting 200 ms each.
constexpr auto kWait = std::chrono::milliseconds(200);

// Built once through get() and shared by every benchmark in the process, so all of them reuse the
// same twelve fakes and the same plain socket.
struct Rig {
  Rig() : plain(net::UdpSocket::open()) {
    gl_config_replace(TarvicConfig::from_document(Json::object()));  // the defaults, no file
    Logger::instance().set_level(LoggerLevel::ERROR);
    // A busy machine delaying a fake should slow an exchange, not lose it.
    gl_mvk_socket()->byte_socket_timeout = 0.2;
    gl_mvk_socket()->json_socket_timeout = 0.2;
    // Each fake is passed to the v2 module's init and then to comm with true before any benchmark
    // reads from it.
    const MvkFrontModule& v2 = zq_mvk_front_module("v2");
    for (std::size_t k = 0; k < kGroup; ++k) {
      actuators.push_back(std::make_unique<testing_support::FakeSmartActuator>());
      // Only the first value differs per fake (0 to 11); the other three are the same for all
      // twelve.
      actuators.back()->set_measured(float(k), 0.5f, 0.25f, 0.125f);
      ips.push_back(actuators.back()->host());
      v2.find<FunctionResult(std::string_view)>("init")(ips.back());
      v2.find<FunctionResult(std::string_view, bool)>("comm")(ips.back(), true);
    }
    // Bound to an ephemeral loopback port so the fakes' replies to the raw batch come back to this
    // socket.
    plain.bind({"127.0.0.1", 0});
  }

  // Sends all requests first, then takes `count` replies in whatever order they arrive, without
  // matching them to senders; any reply missing at the deadline fails the whole batch. With count
  // 1 this is a single plain round trip to ips[0].
  bool raw_batch(std::size_t count, std::uint16_t port, std::string_view request) {
    for (std::size_t k = 0; k < count; ++k) plain.send_to(request, {ips[k], port});
    std::uint8_t buffer[512];
    const auto deadline = Clock::now() + kWait;
    for (std::size_t k = 0; k < count; ++k) {
      if (plain.receive_from(buffer, deadline).status != net::IoStatus::OK) return false;
    }
    return true;
  }

  static Rig& get() {
    static Rig rig;
    return rig;
  }

  std::vector<std::unique_ptr<testing_support::FakeSmartActuator>> actuators;
  std::vector<std::string> ips;
  net::UdpSocket plain;
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes the samples by value so the caller's vector stays unsorted. Rounds to the nearest rank:
// for 2000 samples and p 0.99, 0.99 × 1999 + 0.5 = 1979.51 gives index 1979. Empty input yields 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size() - 1) + 0.5))];
}

// The second floor defaults to a value-initialized Floor, an empty std::function here, and is
// called only when second_name is given. It always runs after the pair and is never part of the
// alternation.
template <class Subject, class Floor>
void compare(benchmark::State& state, Subject subject, Floor floor, const char* floor_name, Floor second = {},
             const char* second_name = nullptr) {
  std::vector<double> subject_us, floor_us, second_us;
  bool swap = false;
  // Returns -1.0 for a failed body so a failure cannot be mistaken for a fast exchange.
  auto time = [](auto&& body) {
    const auto begin = Clock::now();
    const bool ok = body();
    return ok ? micros(Clock::now() - begin) : -1.0;
  };
  for (auto _ : state) {
    double s = 0, f = 0;
    // Odd iterations time the floor first and even ones the subject first, so neither always runs
    // on a warm path.
    if (swap) {
      f = time(floor);
      s = time(subject);
    } else {
      s = time(subject);
      f = time(floor);
    }
    swap = !swap;
    // One failure ends the run; the counters below are still computed from the samples gathered so
    // far.
    if (s < 0 || f < 0) {
      state.SkipWithError("no reply from a fake actuator");
      break;
    }
    subject_us.push_back(s);
    floor_us.push_back(f);
    if (second_name != nullptr) second_us.push_back(time(second));
    // With manual time the framework's reported time is the subject alone; floor and second times
    // appear only as counters.
    state.SetIterationTime(s / 1e6);
  }
  const double median = percentile(subject_us, 0.5), floor_median = percentile(floor_us, 0.5);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = percentile(subject_us, 0.99);
  state.counters[std::string(floor_name) + "_median_us"] = floor_median;
  state.counters[std::string(floor_name) + "_p99_us"] = percentile(floor_us, 0.99);
  // A ratio of 0 means the floor median was 0, as happens when no sample was kept.
  state.counters[std::string("ratio_to_") + floor_name] = floor_median > 0 ? median / floor_median : 0.0;
  if (second_name != nullptr) {
    const double second_median = percentile(second_us, 0.5);
    state.counters[std::string(second_name) + "_median_us"] = second_median;
    state.counters[std::string("ratio_to_") + second_name] = second_median > 0 ? median / second_median : 0.0;
  }
}

using Check = std::function<bool()>;

void BM_FastGetPvctGroup(benchmark::State& state) {
  Rig& rig = Rig::get();
  auto read = zq_mvk_front_module("v2").find<FastGroupPvctReading(Ips)>("fast_get_pvct_group");
  compare<Check, Check>(
      state,
      [&] {
        auto reading = read(rig.ips);
        // Success requires every per-actuator timeout entry to be zero.
        return std::all_of(reading.timeouts.begin(), reading.timeouts.end(), [](int t) { return t == 0; });
      },
      [&] { return rig.raw_batch(kGroup, 2335, "\x1d"); }, "raw_batch", [&] { return rig.raw_batch(1, 2335, "\x1d"); },
      "round_trip");
}

void BM_GetPvctGroup(benchmark::State& state) {
  Rig& rig = Rig::get();
  auto read = zq_mvk_front_module("v2").find<GroupPvctReading(Ips)>("get_pvct_group");
  // The floor's datagram text, sent as-is on port 2333.
  const std::string raw = R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})";
  compare<Check, Check>(
      state,
      [&] {
        auto reading = read(rig.ips);
        return std::all_of(reading.timeouts.begin(), reading.timeouts.end(), [](int t) { return t == 0; });
      },
      [&] { return rig.raw_batch(kGroup, 2333, raw); }, "raw_batch", [&] { return rig.raw_batch(1, 2333, raw); },
      "round_trip");
}

void BM_FastGetPvct(benchmark::State& state) {
  Rig& rig = Rig::get();
  auto read = zq_mvk_front_module("v2").find<FastPvctReading(std::string_view)>("fast_get_pvct");
  compare<Check, Check>(
      state, [&] { return read(rig.ips[0]).timeout == 0; }, [&] { return rig.raw_batch(1, 2335, "\x1d"); }, "echo");
}

void BM_GetPvct(benchmark::State& state) {
  Rig& rig = Rig::get();
  auto read = zq_mvk_front_module("v2").find<PvctReading(std::string_view)>("get_pvct");
  const std::string raw = R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})";
  compare<Check, Check>(
      state, [&] { return !read(rig.ips[0]).timeout; }, [&] { return rig.raw_batch(1, 2333, raw); }, "echo");
}

void BM_SubscribedGroupReading(benchmark::State& state) {
  Rig& rig = Rig::get();
  const MvkFrontModule& module = zq_mvk_front_module("v2_subscribe");
  // A function-local static, so the subscribe calls and the 50 ms pause before the first cached
  // read happen only the first time this benchmark runs in the process.
  static const bool subscribed = [&] {
    auto subscribe = module.find<FunctionResult(std::string_view, bool)>("subscribe");
    for (const auto& ip : rig.ips) subscribe(ip, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  }();
  (void)subscribed;
  auto read = module.find<FastGroupPvctReading(Ips)>("fast_get_pvct_group");
  std::array<double, 5 * kGroup> source{}, target{};
  compare<Check, Check>(
      state,
      [&] {
        auto reading = read(rig.ips);
        benchmark::DoNotOptimize(reading);
        // Success is judged by the result field, not by per-actuator timeouts.
        return reading.result == FunctionResult::SUCCESS;
      },
      [&] {
        std::memcpy(target.data(), source.data(), sizeof source);
        benchmark::DoNotOptimize(target);
        return true;
      },
      "memcpy");
  // Every fake is unsubscribed after the timed loop.
  for (const auto& ip : rig.ips) module.find<FunctionResult(std::string_view, bool)>("subscribe")(ip, false);
}

// Fixed iteration counts; with manual time each reported iteration is the subject's own measured
// time.
BENCHMARK(BM_FastGetPvctGroup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_GetPvctGroup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_FastGetPvct)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_GetPvct)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_SubscribedGroupReading)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
