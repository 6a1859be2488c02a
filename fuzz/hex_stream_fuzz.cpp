// Bytes of a TCP client through the hex framer and the frame manager, in chunks as they
// arrive: the first byte sets the chunk size, the rest is the stream.
#include "fuzz/fuzz_target.hpp"
#include "tarvic_core/comm/hex/zq_comm_hex_session.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3.hpp"
#include "tarvic_core/comm/hex/zq_comm_protocol_hex.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

TARVIC_FUZZ_TARGET("hex_stream") {
  using namespace tarvic_core;
  fuzz::quiet_logger();
  if (size == 0) return 0;
  static CorvelInterface board;
  CommProtocolHex framer;
  CommManagerV3 manager(board);
  CommHexSession session(framer, manager);
  session.start_connection();
  const std::size_t chunk = 1 + data[0] % 64 * 16;
  for (std::size_t at = 1; at < size; at += chunk) {
    session.receive(ByteView(data + at, std::min(chunk, size - at)));
  }
  return 0;
}
