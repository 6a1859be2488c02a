// The JSON channel object on a blackboard of its own: the failure paths of a datagram, the
// parse types, the client side's application of replies, and the section results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/json/channel_test_support.hpp"
#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"

namespace tarvic_core {
namespace {

using channel_test::LogCapture;

// Each test gets its own blackboard and a channel bound to it by address. The board is declared
// before the channel, so it is constructed first and is destroyed after the channel that points at
// it.
class CommProtocolJsonTest : public ::testing::Test {
 protected:
  // These are the values the tests expect to see in server replies: error_code 3, hardware_version
  // 9 and robot_task_state 2. A request carries different numbers, so a reply that shows the
  // request's own values would mean it was written instead of read.
  void SetUp() override {
    board.corvel_app.set(CorvelAPP::error_code, 3);
    board.corvel_app.set(CorvelAPP::control_period, 0.0025);
    board.corvel_app.set(CorvelAPP::hardware_version, 9);
    board.corvel_task.set(CorvelTask::robot_task_state, 2);
  }

  // serve_text hands the text's bytes to serve as a span of uint8_t. An empty optional becomes the
  // marker "<no reply>", so a missing reply shows up as a plain string mismatch in EXPECT_EQ
  // instead of a bad optional access.
  std::string serve_text(std::string_view text) {
    const auto reply = channel.serve(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return reply.value_or("<no reply>");
  }

  // The channel keeps a pointer to this board.
  CorvelInterface board;
  CommProtocolJson channel{&board};
};

TEST_F(CommProtocolJsonTest, RefusedDatagramsSendNothingAndKeepTheLastReply) {
  channel_test::RoomyLogLimit roomy_log_limit;  // one line per refusal is counted below
  // Capturing at WARNING also records ERROR lines. That lets both kinds of refusal below be
  // counted from one capture.
  LogCapture log(LoggerLevel::WARNING);
  // Primes the stored reply with one successful request, so each refusal can be checked against a
  // known last reply.
  ASSERT_EQ(serve_text(R"({"app": {"error_code": 1}})"), R"({"app": {"error_code": 3}})");
  struct Case {
    std::string datagram;
    std::string logged;  // level and message
  };
  // Text that does not parse logs an ERROR. That covers empty text, truncated JSON and the raw
  // bytes. Valid JSON that is not an object (a number, an array or a string) logs a WARNING
  // instead.
  const std::vector<Case> cases = {
      {"not json", "ERROR not a json frame!"},
      {"", "ERROR not a json frame!"},
      {R"({"app": {"error_code": 1})", "ERROR not a json frame!"},  // cut short
      {"\xff\xfe", "ERROR not a json frame!"},
      {"123", "WARNING CommProtocolJson request is not a json object!"},
      {R"(["app"])", "WARNING CommProtocolJson request is not a json object!"},
      {R"("app")", "WARNING CommProtocolJson request is not a json object!"},
  };
  // Every refusal returns FAIL but still stores the raw datagram as receive_data. send_data and
  // send_json keep the primed reply, so nothing new is sent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datagram);
    EXPECT_EQ(channel.receive(c.datagram), FunctionResult::FAIL);
    EXPECT_EQ(channel.receive_data(), c.datagram);
    EXPECT_EQ(channel.send_data(), R"({"app": {"error_code": 3}})");
    EXPECT_EQ(channel.send_json(), Json::parse(R"({"app": {"error_code": 3}})"));
  }
  // Both levels are merged into one list. With seven cases exactly seven lines must appear, so a
  // refusal that logs twice or not at all changes the count.
  std::vector<std::string> logged;
  for (const auto& m : log.messages("ERROR")) logged.push_back("ERROR " + m);
  for (const auto& m : log.messages("WARNING")) logged.push_back("WARNING " + m);
  EXPECT_EQ(logged.size(), cases.size());
  // The request after them is served as usual.
  EXPECT_EQ(serve_text(R"({"task": {"robot_task_state": 1}})"), R"({"task": {"robot_task_state": 2}})");
}

// set_parse_type compares names case-sensitively. "Client" is refused with an ERROR and leaves the
// type at its default "server".
TEST_F(CommProtocolJsonTest, ParseTypeAcceptsServerAndClientOnly) {
  LogCapture log(LoggerLevel::WARNING);
  EXPECT_EQ(channel.parse_type(), "server");
  EXPECT_EQ(channel.set_parse_type("Client"), FunctionResult::FAIL);
  EXPECT_EQ(channel.parse_type(), "server");
  EXPECT_TRUE(log.contains("ERROR", "CommProtocolJson set_parse_type unknown parse_type!"));
  EXPECT_EQ(channel.set_parse_type("client"), FunctionResult::SUCCESS);
  EXPECT_EQ(channel.parse_type(), "client");
  // Switched back to server, so the next datagram is treated as a request.
  EXPECT_EQ(channel.set_parse_type("server"), FunctionResult::SUCCESS);
  // Served as a request again: the datagram reads the blackboard, it does not write it.
  EXPECT_EQ(serve_text(R"({"app": {"error_code": 0}})"), R"({"app": {"error_code": 3}})");
  // The request's error_code 0 was not stored; the board still holds 3 from SetUp.
  EXPECT_EQ(board.corvel_app.get(CorvelAPP::error_code), 3);
}

// In client mode a served text is read as a reply. Its readable fields are stored into the board,
// and the answer lists each applied section as an empty object.
TEST_F(CommProtocolJsonTest, ClientSideStoresTheReadFieldsOfAReply) {
  // ASSERT rather than EXPECT, because every case below assumes client parsing.
  ASSERT_EQ(channel.set_parse_type("client"), FunctionResult::SUCCESS);
  // robot_command 4 and error.error_code 0 are preset so the cases can show that a reply never
  // overwrites them.
  board.corvel_robot.set(CorvelRobot::robot_command, 4);
  board.corvel_error.set(CorvelError::error_code, 0);
  struct Case {
    std::string reply_text;
    std::string answer;
    std::vector<std::pair<std::string, Json>> fields;  // "section.field" -> value afterwards
  };
  // Case one stores robot_type 7, while a null hardware_version leaves the 9 from SetUp. A null,
  // false or list section is dropped from the answer. The task write fields work_mode and
  // flag_work_mode_update stay 0. An error section is applied nowhere. A robot section is named in
  // the answer, yet robot_command stays 4.
  const std::vector<Case> cases = {
      {R"({"app": {"robot_type": 7, "hardware_version": null}})",
       R"({"app": {}})",
       {{"app.robot_type", 7}, {"app.hardware_version", 9}}},
      {R"({"robot": null, "task": {"robot_task_state": 5}, "app": {"error_code": 0}})",
       R"({"app": {}, "task": {}})",
       {{"app.error_code", 0}, {"task.robot_task_state", 5}}},
      // Task commands in a reply are write fields: they never command the local robot.
      {R"({"task": {"work_mode": 3, "flag_work_mode_update": 1, "robot_task_state": 2}})",
       R"({"task": {}})",
       {{"task.robot_task_state", 2}, {"task.work_mode", 0}, {"task.flag_work_mode_update", 0}}},
      {R"({"app": {"work_mode": 1}, "error": {"error_code": 5}, "robot": {"robot_command": 5}})",
       R"({"app": {}, "robot": {}})",
       {{"error.error_code", 0}, {"robot.robot_command", 4}}},
      {R"({"app": false, "robot": [1], "task": {"flag_task_in_process": 1}})",
       R"({"task": {}})",
       {{"task.flag_task_in_process", 1}}},
      {"null", "{}", {}},
      {"{}", "{}", {}},
  };
  // The cases run in turn on one channel and one board, so each case sees what the earlier ones
  // stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply_text);
    ASSERT_EQ(serve_text(c.reply_text), c.answer);
    for (const auto& [path, value] : c.fields) {
      // The path is split at its first dot into a section name and a field name. For example,
      // "task.work_mode" gives section "task" and field "work_mode".
      const auto dot = path.find('.');
      EXPECT_EQ(board.section(path.substr(0, dot))->get_by_name(path.substr(dot + 1)), value) << path;
    }
  }
  // After all the cases no work-mode command is queued, so the task fields in replies never
  // reached the command queue.
  EXPECT_EQ(board.corvel_task.waiting_commands(CorvelTask::flag_work_mode_update), 0u);
}

// Passing a message to server or client stores it as receive_json, replacing what was there
// before.
TEST_F(CommProtocolJsonTest, ExplicitMessagesReplaceTheStoredOne) {
  // The reply carries the board's 3, not the request's 1.
  EXPECT_EQ(channel.server(Json::parse(R"({"app": {"error_code": 1}})")), Json::parse(R"({"app": {"error_code": 3}})"));
  EXPECT_EQ(channel.receive_json(), Json::parse(R"({"app": {"error_code": 1}})"));
  // Without an argument the stored request is served again.
  EXPECT_EQ(channel.server(), Json::parse(R"({"app": {"error_code": 3}})"));
  // client writes error_code 8 into the board and answers only with the name of the applied
  // section.
  EXPECT_EQ(channel.client(Json::parse(R"({"app": {"error_code": 8}})")), Json::parse(R"({"app": {}})"));
  EXPECT_EQ(board.corvel_app.get(CorvelAPP::error_code), 8);
  EXPECT_EQ(channel.receive_json(), Json::parse(R"({"app": {"error_code": 8}})"));
}

// A per-section call returns a FunctionResult and a reply that holds that section alone. A section
// that is null, absent or missing from a null Json gives FAIL and an empty object.
TEST_F(CommProtocolJsonTest, SectionResultsHoldOneMemberOrNothing) {
  const Json request = Json::parse(R"({"error": {"error_code": 1}, "app": null, "task": {}})");
  // The error section is answered with the board's value (0 here), not the request's 1.
  const auto error = channel.server_error(request);
  EXPECT_EQ(error.result, FunctionResult::SUCCESS);
  EXPECT_EQ(error.reply, Json::parse(R"({"error": {"error_code": 0}})"));
  // app is null in the request, robot is absent and Json() is null. The client side fails on the
  // same inputs.
  for (const auto& failed : {channel.server_app(request), channel.server_robot(request), channel.server_task(Json()),
                             channel.client_app(request), channel.client_robot(Json())}) {
    EXPECT_EQ(failed.result, FunctionResult::FAIL);
    EXPECT_EQ(failed.reply, Json::object());
  }
  // An empty task object still counts as a present section, and its reply keeps it as an empty
  // object.
  EXPECT_EQ(channel.server_task(request).reply, Json::parse(R"({"task": {}})"));
}

// In the communication child while its exchange with the control process fails, a task
// command is not acknowledged; reads are still answered.
TEST_F(CommProtocolJsonTest, TaskWritesThatCannotReachTheControlProcessAreRefused) {
  // Channel writes are forwarded and the forward link is marked down, so a task write cannot be
  // passed on.
  board.forward_channel_writes(1);
  board.set_forward_link(false);
  LogCapture log;
  // The app read in the same datagram is still answered. The refused task section is left out of
  // the reply entirely rather than answered with an empty object.
  EXPECT_EQ(serve_text(R"({"app": {"error_code": 1}, "task": {"work_mode": 3, "flag_work_mode_update": 1}})"),
            R"({"app": {"error_code": 3}})");
  // Neither the work mode nor a pending command was stored.
  EXPECT_EQ(board.corvel_task.get(CorvelTask::work_mode), 0);
  EXPECT_EQ(board.corvel_task.waiting_commands(CorvelTask::flag_work_mode_update), 0u);
  EXPECT_TRUE(log.contains("WARNING",
                           "CommProtocolJson task refused: the control process cannot be reached; nothing of the request stored"));
  // With the link still down, a task section that only reads is answered as usual.
  EXPECT_EQ(serve_text(R"({"task": {"robot_task_state": 1}})"), R"({"task": {"robot_task_state": 2}})");
  // Once the link is back, the same write is acknowledged with an empty task object and stored.
  board.set_forward_link(true);
  EXPECT_EQ(serve_text(R"({"task": {"work_mode": 3, "flag_work_mode_update": 1}})"), R"({"task": {}})");
  EXPECT_EQ(board.corvel_task.get(CorvelTask::work_mode), 3);
}

// instance() always returns one object per process. Giving it a blackboard rebinds that object,
// and later calls without an argument keep the new binding.
TEST_F(CommProtocolJsonTest, TheProcessChannelRebindsOnlyWhenGivenABlackboard) {
  CommProtocolJson& process_channel = CommProtocolJson::instance();
  EXPECT_EQ(&CommProtocolJson::instance(), &process_channel);
  EXPECT_EQ(&process_channel.corvel_interface(), &CorvelInterface::instance());
  EXPECT_EQ(&CommProtocolJson::instance(&board), &process_channel);
  EXPECT_EQ(&process_channel.corvel_interface(), &board);
  EXPECT_EQ(&CommProtocolJson::instance().corvel_interface(), &board);
  // Rebinds to the process blackboard before this fixture's board is destroyed. Without it, the
  // process channel would keep an address of a dead object for later tests.
  process_channel.bind(CorvelInterface::instance());
}

}  // namespace
}  // namespace tarvic_core
