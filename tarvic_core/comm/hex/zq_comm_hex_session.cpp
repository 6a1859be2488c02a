/*
 * Runs the hex framer and the request manager for one client connection. By default both are the
 * process-wide instances, so start_connection resets them for each new client. receive pushes each
 * part of a chunk through the framer, then the manager, then the framer again, and gathers what
 * the framer sends.
 */
#include "tarvic_core/comm/hex/zq_comm_hex_session.hpp"

#include <algorithm>

namespace tarvic_core {

CommHexSession::CommHexSession() : CommHexSession(CommProtocolHex::instance(), CommManagerV3::instance()) {}

CommHexSession::CommHexSession(CommProtocolHex& framer, CommManagerV3& manager) : framer_(&framer), manager_(&manager) {}

void CommHexSession::start_connection() {
  framer_->clear_receive_data();
  framer_->clear_remain_date();
  framer_->clear_explain_data();
  framer_->clear_send_data();
  manager_->clear_send_data();
  manager_->clear_receive_data();
}

ByteArray CommHexSession::receive(ByteView chunk) {
  ByteArray reply;
  do {
    // With M as the maximum, a chunk of 2M + 5 bytes takes three passes of M, M and 5 bytes.
    // Because the loop is a do-while, an empty chunk still takes one pass with an empty part.
    const ByteView part = chunk.first(std::min(chunk.size(), CommProtocolHex::RECEIVE_DATA_MAX_LENGTH));
    chunk = chunk.subspan(part.size());

    framer_->receive(part);
    manager_->receive(framer_->explain_data());
    framer_->send(manager_->send_data());
    reply.insert(reply.end(), framer_->send_data().begin(), framer_->send_data().end());
    // Only the buffers of this pass are emptied. The framer's remain buffer is left as it is,
    // unlike in start_connection.
    framer_->clear_explain_data();
    manager_->clear_send_data();
    manager_->clear_receive_data();
    framer_->clear_send_data();
  } while (!chunk.empty());
  return reply;
}

}  // namespace tarvic_core
