/*
 * Scans the bytes it is given for frame headers and tests each candidate's length field, tail byte
 * and checksum in that order. Frames that pass go to the decoder of their function type, and each
 * reply goes through operation_encode before it is appended to send_data. receive_frame_ and
 * send_frame_ keep the last request and the last reply, and the three indices stay readable after
 * the call.
 */
#include "tarvic_core/comm/hex/zq_comm_manager_v3.hpp"

#include "tarvic_core/comm/hex/zq_comm_function_type.hpp"
#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"

namespace tarvic_core {

namespace {
using Frame = CommManagerV3Frame;
}  // namespace

CommManagerV3& CommManagerV3::instance() {
  static CommManagerV3 manager;
  return manager;
}

CommManagerV3::CommManagerV3() : CommManagerV3(CorvelInterface::instance()) {}

CommManagerV3::CommManagerV3(CorvelInterface& corvel_interface)
    : communication_section_(corvel_interface), app_section_(corvel_interface) {}

void CommManagerV3::receive(ByteView data) {
  receive_data_.assign(data.begin(), data.end());
  const ByteView bytes(receive_data_);
  const auto size = static_cast<std::int64_t>(bytes.size());
  start_index_ = stop_index_ = offset_index_ = 0;

  while (offset_index_ < size) {
    const auto found = array_find(bytes, Frame::FRAME_HEADER_BUFFER, {.start_index = offset_index_});
    start_index_ = found.value;
    if (found.result != FunctionResult::SUCCESS) break;
    const auto start = static_cast<std::uint64_t>(start_index_);

    // A rejected candidate: the next search starts one byte after its header.
    auto skip = [this] { offset_index_ = start_index_ + 1; };

    // This is the 4-byte length field after the header and the version byte. If it cannot be
    // converted, for example because the header sits too close to the buffer end, the candidate is
    // rejected.
    const auto length = array_to_int(array_slice(bytes, start + Frame::POSITION_OF_DATA_SECTION_LENGTH,
                                                 start + Frame::POSITION_OF_DATA_SECTION));
    if (length.result != FunctionResult::SUCCESS) {
      skip();
      continue;
    }
    // 64-bit: a length field of 2^32 - 1 puts the tail far past any buffer, and nothing is
    // allocated for it.
    const std::uint64_t tail = start + Frame::POSITION_OF_DATA_SECTION + length.value +
                               Frame::LENGTH_OF_DATA_SECTION_CHECKSUM;
    stop_index_ = static_cast<std::int64_t>(tail);
    // With the header at 0 and n = 15, the tail is expected at 9 + 15 + 1 = 25, giving a 26-byte
    // frame. A frame that runs past the buffer end is skipped here, not kept for a later call.
    if (tail >= bytes.size() || bytes[tail] != Frame::FRAME_TAIL) {
      skip();
      continue;
    }
    const ByteView image = bytes.subspan(start, tail - start + Frame::LENGTH_OF_FRAME_TAIL);
    // The checksum byte sits just before the tail. calculate_checksum finds the data section
    // through the image's own length field.
    if (Frame::calculate_checksum(image) != bytes[tail - Frame::LENGTH_OF_DATA_SECTION_CHECKSUM]) {
      skip();
      continue;
    }

    // receive_frame_ is passed by address, so the guard in operation_decode sees the same object
    // and does not copy it.
    receive_frame_ = Frame(image);
    if (auto reply = operation_decode(receive_frame_)) {
      send(operation_encode(std::move(*reply)).data);
    }
    // The next search starts at the accepted frame's tail byte. A tail of 0x7F cannot begin a
    // header that starts with 0x70.
    offset_index_ = stop_index_;
  }
  receive_data_ = {};
}

void CommManagerV3::send(ByteView data) { send_data_.insert(send_data_.end(), data.begin(), data.end()); }

std::optional<CommManagerV3Frame> CommManagerV3::operation_decode(const CommManagerV3Frame& frame) {
  // The guard skips self-assignment when receive passes receive_frame_ itself.
  if (&frame != &receive_frame_) receive_frame_ = frame;
  switch (receive_frame_.funcation_type) {
    case CommFunctionType::COMMUNICATION: return communication_section_.decode(receive_frame_);
    case CommFunctionType::APP: return app_section_.decode(receive_frame_);
    case CommFunctionType::HARDWARE: return hardware_section_.decode(receive_frame_);
    default: return std::nullopt;  // NONE, IAP, DRIVER, MOTOR, ROBOT, TASK and unknown types
  }
}

const CommManagerV3Frame& CommManagerV3::operation_encode(CommManagerV3Frame frame) {
  send_frame_ = std::move(frame);
  // The checksum is computed from the reply image and written only into `data`. The
  // data_section_checksum field keeps whatever it held before.
  send_frame_.set_data_section_checksum(Frame::calculate_checksum(send_frame_.data));
  return send_frame_;
}

}  // namespace tarvic_core
