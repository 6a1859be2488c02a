// The smart actuator drivers' own cost of one control period (upload, then download in
// POSITION, steady state) for a 12-joint robot, as 12 single drivers and as one group of 12,
// on a platform that answers at once with readings. Beside it, in the same iterations, the
// floor: copying 12 motor records' target layer to their output layer. Counters: the
// period and the floor in ns and their ratio; the same platform calls alone (platform_ns:
// the group's answer lists are built per read) and the drivers' own share over the floor
// (driver_ratio); the allocations and log lines per period made by the drivers.
//
// Then the same period end to end: the connected platform with the v2 front module, fast
// forms, against 12 fake actuators on loopback, beside one plain UDP round trip of the same
// datagram to one of the fakes, taken in turns (median and 99th percentile in microseconds,
// ratio of the medians).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tarvic_core/actuator/zq_actuator_zq_mvk.hpp"
#include "tarvic_core/actuator/zq_actuator_zq_mvk_group.hpp"
#include "tarvic_core/config/zq_config.hpp"
#include "support/fake_smart_actuator.hpp"
#include "tarvic_core/hardware/zq/zq_mvk_socket.hpp"
#include "tarvic_core/hardware/zq_hardware_disconnect.hpp"
#include "tarvic_core/hardware/zq_hardware_import.hpp"
#include "tarvic_core/hardware/zq_hardware_x64.hpp"
#include "tarvic_core/hardware/zq_hardware_interface.hpp"
#include "tarvic_core/hardware/zq_hardware_usb_imu.hpp"
#include "tarvic_core/hardware/zq_hardware_yb_zelk.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

// --- allocation count ------------------------------------------------------------------------

namespace {
std::atomic<long long> g_allocations{0};
thread_local int g_in_platform = 0;  // allocations of the platform's answers are its own
}  // namespace

void* operator new(std::size_t size) {
  if (g_in_platform == 0) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kJoints = 12;
constexpr int kRepeats = 64;  // periods per timed batch, so the clock's own cost stays small

// --- a platform that answers at once ------------------------------------------------------------

class InstantZqMvk : public ZqMvkDeviceFree {
 public:
  ActuatorPvctAnswer zq_mvk_get_pvct(const HardwareIpArgs&) override { return reading(); }
  ActuatorPvctAnswer zq_mvk_get_pvct_fast(const HardwareIpArgs&) override { return reading(); }
  ActuatorPvctGroupAnswer zq_mvk_get_pvct_group(const HardwareIpsArgs& args) override { return readings(args); }
  ActuatorPvctGroupAnswer zq_mvk_get_pvct_fast_group(const HardwareIpsArgs& args) override { return readings(args); }

 private:
  static ActuatorPvctAnswer reading() {
    return {.has_values = true, .position = 0.5, .velocity = 0.1, .current = 0.2, .torque = 0.3, .timeout = 0};
  }
  static ActuatorPvctGroupAnswer readings(const HardwareIpsArgs& args) {
    ++g_in_platform;
    const std::size_t n = args.ips.size();
    ActuatorPvctGroupAnswer answer{.has_values = true,
                                   .positions = std::vector<std::optional<double>>(n, 0.5),
                                   .velocities = std::vector<std::optional<double>>(n, 0.1),
                                   .currents = std::vector<std::optional<double>>(n, 0.2),
                                   .torques = std::vector<std::optional<double>>(n, 0.3),
                                   .timeouts = std::vector<std::optional<int>>(n, 0)};
    --g_in_platform;
    return answer;
  }
};

class InstantPlatform : public HardwareBase {
 public:
  InstantPlatform() : HardwareBase(families()) {}
  std::string_view platform_name() const override { return "InstantPlatform"; }

 private:
  static HardwareDrivers families() {
    HardwareDrivers drivers;
    drivers.zq_mvk = std::make_unique<InstantZqMvk>();
    drivers.zq_mvj = std::make_unique<ZqMvjDeviceFree>();
    drivers.ethernet_sensor = std::make_unique<EthernetSensorDeviceFree>();
    drivers.ioboard = std::make_unique<IoBoardDeviceFree>();
    drivers.yb_zelk = std::make_unique<YbZelkNotOffered>("InstantPlatform");
    drivers.usb_imu = std::make_unique<UsbImuPlaceholders>("InstantPlatform");
    return drivers;
  }
};

std::atomic<long long> g_log_lines{0};
void count_line(std::string_view, void*) { g_log_lines.fetch_add(1, std::memory_order_relaxed); }

// Installs the instant platform and counts log lines for the life of a benchmark.
struct InstantRig {
  InstantRig() {
    gl_config_replace(TarvicConfig::from_document(Json::object()));
    previous = HardwareInterface::instance().install({HardwareType::X64, std::make_shared<InstantPlatform>()});
    Logger::instance().set_level(LoggerLevel::DEBUG);  // every line the drivers write counts
    Logger::instance().set_console_writer(&count_line, nullptr);
  }
  ~InstantRig() {
    Logger::instance().set_console_writer(nullptr, nullptr);
    HardwareInterface::instance().install(previous);
  }
  HardwareSelection previous;
};

// The floor: the six values of a motor record's target layer copied to its output layer.
struct Layer {
  int mode = 0;
  double position = 0, velocity = 0, acceleration = 0, kinetic = 0, current = 0;
};
struct Record {
  Layer target, output;
};

std::vector<std::shared_ptr<ActuatorZQMVK>> make_actuators() {
  std::vector<std::shared_ptr<ActuatorZQMVK>> actuators;
  for (std::size_t k = 0; k < kJoints; ++k) {
    auto actuator = std::make_shared<ActuatorZQMVK>("192.168.137." + std::to_string(100 + k),
                                                    ActuatorZQMVKType::MVK_TYPE_R4410);
    actuator->target_control_mode = ActuatorControlMode::POSITION;
    actuator->target_position_control_kp = 20.0;
    actuators.push_back(std::move(actuator));
  }
  return actuators;
}

// Times `period` and the floor in alternating batches and reports both with their ratio.
// `platform` makes the same platform calls as one period, without the drivers, so that the
// drivers' own share can be told apart from what the platform spends on its answers.
template <class Period, class Platform>
void run_beside_floor(benchmark::State& state, Period&& period, Platform&& platform) {
  std::array<Record, kJoints> records{};
  double step = 0.0;
  // Reach the steady state first: mode of operation and gains already sent.
  for (int i = 0; i < 3; ++i) period(step);
  double period_ns = 0.0, floor_ns = 0.0, platform_ns = 0.0;
  long long batches = 0;
  const long long allocations_before = g_allocations.load();
  const long long lines_before = g_log_lines.load();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      step += 1e-4;
      period(step);
    }
    const auto t1 = Clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      for (Record& record : records) {
        record.target.position += 1e-4;
        record.output = record.target;
      }
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    for (int r = 0; r < kRepeats; ++r) platform();
    const auto t3 = Clock::now();
    period_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    floor_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    platform_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
    ++batches;
  }
  const double periods = double(batches) * kRepeats;
  state.counters["period_ns"] = period_ns / periods;
  state.counters["floor_ns"] = floor_ns / periods;
  state.counters["ratio"] = floor_ns > 0 ? period_ns / floor_ns : 0.0;
  state.counters["platform_ns"] = platform_ns / periods;
  state.counters["driver_ratio"] = floor_ns > 0 ? (period_ns - platform_ns) / floor_ns : 0.0;
  state.counters["allocs_per_period"] = double(g_allocations.load() - allocations_before) / periods;
  state.counters["log_lines_per_period"] = double(g_log_lines.load() - lines_before) / periods;
  benchmark::DoNotOptimize(records);
}

