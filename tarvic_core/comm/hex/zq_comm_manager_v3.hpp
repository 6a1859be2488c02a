#pragma once
// The request manager of the hex protocol. It takes the bytes that the framer hands on,
// searches them for frames itself, tests each (length, tail, checksum), hands the ones that
// pass to the decoder of their function type and appends each checksummed reply to
// `send_data`, in request order. Whatever is not a valid frame is skipped without a reply;
// nothing is kept from one call to the next.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "tarvic_core/comm/hex/zq_comm_manager_v3_app.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_communication.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"
#include "tarvic_core/comm/hex/zq_comm_manager_v3_hardware.hpp"

namespace tarvic_core {

class CorvelInterface;

class CommManagerV3 {
 public:
  static constexpr std::size_t ETHERNET_RECEIVE_DATA_MAX_LENGTH = 1024;
  static constexpr std::size_t ETHERNET_SEND_DATA_MAX_LENGTH = 1024;

  // The manager of the process's hex server thread, on the process's blackboard.
  static CommManagerV3& instance();

  CommManagerV3();
  // A manager whose decoders work on the given blackboard (tests).
  explicit CommManagerV3(CorvelInterface& corvel_interface);
  CommManagerV3(const CommManagerV3&) = delete;
  CommManagerV3& operator=(const CommManagerV3&) = delete;

  // Finds, tests and answers every frame in `data`.
  void receive(ByteView data);
  // Appends bytes to `send_data`.
  void send(ByteView data);

  void set_receive_data(ByteView data) { receive_data_.assign(data.begin(), data.end()); }
  void set_send_data(ByteView data) { send_data_.assign(data.begin(), data.end()); }
  void clear_receive_data() { receive_data_ = {}; }
  void clear_send_data() { send_data_ = {}; }

  // The dispatch: `frame` becomes the request frame and goes to the decoder of its function
  // type (COMMUNICATION, APP, HARDWARE). Any other function type has no decoder and gets no
  // reply.
  std::optional<CommManagerV3Frame> operation_decode(const CommManagerV3Frame& frame);
  // `frame` becomes the reply frame, with its data-section checksum written into its image.
  const CommManagerV3Frame& operation_encode(CommManagerV3Frame frame);

  const ByteArray& receive_data() const { return receive_data_; }
  const ByteArray& send_data() const { return send_data_; }
  // Of the last candidate examined: its header (-1 when the last search found none), its tail
  // byte, and where the next search starts.
  std::int64_t start_index_of_receive_data() const { return start_index_; }
  std::int64_t stop_index_of_receive_data() const { return stop_index_; }
  std::int64_t offset_index_of_receive_data() const { return offset_index_; }
  // The last request that passed every test, and the last reply.
  const CommManagerV3Frame& receive_frame() const { return receive_frame_; }
  const CommManagerV3Frame& send_frame() const { return send_frame_; }

 private:
  ByteArray receive_data_;
  ByteArray send_data_;
  std::int64_t start_index_ = 0;
  std::int64_t stop_index_ = 0;
  std::int64_t offset_index_ = 0;
  CommManagerV3Frame receive_frame_;
  CommManagerV3Frame send_frame_;
  CommManagerV3Communication communication_section_;
  CommManagerV3APP app_section_;
  CommManagerV3Hardware hardware_section_;
};

}  // namespace tarvic_core
