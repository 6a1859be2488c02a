// The timer main program's control step at 400 Hz (robot.control_period 0.0025) for ten
// seconds, paced by its fixed-interval scheduler, with the TCP hex server up and one client
// sending a heart beat every 100 ms. Counters: median, 99th percentile and largest deviation
// of the tick-to-tick period from 2.5 ms (microseconds), and the process's CPU time per
// second of wall time (all threads). The run ends the process's exit request, so it runs once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/hex_request.hpp"
#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/comm/hex/zq_comm_function_type.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_communication.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"
#include "tarvic_core/comm/hex/zq_comm_operation_type.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/comm/server/zq_comm_raw_server.hpp"
#include "tarvic_core/main/zq_main_timer_program.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kPeriodS = 0.0025;
constexpr auto kRunTime = 10s;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ByteArray heart_beat() {
  return testing_support::hex_request_bytes({.function_type = CommFunctionType::COMMUNICATION,
                                             .operation_mode = CommManagerV3Communication::HEART_BEAT,
                                             .read_write = CommOperationType::NONE});
}

// A client that sends a heart beat every 100 ms and reads the reply, until the exit request.
void heart_beat_client(net::Endpoint server) {
  auto stream = net::TcpStream::connect(server, Clock::now() + 2s);
  if (!stream) return;
  const ByteArray request = heart_beat();
  std::vector<std::uint8_t> buffer(256);
  while (!CallbackSystemExit::instance().wait_for(100ms)) {
    if (!stream->send_all(request, Clock::now() + 1s)) return;
    if (stream->receive_some(buffer, Clock::now() + 1s).status != net::IoStatus::OK) return;
  }
}

double percentile(std::vector<double> sorted_values, double fraction) {
  if (sorted_values.empty()) return 0;
  const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted_values.size()))) - 1;
  return sorted_values[std::min(index, sorted_values.size() - 1)];
}

void BM_TimerProgramControlPeriod(benchmark::State& state) {
  for (auto _ : state) {
    schedule_comm_update_init();
    schedule_robot_control_init();
    std::optional<net::Endpoint> bound;
    for (int i = 0; i < 200 && !bound; ++i) {
      bound = gl_s_raw().local_endpoint();
      if (!bound) std::this_thread::sleep_for(10ms);
    }
    if (!bound) {
      state.SkipWithError("the TCP hex server did not come up");
      return;
    }
    std::thread client(heart_beat_client, net::Endpoint{"127.0.0.1", bound->port});
    std::thread timer([] {
      std::this_thread::sleep_for(kRunTime);
      CallbackSystemExit::instance().request();
    });

    std::vector<Clock::time_point> ticks;
    ticks.reserve(static_cast<std::size_t>(kRunTime / std::chrono::duration<double>(kPeriodS)) + 100);
    const double cpu_before = cpu_seconds();
    const auto wall_before = Clock::now();
    schedule_run_loop([&] { ticks.push_back(Clock::now()); });
    const double wall_s = std::chrono::duration<double>(Clock::now() - wall_before).count();
    const double cpu_s = cpu_seconds() - cpu_before;
    timer.join();
    client.join();

    std::vector<double> deviations_us;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      const double period_s = std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count();
      deviations_us.push_back(std::abs(period_s - kPeriodS) * 1e6);
    }
    std::sort(deviations_us.begin(), deviations_us.end());
    state.counters["ticks"] = static_cast<double>(ticks.size());
    state.counters["median_dev_us"] = percentile(deviations_us, 0.5);
    state.counters["p99_dev_us"] = percentile(deviations_us, 0.99);
    state.counters["max_dev_us"] = deviations_us.empty() ? 0 : deviations_us.back();
    state.counters["cpu_s_per_s"] = wall_s > 0 ? cpu_s / wall_s : 0;
  }
}
BENCHMARK(BM_TimerProgramControlPeriod)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  set_process_arguments(argc, argv);
  gl_config_replace(TarvicConfig::from_document(Json{
      {"device_connected", false},
      {"log_level", "warning"},
      {"robot", {{"control_period", kPeriodS}}},
      {"comm", {{"enable", true}, {"use_raw", true}, {"bind_address", "127.0.0.1"}, {"raw_port", 0}}}}));
  Logger::instance().set_level(LoggerLevel::WARNING);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The TCP hex server thread is detached and may still be in its last accept wait.
  std::fflush(nullptr);
  std::_Exit(0);
}