void BM_TwelveSinglesPeriod(benchmark::State& state) {
  InstantRig rig;
  auto actuators = make_actuators();
  for (auto& actuator : actuators) actuator->flag_use_fast = state.range(0) != 0;
  run_beside_floor(state, [&](double step) {
    for (auto& actuator : actuators) actuator->upload({});
    for (auto& actuator : actuators) {
      actuator->target_position = step;
      actuator->download({});
    }
  }, [&] {
    ZqMvkOperations& mvk = HardwareInterface::instance().platform().zq_mvk();
    for (auto& actuator : actuators) benchmark::DoNotOptimize(mvk.zq_mvk_get_pvct({.ip = actuator->ip}));
    for (auto& actuator : actuators)
      benchmark::DoNotOptimize(mvk.zq_mvk_set_position_control({.ip = actuator->ip, .command_position = 0.0}));
  });
}
BENCHMARK(BM_TwelveSinglesPeriod)->ArgName("fast")->Arg(0)->Arg(1);

void BM_GroupOfTwelvePeriod(benchmark::State& state) {
  InstantRig rig;
  auto actuators = make_actuators();
  ActuatorZQMVKGroup group(ActuatorList(actuators.begin(), actuators.end()), state.range(0) != 0);
  const std::vector<double> values(kJoints, 0.0);
  run_beside_floor(state, [&](double step) {
    group.upload({});
    for (auto& actuator : actuators) actuator->target_position = step;
    group.download({});
  }, [&] {
    ZqMvkOperations& mvk = HardwareInterface::instance().platform().zq_mvk();
    benchmark::DoNotOptimize(mvk.zq_mvk_get_pvct_group({.ips = group.ips}));
    benchmark::DoNotOptimize(mvk.zq_mvk_set_position_control_group({.ips = group.ips, .command_positions = values}));
  });
}
BENCHMARK(BM_GroupOfTwelvePeriod)->ArgName("fast")->Arg(0)->Arg(1);

// --- end to end: v2 front module, fast forms, 12 fake actuators on loopback ----------------------

