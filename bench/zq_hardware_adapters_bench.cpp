// The smart actuator operations through the x64 platform (zq_mvk_v2 bound by the driver
// selection) against 12 fake actuators on loopback, each beside floors measured in the same
// iterations:
//   - zq_mvk_get_pvct_fast_group and zq_mvk_get_pvct_group beside the raw batch (the same 12
//     requests and replies with plain socket calls), one plain round trip and the bare
//     front-module call;
//   - zq_mvk_set_position_control_fast beside a raw send of the same 13 bytes and the bare
//     front-module call.
// Subject and floors alternate in turn. Counters: median and 99th percentile in microseconds
// of each, and the ratios of the subject's median to each floor's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_front.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_protocol_fast.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;
using Ips = std::span<const std::string>;

// Number of fake actuators the rig starts and every group call addresses.
constexpr std::size_t kGroup = 12;
// One deadline shared by all replies of a raw batch.
constexpr auto kWait = std::chrono::milliseconds(200);
const std::string kJsonRead = R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})";

// Built once and shared by all three benchmarks: it loads an empty configuration, lowers logging,
// shortens the smart actuator socket timeouts, builds the x64 platform with the v2 driver, then
// starts kGroup fake actuators and runs init and comm on each before binding the plain socket.
struct Rig {
  Rig() : plain(net::UdpSocket::open()) {
    gl_config_replace(TarvicConfig::from_document(Json::object()));
    Logger::instance().set_level(LoggerLevel::ERROR);
    zq_mvk::gl_mvk_socket()->byte_socket_timeout = 0.2;
    zq_mvk::gl_mvk_socket()->json_socket_timeout = 0.2;
    platform = std::make_unique<HardwareX64>(
        hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"zq_mvk", {{"version", "v2"}}}}));
    for (std::size_t k = 0; k < kGroup; ++k) {
      actuators.push_back(std::make_unique<testing_support::FakeSmartActuator>());
      // Each actuator reports its own index as the first measured value, so their replies differ.
      actuators.back()->set_measured(float(k), 0.5f, 0.25f, 0.125f);
      ips.push_back(actuators.back()->host());
      platform->zq_mvk().zq_mvk_init({.ip = ips.back()});
      platform->zq_mvk().zq_mvk_comm({.ip = ips.back()});
    }
    plain.bind({"127.0.0.1", 0});
  }

  // All requests go out before any reply is read, and the replies then share one deadline; any
  // receive that is not OK fails the batch, while the contents and sender of replies are not
  // checked.
  bool raw_batch(std::size_t count, std::uint16_t port, std::string_view request) {
    for (std::size_t k = 0; k < count; ++k) plain.send_to(request, {ips[k], port});
    std::uint8_t buffer[512];
    const auto deadline = Clock::now() + kWait;
    for (std::size_t k = 0; k < count; ++k) {
      if (plain.receive_from(buffer, deadline).status != net::IoStatus::OK) return false;
    }
    return true;
  }

  // The function-local static is built on first use, so the first benchmark pays for setup before
  // its timed loop.
  static Rig& get() {
    static Rig rig;
    return rig;
  }

  std::unique_ptr<HardwareX64> platform;
  std::vector<std::unique_ptr<testing_support::FakeSmartActuator>> actuators;
  std::vector<std::string> ips;
  net::UdpSocket plain;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size() - 1) + 0.5))];
}

using Body = std::function<bool()>;

