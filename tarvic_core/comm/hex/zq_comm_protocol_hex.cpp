#include "tarvic_core/comm/hex/zq_comm_protocol_hex.hpp"

#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarvic_core/comm/hex/zq_comm_manager_v3_frame.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {

namespace {

using Frame = CommManagerV3Frame;

bool holds_header(ByteView bytes, std::size_t position) {
  auto [result, value] = array_to_int(array_slice(bytes, position, position + Frame::LENGTH_OF_FRAME_HEADER));
  return result == FunctionResult::SUCCESS && value == Frame::FRAME_HEADER;
}

// The latest header that starts the sequence or directly follows a tail byte. A header after
// any other byte may lie inside the data of a frame, so it does not start one here.
std::optional<std::size_t> latest_accepted_header(ByteView bytes) {
  if (bytes.size() < Frame::LENGTH_OF_FRAME_HEADER) return std::nullopt;
  for (std::size_t position = bytes.size() - Frame::LENGTH_OF_FRAME_HEADER + 1; position-- > 0;) {
    if (holds_header(bytes, position) && (position == 0 || bytes[position - 1] == Frame::FRAME_TAIL)) {
      return position;
    }
  }
  return std::nullopt;
}

// Whether the sequence ends with one whole frame that starts at some header, accepted or not.
bool ends_with_whole_frame(ByteView bytes) {
  const ByteView header(Frame::FRAME_HEADER_BUFFER);
  for (auto found = array_find(bytes, header); found.result == FunctionResult::SUCCESS;
       found = array_find(bytes, header, {.start_index = found.value + 1})) {
    if (Frame::check_legal(bytes.subspan(static_cast<std::size_t>(found.value))) == FunctionResult::SUCCESS) {
      return true;
    }
  }
  return false;
}

}  // namespace

CommProtocolHex& CommProtocolHex::instance() {
  static CommProtocolHex framer;
  return framer;
}

void CommProtocolHex::receive(ByteView data) {
  receive_data_.assign(data.begin(), data.end());
  parse();
}

void CommProtocolHex::send(ByteView data) { send_data_.insert(send_data_.end(), data.begin(), data.end()); }

FunctionResult CommProtocolHex::set_parse_type(std::string_view parse_type) {
  if (parse_type != PARSE_TYPE_SERVER && parse_type != PARSE_TYPE_CLIENT) {
    Logger::instance().print_error(
        fmt::format("CommProtocolHex set_parse_type {} is not supported, use server or client", parse_type));
    return FunctionResult::FAIL;
  }
  parse_type_ = parse_type;
  return FunctionResult::SUCCESS;
}

void CommProtocolHex::set_receive_data(ByteView data) { receive_data_.assign(data.begin(), data.end()); }

void CommProtocolHex::set_send_data(ByteView data) {
  send_data_.assign(data.begin(), data.end());
  Logger::instance().print_debug(fmt::format("CommProtocolHex set_send_data = [{}]", fmt::join(send_data_, ", ")));
}

void CommProtocolHex::parse() {
  if (parse_type_ == PARSE_TYPE_SERVER) server();
  // A client framer only keeps the chunk.
}

void CommProtocolHex::hand_on(ByteView bytes) { explain_data_.insert(explain_data_.end(), bytes.begin(), bytes.end()); }

void CommProtocolHex::server() {
  // The new chunk: everything before its latest accepted header is handed on behind the kept
  // bytes; from that header on, a whole frame follows at once, anything else is kept.
  if (!receive_data_.empty()) {
    const ByteView chunk(receive_data_);
    if (auto header = latest_accepted_header(chunk)) {
      hand_on(remain_data_);
      hand_on(chunk.first(*header));
      remain_data_.clear();
      const ByteView rest = chunk.subspan(*header);
      if (Frame::check_legal(rest) == FunctionResult::SUCCESS) {
        hand_on(rest);
      } else {
        remain_data_.assign(rest.begin(), rest.end());
      }
    } else {
      remain_data_.insert(remain_data_.end(), chunk.begin(), chunk.end());
    }
  }

  // The kept bytes: what lies before their latest accepted header is complete and goes on.
  if (!remain_data_.empty()) {
    if (auto header = latest_accepted_header(remain_data_); header && *header > 0) {
      hand_on(ByteView(remain_data_).first(*header));
      remain_data_.erase(remain_data_.begin(), remain_data_.begin() + static_cast<std::ptrdiff_t>(*header));
    }
    // Kept bytes that end with a whole frame go on now: its client is waiting for the answer,
    // and the manager skips whatever in front of it is no frame (stray bytes, a broken frame).
    if (ends_with_whole_frame(remain_data_)) {
      hand_on(remain_data_);
      remain_data_.clear();
    }
  }

  if (remain_data_.size() > REMAIN_DATA_MAX_LENGTH) {
    hand_on(remain_data_);
    remain_data_.clear();
  }
}

}  // namespace tarvic_core
