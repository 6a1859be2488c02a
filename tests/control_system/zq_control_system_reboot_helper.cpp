// Started by the reboot test. The first generation holds a listening port and asks the
// control system to restart the program; the second one binds the same port again and
// prints the arguments it was given, one per line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvic_core/config/zq_config.hpp"
#include "tarvic_core/control_system/zq_control_system.hpp"
#include "tarvic_core/tools/zq_tools_socket.hpp"

int main(int argc, char** argv) {
  using namespace tarvic_core;
  set_process_arguments(argc, argv);
  const char* port_text = std::getenv("REBOOT_HELPER_PORT");
  if (port_text == nullptr) {
    // First generation: take a port and keep it open across the restart request.
    static net::TcpListener listener = net::TcpListener::open(net::Endpoint{"127.0.0.1", 0});
    if (!listener.valid() || !listener.local_endpoint()) return 2;
    const std::string port = std::to_string(listener.local_endpoint()->port);
    ::setenv("REBOOT_HELPER_PORT", port.c_str(), 1);
    RobotInterface no_robot;
    ControlSystem(no_robot).reboot_system();
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(port_text));
  net::TcpListener again = net::TcpListener::open(net::Endpoint{"127.0.0.1", port});
  std::printf("port %s\n", again.valid() ? "bound" : "busy");
  for (int i = 0; i < argc; ++i) std::printf("%s\n", argv[i]);
  return 0;
}
