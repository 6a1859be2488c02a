// The smart encoder and IO board exchanges against fake devices on loopback (each fake serves
// its sockets on a thread of its own), each beside a floor measured in the same iterations:
//   - get_measured of one encoder, beside a plain round trip of the same 65-byte request;
//   - getInfo of one IO board, beside a plain round trip of the same 44-byte request;
//   - a JSON group request to 12 encoders, beside one plain round trip and beside the raw
//     batch (the same 12 datagrams sent and their 12 replies collected with plain calls).
// Subject and floor alternate (and swap which goes first), so both see the same load. The
// counters give the median and 99th percentile of both in microseconds and the ratio of the
// medians (aims: within 2 for the single exchanges, within 3 of one round trip for the group).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/scripted_udp_device.hpp"
#include "tarvic_core/hardware/zq/zq_ioboard_typea.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_model.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_predefine.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_ctrl.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_protocol_json.hpp"
#include "tarvic_core/hardware/zq/zq_mvj_socket.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;
using testing_support::DeviceAction;
using testing_support::DeviceRequest;

constexpr std::size_t kGroup = 12;
constexpr auto kWait = std::chrono::milliseconds(200);
constexpr std::string_view kMeasured = R"({"method": "GET", "reqTarget": "/measured", "reply_enable": true})";
constexpr std::string_view kReadInfo = R"({"method": "READ", "cmdTarget": "READ_INFO"})";

// Twelve fake encoders on one shared socket set (time-out longer than the system's 1.0 s is
// not needed: a lost reply ends the run with an error) and one fake IO board.
struct Rig {
  Rig()
      : set(std::make_shared<zq_mvj::MVJSocket>(zq_mvj::MVJSocketOptions{.timeout_time = 0.2})),
        board("", {2335}),
        plain(net::UdpSocket::open()) {
    Logger::instance().set_level(LoggerLevel::ERROR);
    for (std::size_t k = 0; k < kGroup; ++k) {
      encoders.push_back(std::make_unique<testing_support::ScriptedUdpDevice>("", std::vector<std::uint16_t>{2333}));
      const std::string body = R"({"status": "OK", "angle": )" + std::to_string(10 * k) + R"(.5, "radian": 0.183})";
      encoders.back()->respond(2333, [body](const DeviceRequest&) { return std::vector<DeviceAction>{{.bytes = body}}; });
      ips.push_back(encoders.back()->host());
      auto record = std::make_shared<zq_mvj::MVJ>(ips.back());
      record->comm_enable = true;
      zq_mvj::gl_mvj_group().add_mvj(ips.back(), record);
      zq_mvj::gl_mvj_socket_group().add_socket(ips.back(), set);
    }
    board.respond(2335, [](const DeviceRequest&) {
      return std::vector<DeviceAction>{{.bytes = R"({"status": "OK", "system_state": true, "emergency_state": false, )"
                                                 R"("voltage_value": 47.5, "voltage_value_precent": 80, )"
                                                 R"("robot_charging_level": 3, "robot_charging_state": 1})"}};
    });
    plain.bind({"127.0.0.1", 0});
  }

  // One datagram to each of `hosts`, then their replies, with plain socket calls.
  bool raw_batch(const std::vector<std::string>& hosts, std::size_t count, std::uint16_t port, std::string_view request) {
    for (std::size_t k = 0; k < count; ++k) plain.send_to(request, {hosts[k], port});
    std::uint8_t buffer[1024];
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

  std::shared_ptr<zq_mvj::MVJSocket> set;
  std::vector<std::unique_ptr<testing_support::ScriptedUdpDevice>> encoders;
  std::vector<std::string> ips;
  testing_support::ScriptedUdpDevice board;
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
  auto time = [](auto&& body) {
    const auto begin = Clock::now();
    const bool ok = body();
    return ok ? micros(Clock::now() - begin) : -1.0;
  };
  for (auto _ : state) {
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
      state.SkipWithError("no reply from a fake device");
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

bool no_second() { return true; }

void BM_MvjGetMeasured(benchmark::State& state) {
  Rig& rig = Rig::get();
  compare(
      state, [&] { return !zq_mvj::get_measured(rig.ips[0]).timeout; },
      [&] { return rig.raw_batch(rig.ips, 1, 2333, kMeasured); }, "round_trip", no_second, nullptr);
}

void BM_IoBoardGetInfo(benchmark::State& state) {
  Rig& rig = Rig::get();
  const std::vector<std::string> board{rig.board.host()};
  compare(
      state, [&] { return zq_ioboard_typea::getInfo(board[0]).result == FunctionResult::SUCCESS; },
      [&] { return rig.raw_batch(board, 1, 2335, kReadInfo); }, "round_trip", no_second, nullptr);
}

void BM_MvjJsonGroup12(benchmark::State& state) {
  Rig& rig = Rig::get();
  compare(
      state,
      [&] {
        std::vector<Json> requests(kGroup, Json{{"method", "GET"}, {"reqTarget", "/measured"}});
        auto response = zq_mvj::json_protocol_group_send_recv(rig.ips, zq_mvj::MVJPort::PORT_CTRL, requests);
        if (!response) return false;
        for (const auto& [ip, entry] : response->items()) {
          if (!entry.is_object() || entry["return"] != 0) return false;
        }
        return true;
      },
      [&] { return rig.raw_batch(rig.ips, 1, 2333, kMeasured); }, "round_trip",
      [&] { return rig.raw_batch(rig.ips, kGroup, 2333, kMeasured); }, "raw_batch");
}

BENCHMARK(BM_MvjGetMeasured)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_IoBoardGetInfo)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_MvjJsonGroup12)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
