// The UDP JSON thread of the main programs, started on a free loopback port: what a client
// sends, what comes back to it, and what lands on the process's blackboard.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "comm/json/channel_thread_fixture.hpp"
#include "tarvic_core/comm/json/zq_comm_protocol_json.hpp"
#include "tarvic_core/comm/server/zq_comm_channel_threads.hpp"

namespace tarvic_core {
namespace {

using channel_test::ChannelThread;
using channel_test::LogCapture;
using channel_test::UdpClient;

// The process's blackboard in a known state: no waiting command and known read values.
void reset_board() {
  // Each waiting-command queue is drained first: the reset flag is set until waiting_commands
  // reports zero, so no command queued by an earlier case is still waiting.
  CorvelInterface& board = CorvelInterface::instance();
  CorvelTask& task = board.corvel_task;
  for (auto [flag, reset] : {std::pair{CorvelTask::flag_work_mode_update, CorvelTask::flag_flag_work_mode_update_reset},
                             std::pair{CorvelTask::flag_task_command_update,
                                       CorvelTask::flag_flag_task_command_update_reset}}) {
    while (task.waiting_commands(flag) > 0) task.set_flag(reset, FlagState::SET);
  }
  // A default CorvelTask is copied in through to_dict and from_dict, which returns every task
  // field to its default: the cases read 0 or null from fields no request wrote.
  CorvelTask fresh;
  task.from_dict(fresh.to_dict());
  // The replies echo these values (robot_task_state 2, error_code 3, control_period 0.0025), so a
  // reply that shows them proves the request's own value was not stored.
  task.set(CorvelTask::robot_task_state, 2);
  board.corvel_app.set(CorvelAPP::error_code, 3);
  board.corvel_app.set(CorvelAPP::control_period, 0.0025);
  board.corvel_app.set(CorvelAPP::uart_type, "caf\xc3\xa9 \xf0\x9f\x98\x80");
  board.corvel_robot.set(CorvelRobot::joint_position, Json::array({0.5, -1.25}));
  board.corvel_robot.set(CorvelRobot::flag_servo_on, 1);
  board.corvel_robot.set(CorvelRobot::robot_command, 0);
  board.corvel_error.set(CorvelError::error_code, 0);
}

// Splits "section.field" at the first dot. A missing field comes back as a marker string, so the
// comparison fails and prints the path.
Json field(std::string_view path) {
  const auto dot = path.find('.');
  return CorvelInterface::instance()
      .section(path.substr(0, dot))
      ->get_by_name(path.substr(dot + 1))
      .value_or(Json("<no such field>"));
}

// Members are built in declaration order: the refusal-line limit is lifted and the capture
// installed before the server starts, so its start line is captured. In reverse order at teardown,
// the server is joined before the capture goes.
class JsonThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_board();
    // ready() is true only once the "{}" probe got an answer.
    ASSERT_TRUE(server.ready()) << "the JSON thread did not answer on " << server.endpoint().port;
  }
  channel_test::RoomyLogLimit roomy_log_limit;
  LogCapture log{LoggerLevel::INFO};
  ChannelThread server{thread_communication_json_linux, "json_port", Json::object(), "{}"};
};