// The fakes and the drivers over them, built once: the transport keeps its registrations for
// the life of the process.
struct LoopbackRig {
  LoopbackRig() : plain(net::UdpSocket::open()) {
    gl_config_replace(TarvicConfig::from_document(Json::object()));
    platform = std::make_shared<HardwareX64>(
        hardware_select_drivers(Json{{"hardware_layer", "tarvic-core"}, {"zq_mvk", {{"version", "v2"}}}}));
    // Longer than a period, so that a busy machine slows an exchange instead of losing it.
    zq_mvk::gl_mvk_socket()->byte_socket_timeout = 0.2;
    zq_mvk::gl_mvk_socket()->json_socket_timeout = 0.2;
    const HardwareSelection previous = HardwareInterface::instance().install({HardwareType::X64, platform});
    for (std::size_t k = 0; k < kJoints; ++k) {
      fakes.push_back(std::make_unique<testing_support::FakeSmartActuator>());
      fakes.back()->set_measured(float(k), 0.5f, 0.25f, 0.125f);
      auto actuator = std::make_shared<ActuatorZQMVK>(fakes.back()->host(), ActuatorZQMVKType::MVK_TYPE_R4410);
      actuator->init({});
      actuator->comm({.use_fast = true});
      actuator->target_control_mode = ActuatorControlMode::POSITION;
      actuators.push_back(std::move(actuator));
    }
    HardwareInterface::instance().install(previous);
    plain.bind({"127.0.0.1", 0});
  }

  // One plain round trip: the fast feedback request to the first fake and its reply.
  bool round_trip() {
    plain.send_to("\x1d", {fakes[0]->host(), testing_support::FakeSmartActuator::PORT_FAST});
    std::uint8_t buffer[512];
    return plain.receive_from(buffer, Clock::now() + std::chrono::milliseconds(200)).status == net::IoStatus::OK;
  }

  static LoopbackRig& get() {
    static LoopbackRig rig;
    return rig;
  }

  std::shared_ptr<HardwareX64> platform;
  std::vector<std::unique_ptr<testing_support::FakeSmartActuator>> fakes;
  std::vector<std::shared_ptr<ActuatorZQMVK>> actuators;
  net::UdpSocket plain;
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Periods and round trips in turns (which goes first alternates), so both see the same load.
template <class Period>
void run_beside_round_trip(benchmark::State& state, LoopbackRig& rig, Period&& period) {
  const HardwareSelection previous = HardwareInterface::instance().install({HardwareType::X64, rig.platform});
  Logger::instance().set_level(LoggerLevel::ERROR);
  double step = 0.0;
  for (int i = 0; i < 3; ++i) period(step);  // the mode of operation goes out here
  std::vector<double> period_us, trip_us;
  bool swap = false;
  for (auto _ : state) {
    step += 1e-4;
    const auto time_period = [&] {
      const auto begin = Clock::now();
      period(step);
      return micros(Clock::now() - begin);
    };
    const auto time_trip = [&] {
      const auto begin = Clock::now();
      return rig.round_trip() ? micros(Clock::now() - begin) : -1.0;
    };
    double p = 0, t = 0;
    if (swap) {
      t = time_trip();
      p = time_period();
    } else {
      p = time_period();
      t = time_trip();
    }
    swap = !swap;
    if (t < 0) {
      state.SkipWithError("no reply from the fake actuator");
      break;
    }
    period_us.push_back(p);
    trip_us.push_back(t);
    state.SetIterationTime(p / 1e6);
  }
  HardwareInterface::instance().install(previous);
  for (const auto& actuator : rig.actuators) {
    if (actuator->flag_timeout == FlagState::SET) state.SkipWithError("a fake actuator timed out");
  }
  const double median = percentile(period_us, 0.5);
  const double trip_median = percentile(trip_us, 0.5);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = percentile(period_us, 0.99);
  state.counters["round_trip_median_us"] = trip_median;
  state.counters["round_trip_p99_us"] = percentile(trip_us, 0.99);
  state.counters["ratio_to_round_trip"] = trip_median > 0 ? median / trip_median : 0.0;
}

void BM_LoopbackGroupOfTwelvePeriod(benchmark::State& state) {
  LoopbackRig& rig = LoopbackRig::get();
  ActuatorZQMVKGroup group(ActuatorList(rig.actuators.begin(), rig.actuators.end()), true);
  run_beside_round_trip(state, rig, [&](double step) {
    group.upload({});
    for (auto& actuator : rig.actuators) actuator->target_position = step;
    group.download({});
  });
}
BENCHMARK(BM_LoopbackGroupOfTwelvePeriod)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_LoopbackTwelveSinglesPeriod(benchmark::State& state) {
  LoopbackRig& rig = LoopbackRig::get();
  run_beside_round_trip(state, rig, [&](double step) {
    for (auto& actuator : rig.actuators) actuator->upload({});
    for (auto& actuator : rig.actuators) {
      actuator->target_position = step;
      actuator->download({});
    }
  });
}
BENCHMARK(BM_LoopbackTwelveSinglesPeriod)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
