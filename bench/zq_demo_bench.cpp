// Demo programs: the point-cloud splat with painter's ordering beside one sort of the same
// depths plus one scatter copy, and the IMU frame decoder beside CRC-16/MODBUS over the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "tarvic_core/demo/zq_demo_imu.hpp"
#include "tarvic_core/demo/zq_demo_point_cloud.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tarvic_core::demo::PointCloudViewer;

// Elapsed time from a to b, in seconds as a double.
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Vertices are n x 3 floats, texture coordinates n x 2 floats, and the texture is a 640 x 480
// colour image.
struct Cloud {
  cv::Mat verts, texcoords, texture;
};

// A 320 x 240 cloud: a sloping wall with noise in front of the default view.
Cloud make_cloud() {
  Cloud c;
  // 240 rows by 320 columns gives 76800 points.
  const int rows = 240, cols = 320, n = rows * cols;
  c.verts = cv::Mat(n, 3, CV_32F);
  c.texcoords = cv::Mat(n, 2, CV_32F);
  c.texture = cv::Mat(480, 640, CV_8UC3);
  cv::randu(c.texture, cv::Scalar::all(0), cv::Scalar::all(255));
  // A fixed seed gives every run the same noise, so timings compare across runs.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < cols; ++col) {
      const int i = r * cols + col;
      // Depth rises 0.004 per column: column 0 sits at 0.8 and column 319 near 2.076, each within
      // 0.01 of that.
      const float z = 0.8f + 0.004f * static_cast<float>(col) + noise(rng);
      // Dividing the centred column by 300 and scaling by depth places the point back along its
      // pixel ray; column 160 gives x = 0.
      c.verts.at<float>(i, 0) = (static_cast<float>(col) - 160) / 300 * z;
      c.verts.at<float>(i, 1) = (static_cast<float>(r) - 120) / 300 * z;
      c.verts.at<float>(i, 2) = z;
      // Texture coordinates run from 0 toward 1 across the grid, so every point samples the
      // texture.
      c.texcoords.at<float>(i, 0) = static_cast<float>(col) / cols;
      c.texcoords.at<float>(i, 1) = static_cast<float>(r) / rows;
    }
  }
  return c;
}

// Each iteration times the viewer's splat and the floor with its own clock, one after the other,
// so both see the same machine load.
void BM_PointCloudPainter(benchmark::State& state) {
  const Cloud cloud = make_cloud();
  PointCloudViewer viewer;
  viewer.out = cv::Mat::zeros(480, 640, CV_8UC3);
  viewer.state.scale = false;
  const int n = cloud.verts.rows;
  // The floor's scatter goes to the same target pixels from the same texture pixels.
  std::vector<int> target(static_cast<std::size_t>(n)), source(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Index i*7919 wrapped to the 307200 pixels of the image spreads the writes over the frame; i
    // = 1 lands on pixel 7919.
    target[static_cast<std::size_t>(i)] = (i * 7919) % (640 * 480);
    source[static_cast<std::size_t>(i)] = (i * 104729) % (640 * 480);
  }
  cv::Mat floor_out = cv::Mat::zeros(480, 640, CV_8UC3);
  // The depth buffer is allocated once here, so the floor times the copy and sort, not the
  // allocation.
  std::vector<float> depths(static_cast<std::size_t>(n));
  double splat_s = 0, floor_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    viewer.pointcloud(viewer.out, cloud.verts, cloud.texcoords, cloud.texture);
    const auto t1 = Clock::now();
    for (int i = 0; i < n; ++i) depths[static_cast<std::size_t>(i)] = cloud.verts.at<float>(i, 2);
    std::sort(depths.begin(), depths.end());
    auto* dst = floor_out.ptr<cv::Vec3b>();
    const auto* src = cloud.texture.ptr<cv::Vec3b>();
    for (int i = 0; i < n; ++i) dst[target[static_cast<std::size_t>(i)]] = src[source[static_cast<std::size_t>(i)]];
    const auto t2 = Clock::now();
    // Both outputs are marked used so neither the splat nor the scatter can be dropped.
    benchmark::DoNotOptimize(viewer.out.data);
    benchmark::DoNotOptimize(floor_out.data);
    splat_s += seconds(t0, t1);
    floor_s += seconds(t1, t2);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["splat_ms"] = splat_s / it * 1e3;
  state.counters["sort_scatter_floor_ms"] = floor_s / it * 1e3;
  // A ratio above 1 means the splat takes longer than the sort plus scatter.
  state.counters["ratio"] = splat_s / floor_s;
}
BENCHMARK(BM_PointCloudPainter)->Unit(benchmark::kMillisecond);

// Each frame is 0xAA 0x55, a length byte covering four zero bytes plus the floats, the raw floats,
// then CRC-16/MODBUS over everything after the two header bytes, low byte first.
std::string make_imu_stream(std::size_t bytes) {
  auto frame = [](const std::vector<float>& floats) {
    std::vector<std::uint8_t> f{0xAA, 0x55, static_cast<std::uint8_t>(4 + 4 * floats.size()), 0, 0, 0, 0};
    for (float v : floats) {
      std::uint8_t b[4];
      // The float's bytes are copied in host byte order.
      std::memcpy(b, &v, 4);
      f.insert(f.end(), b, b + 4);
    }
    const std::uint16_t crc = tarvic_core::crc16_modbus(std::span<const std::uint8_t>(f).subspan(2));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return std::string(f.begin(), f.end());
  };
  // The ten-float frame is 49 bytes and the four-float frame 25, so a pair is 74 bytes.
  const std::string pair = frame({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + frame({1, 2, 3, 4});
  std::string out;
  while (out.size() + pair.size() <= bytes) out += pair;
  return out;
}

void BM_ImuDecoder(benchmark::State& state) {
  const std::string stream = make_imu_stream(1 << 20);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  std::size_t pairs = 0;
  // The string callback does nothing; the readings callback counts decoded readings into pairs.
  tarvic_core::demo::ImuFrameDecoder decoder([](const std::string&) {},
                                             [&](const tarvic_core::demo::ImuReadings&) { ++pairs; });
  double decode_s = 0, crc_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // Bytes go in one at a time, as a serial port would hand them over.
    for (const std::uint8_t b : bytes) decoder.handleSerialData(b);
    const auto t1 = Clock::now();
    // The floor is a single CRC over the whole stream, timed in the same iteration.
    benchmark::DoNotOptimize(tarvic_core::crc16_modbus(bytes));
    const auto t2 = Clock::now();
    decode_s += seconds(t0, t1);
    crc_s += seconds(t1, t2);
  }
  const double it = static_cast<double>(state.iterations());
  // Megabytes here are 1e6 bytes.
  const double mb = static_cast<double>(bytes.size()) / 1e6;
  state.counters["decoder_MB_per_s"] = mb * it / decode_s;
  state.counters["crc_floor_MB_per_s"] = mb * it / crc_s;
  state.counters["ratio"] = decode_s / crc_s;
  state.counters["pairs"] = static_cast<double>(pairs) / it;
}
BENCHMARK(BM_ImuDecoder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