// Every iteration runs the subject once and each floor once, with the subject's slot moving; with
// three floors it runs first, second, third, then last, and repeats.
void compare(benchmark::State& state, const Body& subject, const std::vector<std::pair<std::string, Body>>& floors) {
  std::vector<double> subject_us;
  std::vector<std::vector<double>> floor_us(floors.size());
  auto time = [](const Body& body) {
    const auto begin = Clock::now();
    const bool ok = body();
    // A failed body is recorded as -1 so the caller can detect it.
    return ok ? std::chrono::duration<double, std::micro>(Clock::now() - begin).count() : -1.0;
  };
  std::size_t turn = 0;
  for (auto _ : state) {
    // The subject's place among the floors moves every iteration.
    const std::size_t place = turn++ % (floors.size() + 1);
    double s = 0;
    bool failed = false;
    for (std::size_t k = 0; k <= floors.size(); ++k) {
      if (k == place) {
        s = time(subject);
        // Subject and floor failures are gathered first, so the whole turn is checked at once.
        failed |= s < 0;
      }
      if (k < floors.size()) {
        const double f = time(floors[k].second);
        failed |= f < 0;
        floor_us[k].push_back(f);
      }
    }
    if (failed) {
      state.SkipWithError("no reply from a fake actuator");
      break;
    }
    subject_us.push_back(s);
    // Under UseManualTime only the subject's time counts as the iteration time; floors show up
    // only in the counters.
    state.SetIterationTime(s / 1e6);
  }
  const double median = percentile(subject_us, 0.5);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = percentile(subject_us, 0.99);
  for (std::size_t k = 0; k < floors.size(); ++k) {
    const double floor_median = percentile(floor_us[k], 0.5);
    state.counters[floors[k].first + "_median_us"] = floor_median;
    state.counters[floors[k].first + "_p99_us"] = percentile(floor_us[k], 0.99);
    // The ratio is reported as 0 when a floor's median is 0, so nothing is divided by 0.
    state.counters["ratio_to_" + floors[k].first] = floor_median > 0 ? median / floor_median : 0.0;
  }
}

// An answer counts only when the call succeeded and every per-actuator timeout entry is zero.
template <class Answer>
bool all_answered(const Answer& answer) {
  return answer.result == FunctionResult::SUCCESS &&
         std::all_of(answer.timeouts.begin(), answer.timeouts.end(), [](auto t) { return t == 0; });
}

// The fast group read is compared with the same one-byte request sent raw to port 2335 on all
// twelve actuators, with one raw round trip, and with the front-module function looked up by name.
void BM_PlatformFastGetPvctGroup(benchmark::State& state) {
  Rig& rig = Rig::get();
  auto front = zq_mvk::zq_mvk_front_module("v2").find<zq_mvk::FastGroupPvctReading(Ips)>("fast_get_pvct_group");
  compare(state, [&] { return all_answered(rig.platform->zq_mvk().zq_mvk_get_pvct_fast_group({.ips = rig.ips})); },
          {{"raw_batch", [&] { return rig.raw_batch(kGroup, 2335, "\x1d"); }},
           {"round_trip", [&] { return rig.raw_batch(1, 2335, "\x1d"); }},
           {"front", [&] { return all_answered(front(rig.ips)); }}});
}

// The same comparison for the JSON group read, using the JSON request on port 2333.
void BM_PlatformGetPvctGroup(benchmark::State& state) {
  Rig& rig = Rig::get();
  auto front = zq_mvk::zq_mvk_front_module("v2").find<zq_mvk::GroupPvctReading(Ips)>("get_pvct_group");
  compare(state, [&] { return all_answered(rig.platform->zq_mvk().zq_mvk_get_pvct_group({.ips = rig.ips})); },
          {{"raw_batch", [&] { return rig.raw_batch(kGroup, 2333, kJsonRead); }},
           {"round_trip", [&] { return rig.raw_batch(1, 2333, kJsonRead); }},
           {"front", [&] { return all_answered(front(rig.ips)); }}});
}

// The frame for the raw floor is encoded once, before timing; raw_send does not wait for any
// reply.
void BM_PlatformSetPositionControlFast(benchmark::State& state) {
  Rig& rig = Rig::get();
  auto front = zq_mvk::zq_mvk_front_module("v2").find<FunctionResult(std::string_view, double, double, double)>(
      "fast_set_position_control");
  const zq_mvk::Bytes frame = *zq_mvk::protocol_fast::encode_frame(zq_mvk::MVKFastCommandWord::SET_POSITION_CONTROL,
                                                                 {1.5, 0.0, 0.0});
  const net::Endpoint to{rig.ips[0], 2335};
  compare(state,
          [&] {
            return rig.platform->zq_mvk().zq_mvk_set_position_control_fast({.ip = rig.ips[0], .command_position = 1.5}) ==
                   FunctionResult::SUCCESS;
          },
          {{"raw_send", [&] { return rig.plain.send_to(frame, to); }},
           {"front", [&] { return front(rig.ips[0], 1.5, 0.0, 0.0) == FunctionResult::SUCCESS; }}});
}

// Iteration counts are fixed, so every benchmark collects the same number of samples for its
// percentiles.
BENCHMARK(BM_PlatformFastGetPvctGroup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_PlatformGetPvctGroup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_PlatformSetPositionControlFast)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