// Each case resets the board, sends one datagram, then checks the exact reply text and the listed
// fields. The count of refusal warnings is cumulative because the capture keeps every line from
// all cases.
TEST_F(JsonThreadTest, RequestsGetTheirExactReplyAndStoreOnlyWellKindedTaskFields) {
  struct Case {
    std::string request;
    std::string reply;
    std::vector<std::pair<std::string, Json>> fields;  // "section.field" -> value afterwards
    bool refused = false;                               // the task object was refused
  };
  // A null Json, the default of the list-valued task fields, so a refused object is seen to have
  // left them unwritten.
  const Json none;
  // From the table: a section that is null or not an object, and an unknown one such as
  // "hardware", is left out of the reply. Any non-null value of a readable field is answered with
  // the board's value and never stored. A null field is left out. Writable task fields are stored
  // without echo. A refused task object is left out while the other sections are still answered,
  // as the last row shows.
  const std::vector<Case> cases = {
      {"{}", "{}", {}},
      {"null", "{}", {}},
      {R"({"app": {}})", R"({"app": {}})", {}},
      {R"({"app": null})", "{}", {}},
      {R"({"app": {"control_period": null}})", R"({"app": {}})", {}},
      {R"({"app": {"control_period": 0}})", R"({"app": {"control_period": 0.0025}})", {}},
      {R"({"app": {"control_period": false}})", R"({"app": {"control_period": 0.0025}})", {}},
      {R"({"app": {"control_period": ""}})", R"({"app": {"control_period": 0.0025}})", {}},
      {R"({"app": {"control_period": []}})", R"({"app": {"control_period": 0.0025}})", {}},
      // Sections in the order error, app, robot, task; fields in read_fields order.
      {R"({"task": {"robot_task_state": 1}, "hardware": {"control_period": 1}, "app": {"error_code": 1}})",
       R"({"app": {"error_code": 3}, "task": {"robot_task_state": 2}})", {}},
      {R"({"app": {"control_period": 1, "error_code": 1}})", R"({"app": {"error_code": 3, "control_period": 0.0025}})",
       {}},
      {R"({"robot": {"joint_position": 1, "flag_servo_on": 1, "robot_command": 5}})",
       R"({"robot": {"flag_servo_on": 1, "joint_position": [0.5, -1.25]}})",
       {{"robot.robot_command", 0}}},
      {R"({"error": {"error_code": 1}})", R"({"error": {"error_code": 0}})", {}},
      {R"({"app": {"uart_type": 1}})", R"({"app": {"uart_type": "caf\u00e9 \ud83d\ude00"}})", {}},
      {R"({"app": 7, "robot": {"flag_servo_on": 1}})", R"({"robot": {"flag_servo_on": 1}})", {}},
      {R"({"robot": {"joint_position": 1}, "app": {"control_period": 0, "work_mode": 1}, "task": {"work_mode": 2}})",
       R"({"app": {"control_period": 0.0025}, "robot": {"joint_position": [0.5, -1.25]}, "task": {}})",
       {{"task.work_mode", 2}, {"task.flag_work_mode_update", 0}}},
      // Task writes: no update flag of the channel's own, no echo of a written field.
      {R"({"task": {"work_mode": 3}})", R"({"task": {}})",
       {{"task.work_mode", 3}, {"task.flag_work_mode_update", 0}}},
      {R"({"task": {"work_mode": 3, "flag_work_mode_update": 1, "robot_task_state": 0}})",
       R"({"task": {"robot_task_state": 2}})",
       {{"task.work_mode", 3}, {"task.flag_work_mode_update", 1}}},
      {R"({"task": {"flag_task_in_process": 1}})", R"({"task": {"flag_task_in_process": 0}})",
       {{"task.flag_task_in_process", 0}}},
      {R"({"task": {"work_mode": null, "flag_work_mode_update": null}})", R"({"task": {}})",
       {{"task.work_mode", 0}, {"task.flag_work_mode_update", 0}}},
      {R"({"task": {"robot_task_command": 4, "flag_task_command_update": 1, "joint_position_control_position": [0.1, -2, 3e-05], "joint_position_control_velocity": 1.5, "joint_mix_control_control_mode": []}})",
       R"({"task": {}})",
       {{"task.robot_task_command", 4},
        {"task.flag_task_command_update", 1},
        {"task.joint_position_control_position", Json::array({0.1, -2, 3e-05})},
        {"task.joint_position_control_velocity", 1.5},
        {"task.joint_mix_control_control_mode", Json::array()}}},
      // Integer fields take what equals an integer, stored as that integer: whole reals, and
      // booleans for the flags.
      {R"({"task": {"work_mode": 3.0, "flag_work_mode_update": true}})", R"({"task": {}})",
       {{"task.work_mode", 3}, {"task.flag_work_mode_update", 1}}},
      {R"({"task": {"robot_task_command": -2.0, "flag_task_command_update": 1.0}})", R"({"task": {}})",
       {{"task.robot_task_command", -2}, {"task.flag_task_command_update", 1}}},
      {R"({"task": {"work_mode": 4, "flag_work_mode_update": false}})", R"({"task": {}})",
       {{"task.work_mode", 4}, {"task.flag_work_mode_update", 0}}},
      // Wrong kinds: the whole task object is refused, nothing of it stored.
      {R"({"task": {"work_mode": "abc", "flag_work_mode_update": 1}})", "{}",
       {{"task.work_mode", 0}, {"task.flag_work_mode_update", 0}}, true},
      {R"({"task": {"work_mode": 3.5, "flag_work_mode_update": 1}})", "{}",
       {{"task.work_mode", 0}, {"task.flag_work_mode_update", 0}}, true},
      {R"({"task": {"work_mode": 1e30, "flag_work_mode_update": 1}})", "{}",
       {{"task.work_mode", 0}, {"task.flag_work_mode_update", 0}}, true},
      {R"({"task": {"robot_task_command": 18446744073709551615, "flag_task_command_update": 1}})", "{}",
       {{"task.robot_task_command", 0}, {"task.flag_task_command_update", 0}}, true},
      {R"({"task": {"work_mode": true, "flag_work_mode_update": 1}})", "{}",
       {{"task.work_mode", 0}, {"task.flag_work_mode_update", 0}}, true},
      {R"({"task": {"work_mode": 3, "flag_work_mode_update": "1"}})", "{}",
       {{"task.work_mode", 0}, {"task.flag_work_mode_update", 0}}, true},
      {R"({"task": {"work_mode": 3, "flag_work_mode_update": 1, "joint_position_control_position": [0.1, "x"]}})", "{}",
       {{"task.work_mode", 0}, {"task.flag_work_mode_update", 0}, {"task.joint_position_control_position", none}},
       true},
      {R"({"task": {"end_effector_position_control_position": [[0.1]]}})", "{}",
       {{"task.end_effector_position_control_position", none}}, true},
      {R"({"task": {"robot_task_command": false}})", "{}", {{"task.robot_task_command", 0}}, true},
      {R"({"app": {"error_code": 1}, "task": {"robot_task_state": 1, "work_mode": 3, "joint_position_control_velocity": {"a": 1}}})",
       R"({"app": {"error_code": 3}})",
       {{"task.work_mode", 0}, {"task.joint_position_control_velocity", none}}, true},
  };
  UdpClient client;
  std::size_t refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    reset_board();
    // A missing reply turns into a string that fails the comparison instead of an empty optional.
    EXPECT_EQ(client.request(c.request, server.endpoint()).value_or("<no reply>"), c.reply);
    for (const auto& [path, value] : c.fields) EXPECT_EQ(field(path), value) << path;
    // Exactly one " refused: " warning per refused task object. RoomyLogLimit keeps the rate limit
    // from hiding any of them.
    refused += c.refused ? 1 : 0;
    const auto warnings = log.messages("WARNING");
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& m) { return m.find(" refused: ") != std::string::npos; }),
              static_cast<std::ptrdiff_t>(refused));
  }
  // The warning quotes the offending value as JSON and says that nothing was stored.
  EXPECT_TRUE(log.contains("WARNING",
                           R"(CommProtocolJson task work_mode refused: "abc" is not an integer; nothing of the request stored)"));
  EXPECT_TRUE(log.contains("WARNING",
                           R"(CommProtocolJson task joint_position_control_position refused: [0.1, "x"] is not a number or a list of numbers; nothing of the request stored)"));
  // What an integer field takes is stored as the integer itself, not as the real or boolean.
  reset_board();
  // Checks the stored kind, because the comparisons with 3 and 1 above do not tell the stored
  // integer apart from the real 3.0.
  ASSERT_TRUE(client.request(R"({"task": {"work_mode": 3.0, "flag_work_mode_update": true}})", server.endpoint()));
  EXPECT_TRUE(field("task.work_mode").is_number_integer()) << field("task.work_mode");
  EXPECT_TRUE(field("task.flag_work_mode_update").is_number_integer()) << field("task.flag_work_mode_update");
}

