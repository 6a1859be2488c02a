/*
 * Runs the TCP hex server. ListeningSocketHandle shares the listening socket, under a mutex, with
 * an exit watcher on another thread; gl_s_raw and gl_socket_raw are the two process-wide handles.
 * RawServer's constructor picks the name, exit request, blackboard and handle from the copy and
 * the options. When a blackboard is given it also builds a CommHexSession over a framer and
 * manager of its own. run() binds, publishes the socket, accepts one client at a time with a
 * deadline and hands allowed clients to serve(). serve() feeds each received chunk through the
 * session, sends the reply whole and keeps the connect flag up to date.
 */
#include "tarvic_core/comm/server/zq_comm_raw_server.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

namespace {

// The main programs' copy waits on a client without limit; this bound only keeps the
// deadline arithmetic finite.
constexpr std::chrono::hours kUnboundedWait{1};

}  // namespace

// Replaces any listener stored earlier, dropping the handle's hold on it.
void ListeningSocketHandle::store(std::shared_ptr<net::TcpListener> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

// Compares pointer identity, so a server that ends does not drop a socket a later server has
// stored since.
void ListeningSocketHandle::release(const std::shared_ptr<net::TcpListener>& listener) {
  std::lock_guard lock(mutex_);
  if (listener_ == listener) listener_.reset();
}

bool ListeningSocketHandle::holds_socket() const {
  std::lock_guard lock(mutex_);
  return listener_ != nullptr;
}

std::optional<net::Endpoint> ListeningSocketHandle::local_endpoint() const {
  std::lock_guard lock(mutex_);
  return listener_ ? listener_->local_endpoint() : std::nullopt;
}

// Shutdown happens under the lock and before the hold is dropped, so a pending accept in run()
// fails at once. The descriptor stays open until run() releases its own shared_ptr.
void ListeningSocketHandle::shutdown_and_close() {
  std::lock_guard lock(mutex_);
  if (!listener_) return;
  listener_->shutdown();
  listener_.reset();
}

// A function-local static is built on the first call; its initialisation is thread-safe in C++11
// and later.
ListeningSocketHandle& gl_s_raw() {
  static ListeningSocketHandle handle;
  return handle;
}

ListeningSocketHandle& gl_socket_raw() {
  static ListeningSocketHandle handle;
  return handle;
}

// Every member after options_ reads options_, which relies on options_ being declared first. A
// handle given in the options wins; otherwise the copy chooses gl_s_raw() or gl_socket_raw().
RawServer::RawServer(RawServerOptions options)
    : options_(std::move(options)),
      name_(options_.copy == RawServerCopy::MAIN_PROGRAM ? "thread_communication_linux" : "thread_communication_raw"),
      exit_request_(options_.exit_request != nullptr ? *options_.exit_request : CallbackSystemExit::instance()),
      corvel_(options_.corvel != nullptr ? *options_.corvel : CorvelInterface::instance()),
      socket_handle_(options_.socket_handle != nullptr ? *options_.socket_handle
                     : options_.copy == RawServerCopy::MAIN_PROGRAM ? gl_s_raw()
                                                                     : gl_socket_raw()) {
  // own_framer_ and own_manager_ are declared before session_, so session_ is destroyed first,
  // before the objects it refers to.
  if (options_.corvel != nullptr) {
    own_framer_ = std::make_unique<CommProtocolHex>();
    own_manager_ = std::make_unique<CommManagerV3>(corvel_);
    session_ = std::make_unique<CommHexSession>(*own_framer_, *own_manager_);
  } else {
    session_ = std::make_unique<CommHexSession>();
  }
}

RawServer::~RawServer() = default;

std::optional<net::Endpoint> RawServer::wait_bound(std::chrono::milliseconds timeout) {
  return bind_state_.wait(timeout);
}

void RawServer::set_connect_status(FlagState state) {
  corvel_.corvel_comm.set_flag(CorvelComm::flag_ethernet_connect_status, state);
}

bool RawServer::run() {
  Logger& logger = Logger::instance();
  const bool child_copy = options_.copy == RawServerCopy::COMMUNICATION_PROCESS;
  logger.print_info(fmt::format("{} start...", name_));

  const net::Endpoint local{options_.settings.bind_address, options_.settings.port};
  const bool address_valid = net::to_sockaddr(local).has_value();
  // The listener is shared so the handle can hold it too. With a backlog of 1, further clients
  // wait in the queue while one is being served.
  auto listener = std::make_shared<net::TcpListener>(net::TcpListener::open(local, /*backlog=*/1));
  if (!address_valid || !listener->valid()) {
    const std::string reason = !address_valid ? "not an IPv4 address" : std::strerror(errno);
    logger.print_error(fmt::format("{} cannot bind TCP {}:{}: {}", name_, local.ip, local.port, reason));
    bind_state_.failed();
    return false;
  }
  // The socket is stored before the bind is announced, so a caller woken by wait_bound already
  // finds it in the handle.
  socket_handle_.store(listener);
  bind_state_.bound(listener->local_endpoint());

  for (;;) {
    // The flag is cleared on every pass, so it reads clear while no client is being served.
    set_connect_status(FlagState::CLEAR);
    auto accepted = listener->accept_until(net::Clock::now() + options_.accept_timeout);
    if (accepted.status == net::IoStatus::OK) {
      net::TcpStream& client = *accepted.stream;
      if (!options_.settings.client_allowed(client.peer().ip)) {
        logger.print_warning(fmt::format("{} refused a connection from {}:{}: client not allowed", name_,
                                         client.peer().ip, client.peer().port));
      } else {
        if (child_copy) logger.print_debug("gl_socket_raw client is acceptable.");
        serve(client);
      }
      client.close();
    } else if (accepted.status == net::IoStatus::TIMEOUT) {
      if (child_copy) logger.print_debug("gl_socket_raw client is not acceptable");
    } else if (!exit_request_.requested()) {
      // Not the exit watcher taking the socket down: a lasting failure that would only spin.
      logger.print_error(fmt::format("{} accept failed: {}", name_, std::strerror(errno)));
      // The hold is released before returning so the handle does not keep a dead socket.
      socket_handle_.release(listener);
      return false;
    }
    // Checked after each pass, so a client served to the end still lets the loop stop once the
    // exit request is set.
    if (exit_request_.requested()) break;
  }
  socket_handle_.release(listener);
  listener.reset();  // closed before the stop line, as a client may watch the port
  logger.print_info(fmt::format("{} stop...", name_));
  return true;
}

// The child copy waits client_timeout for each receive, so a silent client leads to the non-OK
// branch. The main copy retries in exit_poll_interval slices until data arrives or the exit
// request is set.
void RawServer::serve(net::TcpStream& client) {
  const bool child_copy = options_.copy == RawServerCopy::COMMUNICATION_PROCESS;
  // Called once per connection so that each client starts with empty framer and manager buffers.
  session_->start_connection();
  // A burst larger than the buffer arrives across later passes as further chunks.
  std::vector<std::uint8_t> buffer(CommProtocolHex::RECEIVE_DATA_MAX_LENGTH);
  for (;;) {
    net::ReceiveResult received;
    if (child_copy) {
      received = client.receive_some(buffer, net::Clock::now() + options_.client_timeout);
    } else {
      do {
        received = client.receive_some(buffer, net::Clock::now() + options_.exit_poll_interval);
      } while (received.status == net::IoStatus::TIMEOUT && !exit_request_.requested());
      if (received.status == net::IoStatus::TIMEOUT) return;  // the exit request, client silent
    }
    if (received.status == net::IoStatus::CLOSED) {
      client.close();
      // The flag is cleared as soon as the peer closes, before run() clears it again on its next
      // pass.
      set_connect_status(FlagState::CLEAR);
      return;
    }
    if (received.status != net::IoStatus::OK) {
      if (child_copy) {
        std::fputs("client is not recv\n", stdout);
        std::fflush(stdout);
      }
      return;
    }
    const ByteArray reply = session_->receive(ByteView(buffer).first(received.size));
    // An empty reply sends nothing, but the connect flag is still set below.
    if (!reply.empty()) {
      const auto deadline =
          net::Clock::now() + (child_copy ? std::chrono::nanoseconds(options_.client_timeout) : kUnboundedWait);
      // A failed or timed-out send ends the connection; run() then closes it.
      if (!client.send_all(reply, deadline)) return;
    }
    set_connect_status(FlagState::SET);
    // Checked after every chunk, so a busy client cannot keep the thread from exiting.
    if (exit_request_.requested()) return;
  }
}

// The two bodies differ only in the copy, which selects the name, the handle and the timing.
void thread_communication_raw_linux(int /*args*/) {
  RawServer server({.copy = RawServerCopy::MAIN_PROGRAM, .settings = comm_server_settings("raw_port", COMM_RAW_PORT)});
  server.run();
}

void thread_communication_raw(int /*args*/) {
  RawServer server(
      {.copy = RawServerCopy::COMMUNICATION_PROCESS, .settings = comm_server_settings("raw_port", COMM_RAW_PORT)});
  server.run();
}

}  // namespace tarvic_core
