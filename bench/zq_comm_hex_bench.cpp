// Round trip of hex requests through a real loopback TCP connection to a server thread that
// runs the hex stack, beside a plain TCP echo of the same request bytes (the floor that the
// kernel and the loopback device set on this machine). After the Google Benchmark table it
// prints the median and 99th percentile of every round trip and the ratio of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/hex_request.hpp"
#include "tarvic_core/comm/hex/zq_comm_function_type.hpp"
#include "tarvic_core/comm/hex/zq_comm_hex_session.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_app.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_communication.hpp"
#include "tarvic_core/comm/hex/zq_comm_operation_type.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace {

using namespace tarvic_core;
using Clock = std::chrono::steady_clock;

constexpr auto kIoTimeout = std::chrono::seconds(5);

ByteArray make_request(std::uint32_t function_type, std::uint32_t operation_mode, std::uint8_t read_write) {
  return testing_support::hex_request_bytes(
      {.function_type = function_type, .operation_mode = operation_mode, .read_write = read_write});
}

const ByteArray kHeartBeat =
    make_request(CommFunctionType::COMMUNICATION, CommManagerV3Communication::HEART_BEAT, CommOperationType::NONE);
const ByteArray kIdentityRead =
    make_request(CommFunctionType::APP, CommManagerV3APP::CHIP_SERIAL_NUMBER, CommOperationType::READ);
constexpr std::size_t kHeartBeatReplySize = 26;
constexpr std::size_t kIdentityReplySize = 26 + 12;  // three INT words

// Turns one received chunk into the bytes to send back.
using Responder = std::function<ByteArray(ByteView chunk)>;

// A loopback server thread for one client: it answers every chunk until the client closes.
class LoopbackServer {
 public:
  explicit LoopbackServer(Responder responder)
      : listener_(net::TcpListener::open({"127.0.0.1", 0})), responder_(std::move(responder)) {
    endpoint_ = listener_.local_endpoint().value_or(net::Endpoint{});
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() { thread_.join(); }

  const net::Endpoint& endpoint() const { return endpoint_; }

 private:
  void serve() {
    auto client = listener_.accept(Clock::now() + kIoTimeout);
    if (!client) return;
    std::vector<std::uint8_t> buffer(CommProtocolHex::RECEIVE_DATA_MAX_LENGTH);
    for (;;) {
      auto received = client->receive_some(buffer, Clock::now() + kIoTimeout);
      if (received.status != net::IoStatus::OK) return;
      const ByteArray reply = responder_(ByteView(buffer).first(received.size));
      if (!reply.empty() && !client->send_all(reply, Clock::now() + kIoTimeout)) return;
    }
  }

  net::TcpListener listener_;
  Responder responder_;
  net::Endpoint endpoint_;
  std::thread thread_;
};

// Round-trip times of the last run of each benchmark, in microseconds.
std::map<std::string, std::vector<double>>& samples() {
  static std::map<std::string, std::vector<double>> all;
  return all;
}

// One connection to a loopback server and its round trips.
class RoundTrip {
 public:
  RoundTrip(Responder responder, ByteArray request, std::size_t reply_size)
      : server_(std::move(responder)), request_(std::move(request)), reply_size_(reply_size),
        client_(net::TcpStream::connect(server_.endpoint(), Clock::now() + kIoTimeout)),
        buffer_(CommProtocolHex::RECEIVE_DATA_MAX_LENGTH) {}
  ~RoundTrip() {
    if (client_) client_->close();
  }

  bool connected() const { return client_.has_value(); }

  // Sends the request and waits for the whole reply; the time taken in microseconds, or a
  // negative value when the reply did not come whole.
  double once() {
    const auto start = Clock::now();
    if (!client_->send_all(request_, start + kIoTimeout)) return -1.0;
    std::size_t received = 0;
    while (received < reply_size_) {
      auto result = client_->receive_some(buffer_, Clock::now() + kIoTimeout);
      if (result.status != net::IoStatus::OK) return -1.0;
      received += result.size;
    }
    if (received != reply_size_) return -1.0;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }

