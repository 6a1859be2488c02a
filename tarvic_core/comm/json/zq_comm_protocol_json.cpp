#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tarvic_core/logger/zq_logger.hpp"
#include "tarvic_core/logger/zq_logger_rate_limit.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {

namespace {

// Section keys of requests and replies.
constexpr std::string_view kErrorKey = "error";
constexpr std::string_view kAppKey = "app";
constexpr std::string_view kRobotKey = "robot";
constexpr std::string_view kTaskKey = "task";

// The section object of a request or reply: the member under `key` when it is an object;
// nullptr when the member is absent, null or of another kind (the section is left out).
const Json* section_object(const Json& message, std::string_view key) {
  if (!message.is_object()) return nullptr;
  const auto member = message.find(key);
  if (member == message.end() || !member->is_object()) return nullptr;
  return &*member;
}

// The kind a task write field takes: the command codes and the flags are integers, the
// control targets numbers or lists of numbers (booleans are neither).
bool integer_field(std::string_view name) {
  return name == CorvelTask::field_name(CorvelTask::flag_task_command_update) ||
         name == CorvelTask::field_name(CorvelTask::robot_task_command) ||
         name == CorvelTask::field_name(CorvelTask::flag_work_mode_update) ||
         name == CorvelTask::field_name(CorvelTask::work_mode);
}

bool flag_field(std::string_view name) {
  return name == CorvelTask::field_name(CorvelTask::flag_task_command_update) ||
         name == CorvelTask::field_name(CorvelTask::flag_work_mode_update);
}

// The integer an integer field takes from `value`: an integer, a whole real (3.0 equals 3)
// and, for a flag, a boolean (true equals 1). Texts, fractions, objects and numbers past
// the integer range take none.
std::optional<long long> integer_of(std::string_view name, const Json& value) {
  if (value.is_boolean()) return flag_field(name) ? corvel_int_of(value) : std::nullopt;
  if (!value.is_number()) return std::nullopt;
  return corvel_int_of(value);
}

bool number_or_numbers(const Json& value) {
  if (value.is_number()) return true;
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& element) {
           return element.is_number();
         });
}

// Checks the kinds of the task write fields that the request names and stores the integer
// fields as the integers they equal. The first field whose value is of the wrong kind, and
// the kind it takes; nullopt when every value fits.
struct KindMismatch {
  std::string_view field;
  std::string_view kind;
};
std::optional<KindMismatch> normalize_task_kinds(const CorvelTask& task, Json& request) {
  for (std::string_view name : task.write_fields()) {
    const auto member = request.find(name);
    if (member == request.end() || member->is_null()) continue;
    if (integer_field(name)) {
      const std::optional<long long> integer = integer_of(name, *member);
      if (!integer) return KindMismatch{name, "an integer"};
      *member = *integer;
    } else if (!number_or_numbers(*member)) {
      return KindMismatch{name, "a number or a list of numbers"};
    }
  }
  return std::nullopt;
}

CommJsonSectionResult answer_section(const CorvelBase& section, std::string_view key,
                                     const Json& request) {
  const Json* asked = section_object(request, key);
  if (asked == nullptr) return {};
  CommJsonSectionResult result{FunctionResult::SUCCESS, Json::object()};
  result.reply[std::string(key)] = section.answer_request(*asked);
  return result;
}

CommJsonSectionResult apply_section(CorvelBase& section, std::string_view key, const Json& reply) {
  const Json* given = section_object(reply, key);
  if (given == nullptr) return {};
  // Only read fields with values travel; read_from_dict stores them under one lock.
  Json fields = Json::object();
  for (std::string_view name : section.read_fields()) {
    const auto member = given->find(name);
    if (member != given->end() && !member->is_null()) fields[std::string(name)] = *member;
  }
  section.read_from_dict(fields);
  CommJsonSectionResult result{FunctionResult::SUCCESS, Json::object()};
  result.reply[std::string(key)] = Json::object();
  return result;
}

}  // namespace

CommProtocolJson& CommProtocolJson::instance(CorvelInterface* corvel_interface) {
  static CommProtocolJson channel;
  if (corvel_interface != nullptr) channel.bind(*corvel_interface);
  return channel;
}

CommProtocolJson::CommProtocolJson(CorvelInterface* corvel_interface)
    : corvel_interface_(corvel_interface) {}

void CommProtocolJson::bind(CorvelInterface& corvel_interface) { corvel_interface_.store(&corvel_interface); }

CorvelInterface& CommProtocolJson::corvel_interface() {
  CorvelInterface* bound = corvel_interface_.load();
  if (bound != nullptr) return *bound;
  // Looked up only now, so that a channel built early does not build the blackboard.
  CorvelInterface* process_board = &CorvelInterface::instance();
  return corvel_interface_.compare_exchange_strong(bound, process_board) ? *process_board : *bound;
}

FunctionResult CommProtocolJson::set_parse_type(std::string_view parse_type) {
  if (parse_type != PARSE_TYPE_SERVER && parse_type != PARSE_TYPE_CLIENT) {
    Logger::instance().print_error("CommProtocolJson set_parse_type unknown parse_type!");
    return FunctionResult::FAIL;
  }
  std::lock_guard lock(mutex_);
  parse_type_ = std::string(parse_type);
  return FunctionResult::SUCCESS;
}

std::string CommProtocolJson::parse_type() const {
  std::lock_guard lock(mutex_);
  return parse_type_;
}

