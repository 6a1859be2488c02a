// Cutting and extracting a stream of HiPNUC 0x91 frames (clean, and mixed with junk), beside a
// floor that copies the same bytes and computes their CRC-16/XMODEM, in the same run.
// Counters: bytes_per_second of each, ratio (parser / floor) and line_rates (how many
// 921600-baud links, 92160 bytes/s each, the parser keeps up with).
#include <benchmark/benchmark.h>

#include <time.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tarvic_core/hardware/hipnuc/hipnuc_reader.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;

// CPU time of this thread: the machine may be shared, and a descheduled thread's wall time
// would count against whichever side ran then.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr double kLineBytesPerSecond = 921600.0 / 10.0;  // 8N1: ten bits a byte
constexpr std::size_t kReadSize = 512;                   // bytes per serial read

std::string le32(std::uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

std::string frame_of(int index) {
  std::string payload = "\x91";
  payload += static_cast<char>(1);
  payload.append(6, '\0');
  payload += le32(static_cast<std::uint32_t>(index));
  for (int i = 0; i < 16; ++i) payload += le32(std::bit_cast<std::uint32_t>(0.001f * static_cast<float>(index + i)));
  payload += '\0';
  std::string head = "\x5A\xA5";
  head += static_cast<char>(payload.size() & 0xFF);
  head += static_cast<char>(payload.size() >> 8);
  std::string both = head + payload;
  const std::vector<std::uint8_t> bytes(both.begin(), both.end());
  std::uint16_t crc = hipnuc::crc16_update(bytes, 4, 0);
  crc = hipnuc::crc16_update(bytes, static_cast<long>(payload.size()), 4, crc);
  head += static_cast<char>(crc & 0xFF);
  head += static_cast<char>(crc >> 8);
  return head + payload;
}

std::string stream_of(bool junk) {
  std::mt19937 random(7);
  std::string stream;
  for (int i = 0; i < 1000; ++i) {
    stream += frame_of(i);
    if (junk) {
      const int count = static_cast<int>(random() % 24);
      for (int k = 0; k < count; ++k) stream += static_cast<char>(random() % 0x50);  // never a header byte
    }
  }
  return stream;
}

// The floor: copy the bytes read by read, and their CRC.
double floor_bytes_per_second(const std::string& stream) {
  std::vector<std::uint8_t> copy(stream.size());
  const std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
  std::uint32_t sink = 0;
  int rounds = 0;
  const double start = thread_seconds();
  do {
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      const std::size_t n = std::min(kReadSize, stream.size() - at);
      std::memcpy(copy.data() + at, bytes.data() + at, n);
      sink += hipnuc::crc16_update(copy, static_cast<long>(n), at);
    }
    ++rounds;
  } while (thread_seconds() - start < 0.3);
  benchmark::DoNotOptimize(sink);
  const double seconds = thread_seconds() - start;
  return static_cast<double>(stream.size()) * rounds / seconds;
}

void BM_HipnucCutAndExtract(benchmark::State& state) {
  Logger::instance().set_level(LoggerLevel::CRITICAL);
  const std::string stream = stream_of(state.range(0) != 0);
  const double floor = floor_bytes_per_second(stream);
  std::size_t readings = 0;
  const double start = thread_seconds();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    hipnuc::HipnucStreamReader reader("/dev/ttyUSB0", {}, 4096);
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      reader.feed(std::string_view(stream).substr(at, kReadSize));
      while (auto reading = reader.next_reading()) {
        benchmark::DoNotOptimize(reading);
        ++readings;
      }
    }
    bytes += static_cast<std::int64_t>(stream.size());
  }
  const double seconds = thread_seconds() - start;
  const double rate = static_cast<double>(bytes) / seconds;
  state.SetBytesProcessed(bytes);
  state.counters["bytes_per_second"] = rate;
  state.counters["floor_bytes_per_second"] = floor;
  state.counters["ratio"] = rate / floor;
  state.counters["line_rates"] = rate / kLineBytesPerSecond;
  state.counters["readings"] = static_cast<double>(readings);
}
BENCHMARK(BM_HipnucCutAndExtract)->Arg(0)->Arg(1)->ArgName("junk")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