 private:
  LoopbackServer server_;
  ByteArray request_;
  std::size_t reply_size_;
  std::optional<net::TcpStream> client_;
  std::vector<std::uint8_t> buffer_;
};

ByteArray echo(ByteView chunk) { return ByteArray(chunk.begin(), chunk.end()); }

// The process's framer and manager, as the hex server thread runs them for a new client.
Responder hex_stack() {
  CommHexSession session;
  session.start_connection();
  return [session](ByteView chunk) mutable { return session.receive(chunk); };
}

// Echo and hex round trips alternate, and so does which of them goes first, so that both see
// the same load of the machine.
void paired_round_trips(benchmark::State& state, const std::string& name, const ByteArray& request,
                        std::size_t reply_size) {
  RoundTrip echo_trip(echo, request, request.size());
  RoundTrip hex_trip(hex_stack(), request, reply_size);
  if (!echo_trip.connected() || !hex_trip.connected()) {
    state.SkipWithError("cannot connect to the loopback servers");
    return;
  }
  auto& echo_times = samples()[name + "/echo"];
  auto& hex_times = samples()[name + "/hex"];
  echo_times.clear();
  hex_times.clear();
  bool echo_first = true;
  for (auto _ : state) {
    double echo_time = 0.0;
    double hex_time = 0.0;
    if (echo_first) {
      echo_time = echo_trip.once();
      hex_time = hex_trip.once();
    } else {
      hex_time = hex_trip.once();
      echo_time = echo_trip.once();
    }
    echo_first = !echo_first;
    if (echo_time < 0.0 || hex_time < 0.0) {
      state.SkipWithError("a reply was missing or of the wrong size");
      break;
    }
    echo_times.push_back(echo_time);
    hex_times.push_back(hex_time);
  }
}

void BM_HeartBeat_EchoAndHex(benchmark::State& state) {
  paired_round_trips(state, "HeartBeat", kHeartBeat, kHeartBeatReplySize);
}
void BM_IdentityRead_EchoAndHex(benchmark::State& state) {
  paired_round_trips(state, "IdentityRead", kIdentityRead, kIdentityReplySize);
}
BENCHMARK(BM_HeartBeat_EchoAndHex)->UseRealTime();
BENCHMARK(BM_IdentityRead_EchoAndHex)->UseRealTime();

// The stack alone, without the network: one request in, its reply out.
void BM_Stack(benchmark::State& state, const ByteArray& request) {
  CommHexSession session;
  session.start_connection();
  for (auto _ : state) benchmark::DoNotOptimize(session.receive(request));
}
BENCHMARK_CAPTURE(BM_Stack, HeartBeat, kHeartBeat);
BENCHMARK_CAPTURE(BM_Stack, IdentityRead, kIdentityRead);

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

void print_summary() {
  std::printf("\nround trip on loopback, microseconds (median / 99th percentile)\n");
  for (const char* request : {"HeartBeat", "IdentityRead"}) {
    const auto& echo_times = samples()[fmt::format("{}/echo", request)];
    const auto& hex_times = samples()[fmt::format("{}/hex", request)];
    const double echo_median = percentile(echo_times, 0.5);
    const double hex_median = percentile(hex_times, 0.5);
    const double ratio = echo_median > 0.0 ? hex_median / echo_median : 0.0;
    std::printf("%-13s echo %7.2f / %7.2f (%zu)   hex %7.2f / %7.2f (%zu)   hex/echo median %.3f (stack adds %+.1f %%)\n",
                request, echo_median, percentile(echo_times, 0.99), echo_times.size(), hex_median,
                percentile(hex_times, 0.99), hex_times.size(), ratio, (ratio - 1.0) * 100.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Identity words as the robot side publishes them.
  auto& app = CorvelInterface::instance().corvel_app;
  app.set(CorvelAPP::chip_serial_number_1, Json(0x12345678));
  app.set(CorvelAPP::chip_serial_number_2, Json(0x9ABCDEF0u));
  app.set(CorvelAPP::chip_serial_number_3, Json(42));

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
