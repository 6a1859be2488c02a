#pragma once
// The stream framer of the hex protocol. A TCP receive may hold several frames, part of one, or
// the end of one and the start of the next; the framer hands the bytes of whole frames on in
// `explain_data`, keeps unfinished ones in `remain_data` across receives, and collects the reply
// bytes in `send_data`. It neither decodes frames nor verifies checksums: the request manager
// searches and tests what it is handed once more.
#include <cstddef>
#include <string>
#include <string_view>

#include "tarvic_core/comm/hex/zq_comm_tool.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

class CommProtocolHex {
 public:
  static constexpr std::size_t RECEIVE_DATA_MAX_LENGTH = 1024;
  static constexpr std::size_t REMAIN_DATA_MAX_LENGTH = 1024;
  static constexpr std::size_t EXPLAIN_DATA_MAX_LENGTH = 2048;
  static constexpr std::size_t SEND_DATA_MAX_LENGTH = 2048;

  static constexpr std::string_view PARSE_TYPE_SERVER = "server";
  static constexpr std::string_view PARSE_TYPE_CLIENT = "client";

  // The framer of the process's hex server thread.
  static CommProtocolHex& instance();

  CommProtocolHex() = default;
  CommProtocolHex(const CommProtocolHex&) = delete;
  CommProtocolHex& operator=(const CommProtocolHex&) = delete;

  // Takes one received chunk; as a server, runs the framing pass over it.
  void receive(ByteView data);
  // Appends reply bytes to `send_data`.
  void send(ByteView data);

  // "server" or "client" (SUCCESS); anything else is refused with a logged error (FAIL).
  FunctionResult set_parse_type(std::string_view parse_type);
  void set_receive_data(ByteView data);
  // Replaces `send_data` and logs it at DEBUG.
  void set_send_data(ByteView data);

  void clear_receive_data() { receive_data_ = {}; }
  void clear_send_data() { send_data_ = {}; }
  void clear_explain_data() { explain_data_ = {}; }
  void clear_remain_date() { remain_data_ = {}; }

  const std::string& parse_type() const { return parse_type_; }
  const ByteArray& receive_data() const { return receive_data_; }
  const ByteArray& remain_data() const { return remain_data_; }
  const ByteArray& explain_data() const { return explain_data_; }
  const ByteArray& send_data() const { return send_data_; }

 private:
  void parse();
  void server();
  void hand_on(ByteView bytes);

  std::string parse_type_{PARSE_TYPE_SERVER};
  ByteArray receive_data_;
  ByteArray remain_data_;
  ByteArray explain_data_;
  ByteArray send_data_;
};

}  // namespace tarvic_core
