/*
 * Implements a fake UDP device on a loopback address: the constructor binds one socket per port on
 * a given or randomly drawn 127.x.y.z host, then starts a thread that polls them. Each datagram is
 * logged as a DeviceRequest and answered by the next queued script for its port, else by the
 * port's responder, or, on a broadcast listener, by the broadcast responder. The resulting actions
 * are sent at once or placed in pending_ under their due time. Shared state is guarded by mutex_,
 * and a self-pipe wakes the poll when listeners are added or at shutdown.
 */
#include "support/scripted_udp_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

#include "support/time_scale.hpp"

namespace tarvic_core::testing_support {
namespace {

constexpr const char* kBroadcastHost = "127.255.255.255";

std::mt19937& random_source() {
  // Seeded per thread from random_device mixed with the process id, so parallel test processes are
  // less likely to draw the same address.
  thread_local std::mt19937 source(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  return source;
}

}  // namespace

std::string free_loopback_host() {
  std::uniform_int_distribution<int> second(1, 254), third(0, 255), fourth(1, 254);
  auto& source = random_source();
  return "127." + std::to_string(second(source)) + "." + std::to_string(third(source)) + "." +
         std::to_string(fourth(source));
}

std::string bytes_of(std::initializer_list<int> values) {
  std::string bytes;
  bytes.reserve(values.size());
  // Each value keeps only its low byte, so both 0x1FF and -1 become 0xFF.
  for (int value : values) bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(value)));
  return bytes;
}

ScriptedUdpDevice::ScriptedUdpDevice(std::string host, std::vector<std::uint16_t> ports) {
  const bool pick = host.empty();
  // An empty host means up to 64 random hosts are tried, while a given host gets exactly one
  // attempt; an attempt counts only if every port binds, and otherwise the sockets bound so far
  // are dropped with bound.
  for (int attempt = 0; attempt < (pick ? 64 : 1); ++attempt) {
    std::string candidate = pick ? free_loopback_host() : host;
    std::vector<std::unique_ptr<Listener>> bound;
    bool all = true;
    for (std::uint16_t port : ports) {
      auto listener = std::make_unique<Listener>();
      listener->socket = net::UdpSocket::open();
      listener->port = port;
      if (!listener->socket.valid() || !listener->socket.bind_exclusive({candidate, port})) {
        all = false;
        break;
      }
      bound.push_back(std::move(listener));
    }
    if (all) {
      host_ = candidate;
      listeners_ = std::move(bound);
      break;
    }
  }
  // host_ stays empty unless some attempt bound all the ports.
  if (host_.empty()) throw std::runtime_error("ScriptedUdpDevice: no loopback address binds the device ports");
  // The pipe is nonblocking, so wake never stalls and the drain loop in run ends once the pipe is
  // empty.
  if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("ScriptedUdpDevice: no pipe");
  // The thread is started last because run reads host_, listeners_ and the pipe.
  thread_ = std::thread([this] { run(); });
}

ScriptedUdpDevice::~ScriptedUdpDevice() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  // Joined before the pipe is closed because run polls the pipe's read end.
  if (thread_.joinable()) thread_.join();
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

void ScriptedUdpDevice::wake() {
  char byte = 1;
  // A failed write, such as on a full pipe, does no harm because the bytes already in the pipe
  // still wake the poll.
  [[maybe_unused]] auto n = ::write(wake_pipe_[1], &byte, 1);
}

void ScriptedUdpDevice::respond(std::uint16_t port, DeviceResponder responder) {
  std::lock_guard lock(mutex_);
  responders_[port] = std::move(responder);
}

// Each inner vector is the action list for one later request on port; script entries are used in
// order before the port's responder is consulted.
void ScriptedUdpDevice::script(std::uint16_t port, std::vector<std::vector<DeviceAction>> replies) {
  std::lock_guard lock(mutex_);
  auto& queue = scripts_[port];
  for (auto& reply : replies) queue.push_back(std::move(reply));
}

void ScriptedUdpDevice::send(std::uint16_t from_port, const net::Endpoint& to, std::string bytes,
                             std::optional<std::string> from_host) {
  std::lock_guard lock(mutex_);
  send_locked({std::move(bytes), to, from_port, std::move(from_host)});
}

std::vector<DeviceRequest> ScriptedUdpDevice::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> ScriptedUdpDevice::requests_on(std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  // Broadcast requests are left out, so only direct traffic on port is returned.
  for (const auto& request : requests_)
    if (request.port == port && !request.broadcast) texts.push_back(request.bytes);
  return texts;
}

bool ScriptedUdpDevice::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts every request, broadcast ones included; run notifies on each arrival.
  return requests_changed_.wait_for(lock, scaled(timeout), [&] { return requests_.size() >= count; });
}

void ScriptedUdpDevice::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// The listener is added under the lock, and wake makes run rebuild its poll set so the new socket
// is watched without waiting out the 100 ms timeout.
void ScriptedUdpDevice::answer_broadcasts(std::uint16_t port, DeviceResponder responder) {
  auto listener = std::make_unique<Listener>();
  listener->socket = net::UdpSocket::open();
  listener->port = port;
  listener->broadcast = true;
  // Address reuse lets every fake of a test hear the same broadcast.
  if (!listener->socket.valid() || !listener->socket.bind({kBroadcastHost, port}))
    throw std::runtime_error("ScriptedUdpDevice: cannot listen on 127.255.255.255:" + std::to_string(port));
  {
    std::lock_guard lock(mutex_);
    broadcast_responders_[port] = std::move(responder);
    listeners_.push_back(std::move(listener));
  }
  wake();
}