FunctionResult CommProtocolJson::receive(std::span<const std::uint8_t> data) {
  return receive(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

FunctionResult CommProtocolJson::receive(std::string_view data) {
  std::lock_guard lock(mutex_);
  return receive_locked(data);
}

std::optional<std::string> CommProtocolJson::serve(std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (receive_locked(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())) !=
      FunctionResult::SUCCESS) {
    return std::nullopt;
  }
  return send_data_;
}

FunctionResult CommProtocolJson::receive_locked(std::string_view data) {
  receive_data_ = std::string(data);
  Json decoded = Json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
  if (decoded.is_discarded()) {
    LogRateLimiter::instance().print(LoggerLevel::ERROR, "CommProtocolJson not a json frame", "not a json frame!");
    return FunctionResult::FAIL;
  }
  receive_json_ = std::move(decoded);
  // A number, text, boolean or list has no sections to serve: refused whole, no reply.
  if (!receive_json_->is_object() && !receive_json_->is_null()) {
    LogRateLimiter::instance().print(LoggerLevel::WARNING, "CommProtocolJson request not an object",
                                     "CommProtocolJson request is not a json object!");
    return FunctionResult::FAIL;
  }
  send_json_ = parse_locked();
  send_data_ = json_dumps(*send_json_);
  return FunctionResult::SUCCESS;
}

FunctionResult CommProtocolJson::send(std::string data) {
  std::lock_guard lock(mutex_);
  send_data_ = std::move(data);
  return FunctionResult::SUCCESS;
}

Json CommProtocolJson::parse() {
  std::lock_guard lock(mutex_);
  return parse_locked();
}

Json CommProtocolJson::parse_locked() {
  return parse_type_ == PARSE_TYPE_CLIENT ? client_locked() : server_locked();
}

Json CommProtocolJson::server(std::optional<Json> receive_json) {
  std::lock_guard lock(mutex_);
  if (receive_json) receive_json_ = std::move(receive_json);
  return server_locked();
}

Json CommProtocolJson::server_locked() {
  const Json request = receive_json_.value_or(Json());
  Json reply = Json::object();
  for (const auto& result : {server_error(request), server_app(request), server_robot(request),
                             server_task(request)}) {
    if (result.result != FunctionResult::SUCCESS) continue;
    for (const auto& [key, value] : result.reply.items()) reply[key] = value;
  }
  return reply;
}

CommJsonSectionResult CommProtocolJson::server_error(const Json& request) {
  return answer_section(corvel_interface().corvel_error, kErrorKey, request);
}

CommJsonSectionResult CommProtocolJson::server_app(const Json& request) {
  return answer_section(corvel_interface().corvel_app, kAppKey, request);
}

CommJsonSectionResult CommProtocolJson::server_robot(const Json& request) {
  return answer_section(corvel_interface().corvel_robot, kRobotKey, request);
}

CommJsonSectionResult CommProtocolJson::server_task(const Json& request) {
  const std::string_view key = kTaskKey;
  const Json* asked = section_object(request, key);
  if (asked == nullptr) return {};
  CorvelTask& task = corvel_interface().corvel_task;
  Json writes = *asked;
  if (const auto mismatch = normalize_task_kinds(task, writes)) {
    LogRateLimiter::instance().print(
        LoggerLevel::WARNING, "CommProtocolJson task refused",
        fmt::format("CommProtocolJson task {} refused: {} is not {}; nothing of the request stored", mismatch->field,
                    json_dumps((*asked)[std::string(mismatch->field)]), mismatch->kind));
    return {};
  }
  if (task.store_request(writes) != FunctionResult::SUCCESS) {
    // In the communication child while its exchange with the control process fails: a
    // command that cannot reach the robot is not acknowledged.
    Logger::instance().print_warning(
        "CommProtocolJson task refused: the control process cannot be reached; nothing of the request stored");
    return {};
  }
  CommJsonSectionResult result{FunctionResult::SUCCESS, Json::object()};
  result.reply[std::string(key)] = task.answer_request(*asked);
  return result;
}

Json CommProtocolJson::client(std::optional<Json> receive_json) {
  std::lock_guard lock(mutex_);
  if (receive_json) receive_json_ = std::move(receive_json);
  return client_locked();
}

Json CommProtocolJson::client_locked() {
  const Json reply_in = receive_json_.value_or(Json());
  Json answer = Json::object();
  for (const auto& result : {client_app(reply_in), client_robot(reply_in), client_task(reply_in)}) {
    if (result.result != FunctionResult::SUCCESS) continue;
    for (const auto& [key, value] : result.reply.items()) answer[key] = value;
  }
  return answer;
}

CommJsonSectionResult CommProtocolJson::client_app(const Json& reply) {
  return apply_section(corvel_interface().corvel_app, kAppKey, reply);
}

CommJsonSectionResult CommProtocolJson::client_robot(const Json& reply) {
  return apply_section(corvel_interface().corvel_robot, kRobotKey, reply);
}

CommJsonSectionResult CommProtocolJson::client_task(const Json& reply) {
  return apply_section(corvel_interface().corvel_task, kTaskKey, reply);
}

std::optional<std::string> CommProtocolJson::receive_data() const {
  std::lock_guard lock(mutex_);
  return receive_data_;
}

std::optional<Json> CommProtocolJson::receive_json() const {
  std::lock_guard lock(mutex_);
  return receive_json_;
}

std::optional<Json> CommProtocolJson::send_json() const {
  std::lock_guard lock(mutex_);
  return send_json_;
}

std::optional<std::string> CommProtocolJson::send_data() const {
  std::lock_guard lock(mutex_);
  return send_data_;
}

}  // namespace tarvic_core
