// Round trip of hex requests through a real loopback TCP connection, beside a plain TCP echo
// of the same request bytes (the floor that the kernel and the loopback device set on this
// machine): once to a bare loop that runs the hex stack, and once to the real TCP hex server
// thread (RawServer, as the programs run it). The counters give the medians and their ratios
// to the echo; after the table the median and 99th percentile of every round trip follow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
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
#include "tarvic_core/comm/server/zq_comm_raw_server.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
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
      : server_(std::make_unique<LoopbackServer>(std::move(responder))), request_(std::move(request)),
        reply_size_(reply_size), client_(net::TcpStream::connect(server_->endpoint(), Clock::now() + kIoTimeout)),
        buffer_(CommProtocolHex::RECEIVE_DATA_MAX_LENGTH) {}
  // To a server that runs elsewhere.
  RoundTrip(const net::Endpoint& server, ByteArray request, std::size_t reply_size)
      : request_(std::move(request)), reply_size_(reply_size),
        client_(net::TcpStream::connect(server, Clock::now() + kIoTimeout)),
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
  std::unique_ptr<LoopbackServer> server_;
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

// The real TCP hex server thread on a free loopback port, over a blackboard that holds the
// identity words; stopped and joined at the end.
class HexServerThread {
 public:
  HexServerThread() : server_(options()) {
    board_.corvel_app.set(CorvelAPP::chip_serial_number_1, Json(0x12345678));
    board_.corvel_app.set(CorvelAPP::chip_serial_number_2, Json(0x9ABCDEF0u));
    board_.corvel_app.set(CorvelAPP::chip_serial_number_3, Json(42));
    thread_ = std::thread([this] { server_.run(); });
    endpoint_ = server_.wait_bound(kIoTimeout);
  }
  ~HexServerThread() {
    exit_request_.request();
    handle_.shutdown_and_close();
    thread_.join();
  }
  std::optional<net::Endpoint> endpoint() const {
    if (!endpoint_) return std::nullopt;
    return net::Endpoint{"127.0.0.1", endpoint_->port};
  }

 private:
  RawServerOptions options() {
    RawServerOptions o;
    o.copy = RawServerCopy::MAIN_PROGRAM;
    o.settings.bind_address = "127.0.0.1";
    o.settings.port = 0;
    o.exit_request = &exit_request_;
    o.corvel = &board_;
    o.socket_handle = &handle_;
    return o;
  }

  CallbackSystemExit exit_request_;
  CorvelInterface board_;
  ListeningSocketHandle handle_;
  RawServer server_;
  std::thread thread_;
  std::optional<net::Endpoint> endpoint_;
};

double median_of(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Echo, stack and server round trips take turns, and so does which of them goes first, so
// that all see the same load of the machine.
void paired_round_trips(benchmark::State& state, const std::string& name, const ByteArray& request,
                        std::size_t reply_size) {
  HexServerThread server;
  if (!server.endpoint()) {
    state.SkipWithError("the TCP hex server did not come up");
    return;
  }
  std::vector<std::unique_ptr<RoundTrip>> trips;
  trips.push_back(std::make_unique<RoundTrip>(echo, request, request.size()));
  trips.push_back(std::make_unique<RoundTrip>(hex_stack(), request, reply_size));
  trips.push_back(std::make_unique<RoundTrip>(*server.endpoint(), request, reply_size));
  for (const auto& trip : trips) {
    if (!trip->connected()) {
      state.SkipWithError("cannot connect to the loopback servers");
      return;
    }
  }
  const std::array<std::string, 3> kinds{"echo", "hex", "server"};
  std::array<std::vector<double>*, 3> times{};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    times[i] = &samples()[name + "/" + kinds[i]];
    times[i]->clear();
  }
  std::size_t first = 0;
  for (auto _ : state) {
    std::array<double, 3> taken{};
    for (std::size_t k = 0; k < trips.size(); ++k) {
      const std::size_t i = (first + k) % trips.size();
      taken[i] = trips[i]->once();
    }
    first = (first + 1) % trips.size();
    if (std::any_of(taken.begin(), taken.end(), [](double t) { return t < 0.0; })) {
      state.SkipWithError("a reply was missing or of the wrong size");
      break;
    }
    for (std::size_t i = 0; i < taken.size(); ++i) times[i]->push_back(taken[i]);
  }
  const double echo_median = median_of(*times[0]);
  state.counters["echo_us"] = echo_median;
  state.counters["stack_us"] = median_of(*times[1]);
  state.counters["server_us"] = median_of(*times[2]);
  state.counters["stack_per_echo"] = echo_median > 0.0 ? median_of(*times[1]) / echo_median : 0.0;
  state.counters["server_per_echo"] = echo_median > 0.0 ? median_of(*times[2]) / echo_median : 0.0;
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
    const auto& server_times = samples()[fmt::format("{}/server", request)];
    const double echo_median = percentile(echo_times, 0.5);
    const double hex_median = percentile(hex_times, 0.5);
    const double server_median = percentile(server_times, 0.5);
    std::printf("%-13s echo %7.2f / %7.2f   stack loop %7.2f / %7.2f   server thread %7.2f / %7.2f (%zu each)\n",
                request, echo_median, percentile(echo_times, 0.99), hex_median, percentile(hex_times, 0.99),
                server_median, percentile(server_times, 0.99), echo_times.size());
    if (echo_median > 0.0) {
      std::printf("%-13s stack/echo median %.3f, server/echo median %.3f\n", "", hex_median / echo_median,
                  server_median / echo_median);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The server thread's start and stop lines would break up the table.
  Logger::instance().set_level(LoggerLevel::WARNING);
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
