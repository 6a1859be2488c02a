// The timer main program's control step at 400 Hz (robot.control_period 0.0025) for ten
// seconds, paced by its fixed-interval scheduler, with the TCP hex server up and one client
// sending a heart beat every 100 ms, beside a bare clock_nanosleep(TIMER_ABSTIME) loop at the
// same period running at the same time. Counters: median, 99th percentile and largest
// deviation of the tick-to-tick period from 2.5 ms (microseconds) and the loop thread's CPU
// time per second of wall time, for both loops, and the ratios of the program's to the bare
// loop's. Every repetition runs the program in a fresh child process: the exit request that
// ends a run is never cleared in its process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "pacing_floor.hpp"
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

pacing_bench::PacingResult timer_program_run() {
  pacing_bench::PacingResult result;
  schedule_comm_update_init();
  schedule_robot_control_init();
  std::optional<net::Endpoint> bound;
  for (int i = 0; i < 200 && !bound; ++i) {
    bound = gl_s_raw().local_endpoint();
    if (!bound) std::this_thread::sleep_for(10ms);
  }
  if (!bound) return result;
  std::thread client(heart_beat_client, net::Endpoint{"127.0.0.1", bound->port});
  std::thread timer([] {
    std::this_thread::sleep_for(kRunTime);
    CallbackSystemExit::instance().request();
  });

  std::vector<Clock::time_point> ticks;
  ticks.reserve(static_cast<std::size_t>(kRunTime / std::chrono::duration<double>(kPeriodS)) + 100);
  pacing_bench::BareSleepLoop floor(kPeriodS);
  const double cpu_before = pacing_bench::thread_cpu_seconds();
  const auto wall_before = Clock::now();
  schedule_run_loop([&] { ticks.push_back(Clock::now()); });
  const double wall_s = std::chrono::duration<double>(Clock::now() - wall_before).count();
  const double cpu_s = pacing_bench::thread_cpu_seconds() - cpu_before;
  result.floor = floor.stop();
  timer.join();
  client.join();
  result.loop = pacing_bench::period_stats(ticks, kPeriodS, cpu_s, wall_s);
  result.ok = ticks.size() > 1;
  return result;
}

void BM_TimerProgramControlPeriod(benchmark::State& state) {
  for (auto _ : state) {
    const auto result = pacing_bench::run_in_child<pacing_bench::PacingResult>(timer_program_run);
    if (!result || !result->ok) {
      state.SkipWithError("the timer program did not run (no TCP hex server, or the child failed)");
      return;
    }
    pacing_bench::report(state, *result);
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
  std::fflush(nullptr);
  return 0;
}
