// Round trip of a JSON read request through a real loopback UDP datagram server that runs the
// JSON channel, beside the same server loop echoing the same datagram (the floor that the
// kernel and the loopback device set on this machine). The two alternate, and so does which
// goes first, so both see the same load. After the Google Benchmark table it prints the
// median and 99th percentile of both round trips and the ratio of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/comm/server/zq_comm_channel_threads.hpp"

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;

constexpr auto kIoTimeout = std::chrono::seconds(5);

const std::string kReadRequest =
    R"({"app": {"control_period": 1, "robot_type": 1, "robot_serial_number_1": 1, "robot_serial_number_2": 1}, )"
    R"("robot": {"flag_servo_on": 1, "joint_position": 1, "joint_velocity": 1}, "task": {"robot_task_state": 1}})";

// A datagram server loop on 127.0.0.1 in a thread of its own, until destroyed.
class LoopbackServer {
 public:
  explicit LoopbackServer(DatagramChannelServer::Handler handler)
      : server_({.name = "bench server",
                 .settings = {.bind_address = "127.0.0.1", .port = 0},
                 .receive_limit = CommProtocolJson::RECEIVE_DATA_MAX_LENGTH,
                 .handler = std::move(handler)}),
        thread_([this](std::stop_token stop) { server_.run(stop); }) {
    endpoint_ = server_.wait_bound(std::chrono::seconds(2)).value_or(net::Endpoint{});
  }
  const net::Endpoint& endpoint() const { return endpoint_; }

 private:
  DatagramChannelServer server_;
  std::jthread thread_;
  net::Endpoint endpoint_;
};

std::map<std::string, std::vector<double>>& samples() {
  static std::map<std::string, std::vector<double>> all;
  return all;
}

// One client socket and its round trips to one server; the time in microseconds, negative
// when no reply came.
class RoundTrip {
 public:
  explicit RoundTrip(DatagramChannelServer::Handler handler)
      : server_(std::move(handler)), client_(net::UdpSocket::open()), buffer_(4096) {
    client_.bind({"127.0.0.1", 0});
  }
  bool ready() const { return server_.endpoint().port != 0 && client_.valid(); }
  double once(const std::string& request) {
    const auto start = Clock::now();
    if (!client_.send_to(request, server_.endpoint())) return -1.0;
    const auto reply = client_.receive_reply(buffer_, server_.endpoint(), start + kIoTimeout);
    if (reply.status != net::IoStatus::OK) return -1.0;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }

 private:
  LoopbackServer server_;
  net::UdpSocket client_;
  std::vector<std::uint8_t> buffer_;
};

std::optional<std::string> echo(std::span<const std::uint8_t> data) { return std::string(data.begin(), data.end()); }

void BM_ReadRequest_EchoAndJson(benchmark::State& state) {
  RoundTrip echo_trip(echo);
  RoundTrip json_trip(json_channel_reply);
  if (!echo_trip.ready() || !json_trip.ready()) {
    state.SkipWithError("cannot start the loopback servers");
    return;
  }
  auto& echo_times = samples()["echo"];
  auto& json_times = samples()["json"];
  echo_times.clear();
  json_times.clear();
  bool echo_first = true;
  for (auto _ : state) {
    double echo_time = 0.0;
    double json_time = 0.0;
    if (echo_first) {
      echo_time = echo_trip.once(kReadRequest);
      json_time = json_trip.once(kReadRequest);
    } else {
      json_time = json_trip.once(kReadRequest);
      echo_time = echo_trip.once(kReadRequest);
    }
    echo_first = !echo_first;
    if (echo_time < 0.0 || json_time < 0.0) {
      state.SkipWithError("a reply was missing");
      break;
    }
    echo_times.push_back(echo_time);
    json_times.push_back(json_time);
  }
}
BENCHMARK(BM_ReadRequest_EchoAndJson)->UseRealTime();

// The channel alone, without the network: one request in, its reply text out.
void BM_ChannelOnly(benchmark::State& state) {
  CorvelInterface board;
  CommProtocolJson channel(&board);
  const std::span request(reinterpret_cast<const std::uint8_t*>(kReadRequest.data()), kReadRequest.size());
  for (auto _ : state) benchmark::DoNotOptimize(channel.serve(request));
}
BENCHMARK(BM_ChannelOnly);

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

void print_summary() {
  const auto& echo_times = samples()["echo"];
  const auto& json_times = samples()["json"];
  const double echo_median = percentile(echo_times, 0.5);
  const double json_median = percentile(json_times, 0.5);
  std::printf("\nJSON read request round trip on loopback, microseconds (median / 99th percentile)\n");
  std::printf("echo %7.2f / %7.2f (%zu)   json %7.2f / %7.2f (%zu)   json/echo median %.3f\n", echo_median,
              percentile(echo_times, 0.99), echo_times.size(), json_median, percentile(json_times, 0.99),
              json_times.size(), echo_median > 0.0 ? json_median / echo_median : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  auto& robot = CorvelInterface::instance().corvel_robot;
  robot.set(CorvelRobot::joint_position, Json::array({0.1, -0.25, 1.5, 0.0, 2.75, -3.0}));
  robot.set(CorvelRobot::joint_velocity, Json::array({0.0, 0.01, -0.02, 0.0, 0.0, 0.5}));
  Logger::instance().set_level(LoggerLevel::WARNING);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
