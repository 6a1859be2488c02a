#pragma once
// The TCP hex server thread: one client at a time on `comm.bind_address`:`comm.raw_port`
// (default 0.0.0.0:4196), every received chunk through the hex framer and request manager
// (CommHexSession), the replies sent back whole on the same connection, and the connection
// state mirrored in the comm section's `flag_ethernet_connect_status`.
//
//   std::thread(thread_communication_raw_linux, 1).detach();   // thread and timer programs
//   std::thread(thread_communication_raw, 1).detach();         // communication process
//
// The two copies differ only where their peers see it:
//
// | point                     | main programs (`_linux`)            | communication process        |
// | start / stop lines (INFO) | "thread_communication_linux ..."    | "thread_communication_raw ..." |
// | listening socket handle   | gl_s_raw()                          | gl_socket_raw()              |
// | idle client               | waited for as long as it stays      | dropped after 2 s, with "client is not recv" on standard output |
// | send                      | waits as long as the client lives   | 2 s                          |
// | accept                    | nothing logged                      | DEBUG "gl_socket_raw client is acceptable." / "... is not acceptable" per idle pass |
//
// Both copies wait at most 2 s in accept, so each sees the process's exit request while no
// client is connected, and the main programs' copy also sees it while a connected client is
// silent. Every accepted client starts with empty framer and manager buffers. A failed bind
// is logged at ERROR with the address and port and the thread ends without its stop line.
// A connection from an address outside `comm.allowed_clients` (when given) is closed at once
// and logged. Further clients wait in the listen backlog of 1.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tarvic_core/callback/zq_callback.hpp"
#include "tarvic_core/comm/hex/zq_comm_hex_session.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/comm/zq_comm_server_settings.hpp"
#include "tarvic_core/comm/server/zq_comm_server_bind_state.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

namespace tarvic_core {

// Where a server thread publishes its listening socket, so that an exit watcher can take it
// down from its own thread. The server and the handle share the socket: the watcher's
// shutdown wakes the server's pending accept at once, and the descriptor is closed only when
// the server has let go of it too, so it is never closed (and its number reused) under a
// thread still waiting on it.
class ListeningSocketHandle {
 public:
  void store(std::shared_ptr<net::TcpListener> listener);
  // Drops the handle's hold when it still holds `listener` (the server closing its own).
  void release(const std::shared_ptr<net::TcpListener>& listener);
  // True while a server has published a socket that nobody has closed yet.
  bool holds_socket() const;
  // Where that socket listens (a server asked for port 0 publishes the port it got).
  std::optional<net::Endpoint> local_endpoint() const;
  // Shuts the socket down (no further client is accepted, a pending accept fails) and
  // drops the handle's hold. Does nothing when the handle is empty.
  void shutdown_and_close();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<net::TcpListener> listener_;
};

// The main programs' handle and the communication process's handle.
ListeningSocketHandle& gl_s_raw();
ListeningSocketHandle& gl_socket_raw();

enum class RawServerCopy { MAIN_PROGRAM, COMMUNICATION_PROCESS };

struct RawServerOptions {
  RawServerCopy copy = RawServerCopy::MAIN_PROGRAM;
  CommServerSettings settings;
  CallbackSystemExit* exit_request = nullptr;   // nullptr: the process's one
  CorvelInterface* corvel = nullptr;            // nullptr: the process's blackboard
  // nullptr: the copy's process-wide handle (gl_s_raw() or gl_socket_raw()).
  ListeningSocketHandle* socket_handle = nullptr;
  std::chrono::milliseconds accept_timeout{2000};
  // The communication process's receive and send time-out.
  std::chrono::milliseconds client_timeout{2000};
  // How often the main programs' copy looks at the exit request while a client is silent.
  std::chrono::milliseconds exit_poll_interval{100};
};

class RawServer {
 public:
  explicit RawServer(RawServerOptions options);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // Serves in the calling thread until the exit request; false when the socket could not be
  // opened or bound (the thread then ends without its stop line).
  bool run();

  // The bound address once run() has bound (nullopt when the bind failed or `timeout` came
  // first). Lets a caller that asked for port 0 learn the port.
  std::optional<net::Endpoint> wait_bound(std::chrono::milliseconds timeout);

  const std::string& name() const { return name_; }

 private:
  void serve(net::TcpStream& client);
  void set_connect_status(FlagState state);

  RawServerOptions options_;
  std::string name_;
  CallbackSystemExit& exit_request_;
  CorvelInterface& corvel_;
  ListeningSocketHandle& socket_handle_;
  // A blackboard given in the options gets a framer and manager of its own; otherwise the
  // process's ones serve.
  std::unique_ptr<CommProtocolHex> own_framer_;
  std::unique_ptr<CommManagerV3> own_manager_;
  std::unique_ptr<CommHexSession> session_;

  ServerBindState bind_state_;
};

// Thread bodies; the argument is ignored (starters pass 1). Settings from
// comm_server_settings("raw_port", 4196).
void thread_communication_raw_linux(int args);
void thread_communication_raw(int args);

}  // namespace tarvic_core