// Two clients on distinct loopback addresses. The second reads first, and each reply carries its
// own request's section, so replies are not mixed up.
TEST_F(JsonThreadTest, EachReplyGoesToItsOwnSender) {
  UdpClient first("127.0.0.2");
  UdpClient second("127.0.0.3");
  ASSERT_TRUE(first.send(R"({"app": {"error_code": 1}})", server.endpoint()));
  ASSERT_TRUE(second.send(R"({"robot": {"flag_servo_on": 1}})", server.endpoint()));
  EXPECT_EQ(second.receive(server.endpoint()), R"({"robot": {"flag_servo_on": 1}})");
  EXPECT_EQ(first.receive(server.endpoint()), R"({"app": {"error_code": 3}})");
  // Exactly one reply each.
  EXPECT_EQ(first.receive(server.endpoint(), std::chrono::milliseconds(100)), std::nullopt);
}

// The datagrams are not JSON, empty, or 1100 bytes. After each, a good request is still answered,
// with the board's error_code 3.
TEST_F(JsonThreadTest, RefusedAndCutDatagramsGetNoReplyAndTheNextIsServed) {
  UdpClient client;
  // Pads with spaces before the last brace, so the JSON stays valid at exactly `size` bytes. The
  // base text is 26 bytes, so padded(1100) inserts 1074 spaces.
  const auto padded = [](std::size_t size) {
    std::string text = R"({"app": {"error_code": 1}})";
    text.insert(text.size() - 1, size - text.size(), ' ');
    return text;
  };
  const std::vector<std::string> refused = {"not json", "", padded(1100)};
  for (const auto& datagram : refused) {
    SCOPED_TRACE(datagram.size());
    // A short wait, because no reply is expected.
    EXPECT_EQ(client.request(datagram, server.endpoint(), std::chrono::milliseconds(200)), std::nullopt);
    EXPECT_EQ(client.request(R"({"app": {"error_code": 0}})", server.endpoint()), R"({"app": {"error_code": 3}})");
  }
  // A request that fills the limit exactly is whole.
  EXPECT_EQ(client.request(padded(CommProtocolJson::RECEIVE_DATA_MAX_LENGTH), server.endpoint()),
            R"({"app": {"error_code": 3}})");
  // Each refused datagram writes its "data = b'...'" INFO line and exactly one "not a json frame!"
  // error, three in all.
  const auto info = log.messages("INFO");
  EXPECT_NE(std::find(info.begin(), info.end(), "data = b'not json'"), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "data = b''"), info.end());
  // The cut datagram reached the channel as its first 1024 bytes.
  const std::string cut = "data = b'" + padded(1100).substr(0, 1024) + "'";
  EXPECT_NE(std::find(info.begin(), info.end(), cut), info.end());
  EXPECT_EQ(log.messages("ERROR"), std::vector<std::string>(3, "not a json frame!"));
}

