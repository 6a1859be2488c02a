// The USB IMU parsers over their devices' streams, each beside a floor measured in the same run:
//  - the Taobotics frame parser over 0x2C and 0x14 frames mixed with junk, beside copying the
//    same bytes and computing their CRC-16/MODBUS;
//  - the VectorNav VNYMR line reader over lines (some cut or garbled), beside copying the same
//    bytes and finding their line ends.
// Counters: bytes_per_second, floor_bytes_per_second, ratio (parser / floor; the aim is at
// least 0.25) and line_rates (how many links at the device's line rate the parser keeps up
// with; the aim is over 100). Times are this thread's CPU time, as the machine may be shared.
#include <benchmark/benchmark.h>

#include <time.h>

#include <bit>
#include <cstring>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tarvic_core/hardware/taobotics/taobotics_protocol.hpp"
#include "tarvic_core/hardware/vectornav/vectornav_protocol.hpp"
#include "tarvic_core/tools/zq_tools_crc.hpp"

namespace {

using namespace tarvic_core;

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr std::size_t kReadSize = 512;  // bytes per serial read

// Discards what the parser writes (CRC failures, unknown kinds in the junk).
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Bytes per second of `work` over `stream`, run for about 0.3 s of CPU time.
template <class Work>
double rate_of(const std::string& stream, Work&& work) {
  int rounds = 0;
  const double start = thread_seconds();
  do {
    work();
    ++rounds;
  } while (thread_seconds() - start < 0.3);
  return static_cast<double>(stream.size()) * rounds / (thread_seconds() - start);
}

void report(benchmark::State& state, double rate, double floor, double line_bytes_per_second) {
  state.counters["bytes_per_second"] = rate;
  state.counters["floor_bytes_per_second"] = floor;
  state.counters["ratio"] = rate / floor;
  state.counters["line_rates"] = rate / line_bytes_per_second;
}

// ---- Taobotics -------------------------------------------------------------------------

std::string taobotics_frame(std::uint8_t kind, int index) {
  std::string frame = {'\xAA', '\x55', static_cast<char>(kind), 0, 0, 0, 0};
  for (int i = 0; i < (kind - 4) / 4; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(0.001f * static_cast<float>(index + i));
    for (int b = 0; b < 4; ++b) frame += static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  const std::uint16_t crc = crc16_modbus(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(frame.data()) + 2, frame.size() - 2));
  frame += static_cast<char>(crc & 0xFF);
  frame += static_cast<char>(crc >> 8);
  return frame;
}

std::string taobotics_stream() {
  std::mt19937 random(7);
  std::string stream;
  for (int i = 0; i < 1000; ++i) {
    stream += taobotics_frame(taobotics::KIND_MOTION, i);
    stream += taobotics_frame(taobotics::KIND_ANGLE, i);
    const int count = static_cast<int>(random() % 24);
    for (int k = 0; k < count; ++k) stream += static_cast<char>(random() % 256);  // header bytes too
  }
  return stream;
}

void BM_TaoboticsParser(benchmark::State& state) {
  const std::string stream = taobotics_stream();
  const std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
  std::vector<std::uint8_t> copy(bytes.size());
  std::uint32_t sink = 0;
  const double floor = rate_of(stream, [&] {
    for (std::size_t at = 0; at < bytes.size(); at += kReadSize) {
      const std::size_t n = std::min(kReadSize, bytes.size() - at);
      std::memcpy(copy.data() + at, bytes.data() + at, n);
      sink += crc16_modbus(std::span<const std::uint8_t>(copy.data() + at, n));
    }
  });
  benchmark::DoNotOptimize(sink);
  NullBuffer null_buffer;
  std::ostream null_out(&null_buffer);
  std::size_t sets = 0;
  double rate = 0;
  for (auto _ : state) {
    rate = rate_of(stream, [&] {
      taobotics::TaoboticsRecord record;
      for (std::size_t at = 0; at < bytes.size(); at += kReadSize) {
        const std::size_t n = std::min(kReadSize, bytes.size() - at);
        sets += taobotics::handle_serial_data(record, std::span<const std::uint8_t>(bytes.data() + at, n), null_out);
      }
      benchmark::DoNotOptimize(record);
    });
  }
  report(state, rate, floor, 921600.0 / 10.0);
  state.counters["sets"] = static_cast<double>(sets);
}
BENCHMARK(BM_TaoboticsParser)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- VectorNav -------------------------------------------------------------------------

std::string vnymr_line(int index) {
  const double t = 0.001 * index;
  const std::string body = fmt::format(
      "VNYMR,{:+08.3f},{:+08.3f},{:+08.3f},{:+07.4f},{:+07.4f},{:+07.4f},{:+07.3f},{:+07.3f},{:+07.3f},{:+09.6f},"
      "{:+09.6f},{:+09.6f}",
      100 * t, -t, 2 * t, 1.064, -0.2531, 3.0614, 0.005 + t, 0.344, -9.758, -0.001222 * t, -0.00045, 0.001218);
  unsigned checksum = 0;
  for (unsigned char c : body) checksum ^= c;
  return fmt::format("${}*{:02X}\r\n", body, checksum);
}

std::string vnymr_stream() {
  std::mt19937 random(7);
  std::string stream;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = vnymr_line(i);
    if (random() % 8 == 0) {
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

void BM_VnymrLineReader(benchmark::State& state) {
  const std::string stream = vnymr_stream();
  std::vector<char> copy(stream.size());
  std::size_t line_ends = 0;
  const double floor = rate_of(stream, [&] {
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      const std::size_t n = std::min(kReadSize, stream.size() - at);
      std::memcpy(copy.data() + at, stream.data() + at, n);
      const char* p = copy.data() + at;
      const char* end = p + n;
      while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
        ++line_ends;
        ++p;
      }
    }
    benchmark::ClobberMemory();
  });
  benchmark::DoNotOptimize(line_ends);
  std::size_t records = 0;
  double rate = 0;
  for (auto _ : state) {
    rate = rate_of(stream, [&] {
      vectornav::VectorNavLineReader reader;
      for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
        reader.feed(std::string_view(stream).substr(at, kReadSize));
        if (auto record = reader.take_newest()) {
          benchmark::DoNotOptimize(record);
          ++records;
        }
      }
    });
  }
  report(state, rate, floor, 115200.0 / 10.0);
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_VnymrLineReader)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
