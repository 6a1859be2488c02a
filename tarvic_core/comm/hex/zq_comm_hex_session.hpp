#pragma once
// What a hex server thread runs for its client: the stream framer and the request manager,
// called in the order each received chunk needs them, so that bytes in give reply bytes out.
// The thread itself (socket, accept loop, exit flag) belongs to the main programs:
//
//   CommHexSession session;            // the process's framer and manager
//   session.start_connection();        // for every accepted client
//   while (receive up to CommProtocolHex::RECEIVE_DATA_MAX_LENGTH bytes, not closed)
//     send_all(session.receive(chunk));  // nothing to send when the reply is empty
#include "tarvic_core/comm/hex/zq_comm_manager_v3.hpp"
#include "tarvic_core/comm/hex/zq_comm_protocol_hex.hpp"

namespace tarvic_core {

class CommHexSession {
 public:
  CommHexSession();
  CommHexSession(CommProtocolHex& framer, CommManagerV3& manager);

  // Empties every buffer of the framer and the manager: a new client never receives answers
  // to, nor has its frames mixed with, the bytes that the previous client left behind.
  void start_connection();

  // One received chunk in, the reply bytes for it out (empty when nothing is answered).
  // A chunk longer than CommProtocolHex::RECEIVE_DATA_MAX_LENGTH is taken in parts of that size.
  ByteArray receive(ByteView chunk);

 private:
  CommProtocolHex* framer_;
  CommManagerV3* manager_;
};

}  // namespace tarvic_core
