/*
 * Runs the UDP request and reply servers behind the channel threads. DatagramChannelServer::run
 * opens and binds its socket, publishes the outcome through bind_state_ for wait_bound(), then
 * receives datagrams with a deadline of exit_poll_interval and passes each to serve_one. serve_one
 * filters by sender, may log the bytes, calls the handler and sends its reply back to the sender.
 * The two handlers route the bytes to the process-wide JSON and simulator channel objects. The
 * thread bodies build a server from the comm settings and run it in their own thread, while the
 * DDS bodies only log their start and stop lines.
 */
#include "tarvic_core/comm/server/zq_comm_channel_threads.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"
#include "tarvic_core/comm/sim/zq_comm_protocol_sim.hpp"
#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

// options_ is moved in first and then read, which works because it is declared before
// exit_request_. The exit request is held by reference, so one given in the options must outlive
// the server.
DatagramChannelServer::DatagramChannelServer(Options options)
    : options_(std::move(options)),
      exit_request_(options_.exit_request != nullptr ? *options_.exit_request : CallbackSystemExit::instance()) {}

// Blocks until run() publishes either the bound address or a failure. A failed bind wakes the
// waiter at once with nullopt.
std::optional<net::Endpoint> DatagramChannelServer::wait_bound(std::chrono::milliseconds timeout) {
  return bind_state_.wait(timeout);
}

bool DatagramChannelServer::run(std::stop_token stop) {
  Logger& logger = Logger::instance();
  logger.print_info(fmt::format("{} start...", options_.name));
  const auto& settings = options_.settings;
  const net::Endpoint local{settings.bind_address, settings.port};
  auto socket = net::UdpSocket::open();
  // The address is checked on its own so that the logged reason tells a malformed address apart
  // from a system error read from errno.
  const bool address_valid = net::to_sockaddr(local).has_value();
  if (!socket.valid() || !address_valid || !socket.bind_exclusive(local)) {
    const std::string reason = !address_valid ? "not an IPv4 address" : std::strerror(errno);
    logger.print_error(fmt::format("{} cannot bind UDP {}:{}: {}", options_.name, local.ip, local.port, reason));
    bind_state_.failed();
    return false;
  }
  // The address is read back after the bind, so a request for port 0 publishes the port the system
  // actually chose.
  bind_state_.bound(socket.local_endpoint());

  std::vector<std::uint8_t> buffer(options_.receive_limit);
  while (!exit_request_.requested() && !stop.stop_requested()) {
    // The deadline is now plus the poll interval, so with the default 100 ms the loop checks the
    // exit request at least ten times a second on an idle port.
    const auto received = socket.receive_from(buffer, net::Clock::now() + options_.exit_poll_interval);
    if (received.status == net::IoStatus::OK) {
      // first(received.size) limits the handler to this datagram's bytes, not the tail of an
      // earlier, longer one left in the buffer.
      serve_one(socket, std::span(buffer).first(received.size), received.from);
    } else if (received.status == net::IoStatus::TIMEOUT) {
      LogRateLimiter::instance().flush();  // a flood that ended still gets its count line
    } else if (received.status == net::IoStatus::ERROR) {
      logger.print_error(fmt::format("{} receive failed: {}", options_.name, std::strerror(errno)));
      // A lasting error must not spin the loop; the pause still ends on the exit request.
      exit_request_.wait_for(options_.exit_poll_interval);
    }
  }
  socket = net::UdpSocket{};  // closed before the stop line, as a client may watch the port
  logger.print_info(fmt::format("{} stop...", options_.name));
  return true;
}

void DatagramChannelServer::serve_one(net::UdpSocket& socket, std::span<const std::uint8_t> data,
                                      const net::Endpoint& from) {
  Logger& logger = Logger::instance();
  // Lines about refused datagrams are rate limited per sender: anyone can send junk.
  const LogSourceScope source(from.ip);
  // Refusal comes before any logging or handling, so a refused sender never reaches the channel
  // objects.
  if (!options_.settings.client_allowed(from.ip)) {
    LogRateLimiter::instance().print(LoggerLevel::WARNING, options_.name + " client not allowed",
                                     fmt::format("{} dropped a datagram from {}:{}: client not allowed",
                                                 options_.name, from.ip, from.port));
    return;
  }
  if (options_.log_datagrams) logger.print_info("data = " + py_bytes_repr(data));
  // An empty handler, like a handler returning nullopt, means nothing is sent.
  const auto reply = options_.handler ? options_.handler(data) : std::nullopt;
  // A failed send is only logged; the loop goes on with the next datagram.
  if (reply && !socket.send_to(*reply, from)) {
    logger.print_warning(fmt::format("{} cannot send the reply to {}:{}: {}", options_.name, from.ip, from.port,
                                     std::strerror(errno)));
  }
}

std::optional<std::string> json_channel_reply(std::span<const std::uint8_t> data) {
  return CommProtocolJson::instance().serve(data);
}

std::optional<std::string> sim_channel_reply(std::span<const std::uint8_t> data) {
  auto& channel = CommProtocolSim::instance();
  // A datagram the simulator object refuses gets no reply; otherwise its stored reply text is
  // sent.
  if (channel.receive(data) != FunctionResult::SUCCESS) return std::nullopt;
  return channel.send_data();
}

namespace {

// No exit request is given, so the process's one ends the loop, and the default stop token is
// never requested. The bool from run() is not used: the thread ends either way.
void run_datagram_thread(std::string name, std::string_view port_key, std::uint16_t default_port,
                         std::size_t receive_limit, DatagramChannelServer::Handler handler, bool log_datagrams) {
  DatagramChannelServer server({.name = std::move(name),
                                .settings = comm_server_settings(port_key, default_port),
                                .receive_limit = receive_limit,
                                .handler = std::move(handler),
                                .log_datagrams = log_datagrams});
  server.run();
}

// Logs both lines at once and returns, so these threads end right after starting.
void run_placeholder_thread(std::string_view name) {
  Logger::instance().print_info(fmt::format("{} start...", name));
  Logger::instance().print_info(fmt::format("{} stop...", name));
}

}  // namespace

// Differs from thread_communication_json only in its name and in logging every datagram.
void thread_communication_json_linux(int /*args*/) {
  run_datagram_thread("thread_communication_json_linux", "json_port", COMM_JSON_PORT,
                      CommProtocolJson::RECEIVE_DATA_MAX_LENGTH, json_channel_reply, true);
}

void thread_communication_json(int /*args*/) {
  run_datagram_thread("thread_communication_json", "json_port", COMM_JSON_PORT,
                      CommProtocolJson::RECEIVE_DATA_MAX_LENGTH, json_channel_reply, false);
}

void thread_communication_sim(int /*args*/) {
  run_datagram_thread("thread_communication_sim", "sim_port", COMM_SIM_PORT, CommProtocolSim::RECEIVE_DATA_MAX_LENGTH,
                      sim_channel_reply, false);
}

void thread_communication_dds_linux(int /*args*/) { run_placeholder_thread("thread_communication_dds_linux"); }

void thread_communication_dds(int /*args*/) { run_placeholder_thread("thread_communication_dds"); }

}  // namespace tarvic_core