// Both update commands are sent before anything consumes them, so the second must queue behind the
// first rather than replace it.
TEST_F(JsonThreadTest, CommandsSentTogetherAreEachTakenOnceInOrder) {
  UdpClient client;
  for (int mode : {5, 6}) {
    const std::string request = fmt::format(R"({{"task": {{"flag_work_mode_update": 1, "work_mode": {}}}}})", mode);
    ASSERT_EQ(client.request(request, server.endpoint()), R"({"task": {}})");
  }
  // The consumer's handshake, as the robot's communication step runs it.
  CorvelTask& task = CorvelInterface::instance().corvel_task;
  std::vector<Json> taken;
  // Clearing the update flag and setting its reset flag moves to the next queued command. The loop
  // ends once the flag stays clear, and taking 5 then 6 shows each command is taken once, in
  // arrival order.
  while (task.get_flag(CorvelTask::flag_work_mode_update) == FlagState::SET) {
    taken.push_back(task.get(CorvelTask::work_mode));
    task.set_flag(CorvelTask::flag_work_mode_update, FlagState::CLEAR);
    task.set_flag(CorvelTask::flag_flag_work_mode_update_reset, FlagState::SET);
  }
  EXPECT_EQ(taken, (std::vector<Json>{5, 6}));
}

TEST_F(JsonThreadTest, TheExitRequestEndsTheThreadWithoutAnyDatagram) {
  const auto start = std::chrono::steady_clock::now();
  // Only the exit flag is set. The thread must notice it by its own polling within a second, with
  // no datagram to wake it.
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(log.contains("INFO", "thread_communication_json_linux start..."));
  EXPECT_TRUE(log.contains("INFO", "thread_communication_json_linux stop..."));
  UdpClient client;
  // Once stopped, the port answers nothing.
  EXPECT_EQ(client.request("{}", server.endpoint(), std::chrono::milliseconds(200)), std::nullopt);
}