net::UdpSocket* ScriptedUdpDevice::sender_locked(std::uint16_t port, const std::optional<std::string>& from_host) {
  // With no other host asked for, a reply leaves from the listener bound to that port, so the peer
  // sees the device's own address and port.
  if (!from_host || *from_host == host_) {
    for (auto& listener : listeners_)
      if (!listener->broadcast && listener->port == port) return &listener->socket;
  }
  // Any other host gets a socket per host and port, created on first use and cached after.
  std::string sender_host = from_host.value_or(host_);
  auto key = std::make_pair(sender_host, port);
  auto found = extra_senders_.find(key);
  if (found != extra_senders_.end()) return found->second.get();
  auto socket = std::make_unique<net::UdpSocket>(net::UdpSocket::open());
  // The stranger keeps the device's port where it can, so only its address tells it apart.
  if (!socket->bind({sender_host, port}) && !socket->bind({sender_host, 0})) return nullptr;
  return extra_senders_.emplace(key, std::move(socket)).first->second.get();
}

void ScriptedUdpDevice::send_locked(const PendingSend& send) {
  // If no socket could be bound, the send is dropped without error.
  if (net::UdpSocket* socket = sender_locked(send.from_port, send.from_host)) socket->send_to(send.bytes, send.to);
}

void ScriptedUdpDevice::handle(const DeviceRequest& request) {
  std::vector<DeviceAction> actions;
  if (request.broadcast) {
    auto found = broadcast_responders_.find(request.port);
    if (found != broadcast_responders_.end() && found->second) actions = found->second(request);
  } else {
    // Scripted replies take priority over the responder; an empty action list in the script still
    // uses up one request and sends nothing.
    auto& queue = scripts_[request.port];
    if (!queue.empty()) {
      actions = std::move(queue.front());
      queue.erase(queue.begin());
    } else if (auto found = responders_.find(request.port); found != responders_.end() && found->second) {
      actions = found->second(request);
    }
  }
  const auto now = net::Clock::now();
  for (const auto& action : actions) {
    // Unset fields reply to the requester from the port the request arrived on.
    PendingSend send{action.bytes, action.to.value_or(request.from), action.from_port.value_or(request.port),
                     action.from_host};
    // A repeat of 0 sends nothing; each delayed copy goes into pending_ under the due time now
    // plus delay, and run sends it once that time has passed.
    for (int i = 0; i < action.repeat; ++i) {
      if (action.delay.count() == 0) {
        send_locked(send);
      } else {
        pending_.emplace(now + action.delay, send);
      }
    }
  }
}

void ScriptedUdpDevice::run() {
  std::vector<std::uint8_t> buffer(65536);
  for (;;) {
    // The poll set is rebuilt on every pass so listeners added by answer_broadcasts are picked up;
    // slot 0 is always the wake pipe.
    std::vector<pollfd> entries{{wake_pipe_[0], POLLIN, 0}};
    std::vector<Listener*> polled;
    int timeout_ms = 100;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      for (auto& listener : listeners_) {
        entries.push_back({listener->socket.fd(), POLLIN, 0});
        polled.push_back(listener.get());
      }
      if (!pending_.empty()) {
        // The timeout is the time until the earliest pending send, rounded up and clamped to 0 to
        // 100 ms, so 3.2 ms left gives a 4 ms poll.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending_.begin()->first - net::Clock::now());
        timeout_ms = static_cast<int>(std::clamp<long long>(wait.count(), 0, 100));
      }
    }
    ::poll(entries.data(), entries.size(), timeout_ms);
    // Drains the pipe fully so a single wake does not make later polls return at once.
    if (entries[0].revents & POLLIN) {
      char scratch[64];
      while (::read(wake_pipe_[0], scratch, sizeof scratch) > 0) {
      }
    }
    // Rechecks stopping_ after relocking because the destructor may have set it during the poll.
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // polled[i] pairs with entries[i + 1] because slot 0 holds the pipe.
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (!(entries[i + 1].revents & POLLIN)) continue;
      // Keeps receiving until the result is anything but OK, so a burst of datagrams is handled in
      // one pass.
      for (;;) {
        auto received = polled[i]->socket.try_receive_from(buffer);
        if (received.status != net::IoStatus::OK) break;
        DeviceRequest request{polled[i]->port,
                              std::string(reinterpret_cast<const char*>(buffer.data()), received.size),
                              received.from, polled[i]->broadcast};
        requests_.push_back(request);
        requests_changed_.notify_all();
        // Handled under the lock, so immediate replies go out before the next datagram is read.
        handle(request);
      }
    }
    const auto now = net::Clock::now();
    // Sends every pending item whose due time has passed, earliest first.
    while (!pending_.empty() && pending_.begin()->first <= now) {
      send_locked(pending_.begin()->second);
      pending_.erase(pending_.begin());
    }
  }
}

}  // namespace tarvic_core::testing_support
