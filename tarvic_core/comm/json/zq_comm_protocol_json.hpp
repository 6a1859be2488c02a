#pragma once
// The JSON channel: one JSON object per datagram, with section objects keyed by blackboard
// field names.
//
// As a server (the default parse type) it answers a request {"error": {...}, "app": {...},
// "robot": {...}, "task": {...}}: each section object names read fields (any non-null value
// asks for the field) and, in "task", write fields to store. The reply holds one object per
// section asked, in the order error, app, robot, task, each with the asked read fields in the
// section's read_fields order, written as Python's json.dumps writes it. A null value counts
// as absent, for sections and fields alike.
//
// As a client (parse type "client") it applies a reply of another system's channel: the read
// fields of "app", "robot" and "task" that the reply holds with non-null values are stored.
//
// The task section is the only one written. Its fields are checked before anything is stored:
// `work_mode`, `robot_task_command` and the two update flags take integers, the control
// targets numbers or lists of numbers. One value of another kind refuses the whole task
// object with a warning: nothing of it is stored and the reply has no "task" member. A
// request's task fields are stored under the section's lock, so a command's value and its
// update flag land together.
//
// One object per process (instance()); each call takes the object's lock, so the channel's
// fields always belong to one datagram.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarvic_core/comm/zq_comm_corvel_interface.hpp"
#include "tarvic_core/predefine/zq_function_result.hpp"

namespace tarvic_core {

// The result of serving or applying one section: on SUCCESS `reply` holds exactly one
// member, the section's key; on FAIL it is the empty object.
struct CommJsonSectionResult {
  FunctionResult result = FunctionResult::FAIL;
  Json reply = Json::object();
};

class CommProtocolJson {
 public:
  // The largest datagram, in bytes, that the channel thread reads per request.
  static constexpr std::size_t RECEIVE_DATA_MAX_LENGTH = 1024;
  static constexpr std::string_view PARSE_TYPE_SERVER = "server";
  static constexpr std::string_view PARSE_TYPE_CLIENT = "client";

  // The process's channel. A blackboard given here replaces the bound one; without one, the
  // process's blackboard is bound at the first use that needs it.
  static CommProtocolJson& instance(CorvelInterface* corvel_interface = nullptr);

  // A separate channel (tests, an application mirroring a remote system).
  explicit CommProtocolJson(CorvelInterface* corvel_interface = nullptr);
  CommProtocolJson(const CommProtocolJson&) = delete;
  CommProtocolJson& operator=(const CommProtocolJson&) = delete;

  void bind(CorvelInterface& corvel_interface);
  CorvelInterface& corvel_interface();

  // "server" or "client"; anything else logs an error, keeps the parse type and gives FAIL.
  FunctionResult set_parse_type(std::string_view parse_type);
  std::string parse_type() const;

  // Serves one datagram. SUCCESS: send_data() holds the reply text to send. FAIL: no reply
  // is to be sent (the text is not JSON, or not a JSON object or null), and the reply fields
  // keep the last served request's values.
  FunctionResult receive(std::span<const std::uint8_t> data);
  FunctionResult receive(std::string_view data);
  // receive() and the reply text in one step: what the channel thread sends, or nothing.
  std::optional<std::string> serve(std::span<const std::uint8_t> data);

  // Stores a reply text to send; sends nothing itself.
  FunctionResult send(std::string data);

  // The reply object of the stored request under the current parse type.
  Json parse();
  // Server side: a request given here first replaces the stored one.
  Json server(std::optional<Json> receive_json = std::nullopt);
  // Client side: a reply given here first replaces the stored one.
  Json client(std::optional<Json> receive_json = std::nullopt);

  // One section of each side, over `request` (a null request gives FAIL).
  CommJsonSectionResult server_error(const Json& request);
  CommJsonSectionResult server_app(const Json& request);
  CommJsonSectionResult server_robot(const Json& request);
  CommJsonSectionResult server_task(const Json& request);
  CommJsonSectionResult client_app(const Json& reply);
  CommJsonSectionResult client_robot(const Json& reply);
  CommJsonSectionResult client_task(const Json& reply);

  // The fields of the last datagram (copies; nullopt until the first one that reached them).
  std::optional<std::string> receive_data() const;
  std::optional<Json> receive_json() const;
  std::optional<Json> send_json() const;
  std::optional<std::string> send_data() const;

 private:
  FunctionResult receive_locked(std::string_view data);
  Json parse_locked();
  Json server_locked();
  Json client_locked();

  mutable std::mutex mutex_;
  std::atomic<CorvelInterface*> corvel_interface_{nullptr};
  std::string parse_type_{PARSE_TYPE_SERVER};
  std::optional<std::string> receive_data_;
  std::optional<Json> receive_json_;
  std::optional<Json> send_json_;
  std::optional<std::string> send_data_;
};

}  // namespace tarvic_core