TEST(JsonThreadSettingsTest, DatagramsFromClientsNotAllowedAreDroppedAndLogged) {
  LogCapture log(LoggerLevel::INFO);
  ChannelThread server(thread_communication_json_linux, "json_port", Json{{"allowed_clients", {"127.0.0.1", "127.0.0.2"}}},
                       "{}");
  ASSERT_TRUE(server.ready());
  UdpClient allowed("127.0.0.2");
  UdpClient other("127.0.0.3");
  // Counted before the refused datagram, so any INFO line it caused would raise the count.
  const auto served_before = log.messages("INFO").size();
  EXPECT_EQ(other.request(R"({"app": {}})", server.endpoint(), std::chrono::milliseconds(200)), std::nullopt);
  // The server writes its line some time after the datagram left (late on a loaded machine):
  // the line is waited for before anything is counted.
  EXPECT_TRUE(log.wait_for("WARNING", fmt::format("thread_communication_json_linux dropped a datagram from "
                                                  "127.0.0.3:{}: client not allowed",
                                                  other.endpoint().port)));
  // A dropped datagram never reaches the channel: no "data = " line, no request stored.
  EXPECT_EQ(log.messages("INFO").size(), served_before);
  // Still the probe's "{}", because the dropped request never reached the channel.
  EXPECT_EQ(CommProtocolJson::instance().receive_data(), "{}");
  EXPECT_EQ(allowed.request(R"({"app": {}})", server.endpoint()), R"({"app": {}})");
}

// A flood of junk writes a few lines per sender and then counts, not a line per datagram;
// every datagram is accounted for, and good requests are still served.
TEST(JsonThreadSettingsTest, AJunkFloodWritesAFewLinesPerSenderAndCountsTheRest) {
  LogCapture log(LoggerLevel::INFO);
  // Two senders on distinct addresses, 60 junk datagrams each, show that the line limit is kept
  // per sender.
  ChannelThread server(thread_communication_json, "json_port", Json::object(), "{}");
  ASSERT_TRUE(server.ready());
  constexpr int kPerSender = 60;
  const std::vector<std::string> senders{"127.0.0.4", "127.0.0.5"};
  for (const auto& host : senders) {
    UdpClient flood(host);
    for (int i = 0; i < kPerSender; ++i) flood.send("not json", server.endpoint());
    // Served in order: this reply means every junk datagram before it was seen.
    EXPECT_EQ(flood.request(R"({"app": {}})", server.endpoint()), R"({"app": {}})");
  }
  // The count lines come once each window is over, told while the server idles.
  const std::regex count_line("CommProtocolJson not a json frame from (127\\.0\\.0\\.[45]): ([0-9]+) more lines? left out in 1000 ms");
  // Polls for up to five seconds until count lines from both senders appear. A sender may get
  // several, so its counts are summed.
  std::map<std::string, int> accounted;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    accounted.clear();
    for (const auto& line : log.messages("ERROR")) {
      std::smatch match;
      if (std::regex_match(line, match, count_line)) accounted[match[1]] += std::stoi(match[2]);
    }
    if (accounted.size() == senders.size() || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto errors = log.messages("ERROR");
  const auto written = std::count(errors.begin(), errors.end(), "not a json frame!");
  // Twenty written lines for 120 junk datagrams, far fewer than one per datagram.
  EXPECT_LE(written, 4 * 5) << "a few lines per sender and second, not one per datagram";
  // Written lines plus counted ones make exactly 2 × 60 = 120, so each junk datagram is written or
  // counted once. For example, 4 written per sender gives 8 + 56 + 56.
  EXPECT_EQ(written + accounted["127.0.0.4"] + accounted["127.0.0.5"], 2 * kPerSender);
}

TEST(JsonThreadSettingsTest, ASecondServerOnAPortInUseLogsTheFailedBindAndEnds) {
  // Another instance of the channel holds the port, as a second program would.
  ChannelThread first(thread_communication_json_linux, "json_port", Json::object(), "{}");
  ASSERT_TRUE(first.ready());
  const std::uint16_t port = first.endpoint().port;
  // The capture starts after the first server, so only the second call's lines are seen.
  LogCapture log(LoggerLevel::INFO);
  // The configuration still names the first server's port, so this bind fails, and the call logs
  // the error and returns on this thread.
  thread_communication_json_linux(1);  // returns at once
  EXPECT_EQ(log.messages("ERROR"),
            std::vector<std::string>{fmt::format(
                "thread_communication_json_linux cannot bind UDP 127.0.0.1:{}: Address already in use", port)});
  // A start line but no stop line: the failed bind ends the body before its loop.
  EXPECT_EQ(log.messages("INFO"), std::vector<std::string>{"thread_communication_json_linux start..."});
  // The first server keeps every datagram.
  UdpClient client;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(client.request("{}", first.endpoint()), "{}");
}

}  // namespace
}  // namespace tarvic_core
