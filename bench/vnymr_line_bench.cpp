// Cutting a stream of VectorNav `$VNYMR` lines (clean, and with partial lines and junk between
// them) into records, beside a floor that copies the same bytes read by read and finds their
// line ends, in the same run. Counters: bytes_per_second of each, ratio (parser / floor) and
// line_rates (how many 115200-baud links, 11520 bytes/s each, the parser keeps up with).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarvic_core/hardware/vectornav/vectornav_protocol.hpp"

namespace {

using namespace tarvic_core;

// CPU time of this thread: the machine may be shared, and a descheduled thread's wall time
// would count against whichever side ran then.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;  // 8N1: ten bits a byte
constexpr std::size_t kReadSize = 512;                   // bytes per serial read

std::string line_of(int index) {
  const double t = 0.001 * index;
  std::string body = fmt::format(
      "VNYMR,{:+08.3f},{:+08.3f},{:+08.3f},{:+07.4f},{:+07.4f},{:+07.4f},{:+07.3f},{:+07.3f},{:+07.3f},{:+09.6f},"
      "{:+09.6f},{:+09.6f}",
      100 * t, -t, 2 * t, 1.064, -0.2531, 3.0614, 0.005 + t, 0.344, -9.758, -0.001222 * t, -0.00045, 0.001218);
  unsigned checksum = 0;
  for (unsigned char c : body) checksum ^= c;
  return fmt::format("${}*{:02X}\r\n", body, checksum);
}

std::string stream_of(bool junk) {
  std::mt19937 random(7);
  std::string stream;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = line_of(i);
    if (junk && random() % 8 == 0) {
      // The tail of a line, as after opening the port mid-line, or noise on the link.
      stream += line.substr(random() % line.size());
      const int count = static_cast<int>(random() % 24);
      for (int k = 0; k < count; ++k) stream += static_cast<char>(' ' + random() % 90);
      stream += "\r\n";
    }
    stream += line;
  }
  return stream;
}

// The floor: copy the bytes read by read and find every line end.
double floor_bytes_per_second(const std::string& stream) {
  std::vector<char> copy(stream.size());
  std::size_t lines = 0;
  int rounds = 0;
  const double start = thread_seconds();
  do {
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      const std::size_t n = std::min(kReadSize, stream.size() - at);
      std::memcpy(copy.data() + at, stream.data() + at, n);
      const char* p = copy.data() + at;
      const char* end = p + n;
      while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
        ++lines;
        ++p;
      }
    }
    benchmark::ClobberMemory();
    ++rounds;
  } while (thread_seconds() - start < 0.3);
  benchmark::DoNotOptimize(lines);
  const double seconds = thread_seconds() - start;
  return static_cast<double>(stream.size()) * rounds / seconds;
}

void BM_VnymrLines(benchmark::State& state) {
  const std::string stream = stream_of(state.range(0) != 0);
  const double floor = floor_bytes_per_second(stream);
  std::size_t records = 0;
  const double start = thread_seconds();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    vectornav::VectorNavLineReader reader;
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      reader.feed(std::string_view(stream).substr(at, kReadSize));
      if (auto record = reader.take_newest()) {
        benchmark::DoNotOptimize(record);
        ++records;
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
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_VnymrLines)->Arg(0)->Arg(1)->ArgName("junk")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
