// What an FTP server says to the update client: the bytes are the server's side of the
// control connection (a welcome, replies to the login ...), sent by a loopback server that
// then hangs up, while the client connects and logs in.
#include <algorithm>
#include <chrono>
#include <span>
#include <thread>

#include "fuzz/fuzz_target.hpp"
#include "tarvic_core/ota/zq_ota.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

TARVIC_FUZZ_TARGET("ota_ftp_replies") {
  using namespace tarvic_core;
  using namespace std::chrono_literals;
  fuzz::quiet_logger();
  static CorvelInterface board;
  auto listener = net::TcpListener::open({"127.0.0.1", 0});
  const auto local = listener.local_endpoint();
  if (!listener.valid() || !local) return 0;
  std::thread server([&] {
    auto stream = listener.accept(net::Clock::now() + 2s);
    if (!stream) return;
    stream->send_all(std::span(data, size), net::Clock::now() + 2s);
    stream->shutdown();
  });
  OTA client({.server_ip = "127.0.0.1",
              .server_port = local->port,
              .server_user = "updater",
              .server_password = "fuzz-password",
              .connect_timeout = 2s,
              .transfer_stall_timeout = 2s},
             board);
  client.connect();
  client.stop();
  server.join();
  return 0;
}
