// The smart actuator transports against fake actuators on loopback (each fake serves its
// sockets on a thread of its own), each beside a floor measured in the same iterations:
//   - the byte (GET_PVCT) and JSON ("/measured") group exchanges with 12 actuators, beside the
//     raw batch (the same 12 datagrams sent and their 12 replies collected with plain socket
//     calls) and beside one plain round trip;
//   - the single byte and JSON exchanges, beside a plain echo of the same datagram.
// Subject and floor alternate (and swap which goes first), so both see the same load. The
// counters give the median and 99th percentile of both in microseconds and the ratio of the
// medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_byte.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_json.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace {

using namespace tarvic_core;
using namespace tarvic_core::zq_mvk;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kGroup = 12;
constexpr auto kWait = std::chrono::milliseconds(200);

// Twelve fake actuators registered with one shared socket set, as most generations run. The
// set waits longer than the system's 0.01 s, so that a busy machine delaying a fake counts as
// a slow exchange rather than a lost one.
struct Rig {
  Rig() : set(std::make_shared<MVKSocket>(MVKSocketOptions{.timeout_time = 0.2})), plain(net::UdpSocket::open()) {
    Logger::instance().set_level(LoggerLevel::ERROR);
    for (std::size_t k = 0; k < kGroup; ++k) {
      actuators.push_back(std::make_unique<testing_support::FakeSmartActuator>());
      actuators.back()->set_measured(float(k), 0.5f, 0.25f, 0.125f);
      ips.push_back(actuators.back()->host());
      auto record = std::make_shared<MVK>(ips.back());
      record->comm_enable = true;
      gl_mvk_group().add_mvk(ips.back(), record);
      gl_mvk_socket_group().add_socket(ips.back(), set);
    }
    plain.bind({"127.0.0.1", 0});
  }

  // One datagram to each of `count` actuators, then their replies, with plain socket calls.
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
  std::shared_ptr<MVKSocket> set;
  net::UdpSocket plain;
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Runs subject and floor alternately, reports the subject's times to the framework and both
// distributions (and a second floor when given) as counters.
template <class Subject, class Floor, class Second>
void compare(benchmark::State& state, Subject subject, Floor floor, const char* floor_name, Second second,
             const char* second_name) {
  std::vector<double> subject_us, floor_us, second_us;
  bool swap = false;
  for (auto _ : state) {
    auto time = [](auto&& body) {
      const auto begin = Clock::now();
      const bool ok = body();
      return ok ? micros(Clock::now() - begin) : -1.0;
    };
    double s = 0, f = 0;
    if (swap) {
      f = time(floor);
      s = time(subject);
    } else {
      s = time(subject);
      f = time(floor);
    }
    swap = !swap;
    if (s < 0 || f < 0) {
      state.SkipWithError("no reply from a fake actuator");
      break;
    }
    subject_us.push_back(s);
    floor_us.push_back(f);
    if (second_name != nullptr) second_us.push_back(time(second));
    state.SetIterationTime(s / 1e6);
  }
  const double median = percentile(subject_us, 0.5);
  const double floor_median = percentile(floor_us, 0.5);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = percentile(subject_us, 0.99);
  state.counters[std::string(floor_name) + "_median_us"] = floor_median;
  state.counters[std::string(floor_name) + "_p99_us"] = percentile(floor_us, 0.99);
  state.counters[std::string("ratio_to_") + floor_name] = floor_median > 0 ? median / floor_median : 0.0;
  if (second_name != nullptr) {
    const double second_median = percentile(second_us, 0.5);
    state.counters[std::string(second_name) + "_median_us"] = second_median;
    state.counters[std::string("ratio_to_") + second_name] = second_median > 0 ? median / second_median : 0.0;
  }
}

constexpr bool kNoSecond() { return true; }

void BM_ByteGroupGetPvct(benchmark::State& state) {
  Rig& rig = Rig::get();
  const std::vector<Bytes> requests(kGroup, Bytes{0x1D});
  compare(
      state,
      [&] {
        auto response = fast_protocol_group_send_recv(rig.ips, MVKPort::PORT_FAST, requests);
        return response && std::all_of(response->entries.begin(), response->entries.end(),
                                       [](const auto& entry) { return entry.second.has_value(); });
      },
      [&] { return rig.raw_batch(kGroup, 2335, "\x1d"); }, "raw_batch",
      [&] { return rig.raw_batch(1, 2335, "\x1d"); }, "round_trip");
}

void BM_JsonGroupMeasured(benchmark::State& state) {
  Rig& rig = Rig::get();
  const std::string raw = R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})";
  compare(
      state,
      [&] {
        std::vector<Json> requests(kGroup, Json{{"method", "GET"}, {"reqTarget", "/measured"}});
        auto response = json_protocol_group_send_recv(rig.ips, MVKPort::PORT_CTRL, requests);
        if (!response) return false;
        for (const auto& [ip, entry] : response->items()) {
          if (!entry.is_object() || entry["return"] != 0) return false;
        }
        return true;
      },
      [&] { return rig.raw_batch(kGroup, 2333, raw); }, "raw_batch", [&] { return rig.raw_batch(1, 2333, raw); },
      "round_trip");
}

void BM_ByteSingleGetPvct(benchmark::State& state) {
  Rig& rig = Rig::get();
  const Bytes request{0x1D};
  compare(
      state, [&] { return fast_protocol_send_recv(rig.ips[0], MVKPort::PORT_FAST, request).has_value(); },
      [&] { return rig.raw_batch(1, 2335, "\x1d"); }, "echo", kNoSecond, nullptr);
}

void BM_JsonSingleMeasured(benchmark::State& state) {
  Rig& rig = Rig::get();
  const std::string raw = R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})";
  compare(
      state,
      [&] {
        Json request{{"method", "GET"}, {"reqTarget", "/measured"}};
        return json_protocol_send_recv(rig.ips[0], MVKPort::PORT_CTRL, request).has_value();
      },
      [&] { return rig.raw_batch(1, 2333, raw); }, "echo", kNoSecond, nullptr);
}

BENCHMARK(BM_ByteGroupGetPvct)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_JsonGroupMeasured)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_ByteSingleGetPvct)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_JsonSingleMeasured)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
