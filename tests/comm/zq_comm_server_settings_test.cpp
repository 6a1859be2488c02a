// Where the channel servers listen and whom they serve, from the `comm` section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/json/channel_test_support.hpp"
#include "tarvic_core/comm/zq_comm_server_settings.hpp"

namespace tarvic_core {
namespace {

// Each comm section is read with key "json_port" and default COMM_JSON_PORT (4197 here). A null
// section, an empty one and explicit nulls all give the defaults with no allow list. raw_port is
// ignored because only json_port is asked for. Port 0 is kept. 70000 is beyond the 16-bit range
// and "4198" is text, so each falls back to 4197 with one ERROR.
TEST(CommServerSettingsTest, ReadsTheSettingsWithTheSpecifiedDefaults) {
  using Allowed = std::optional<std::vector<std::string>>;
  struct Case {
    std::string comm;
    std::string bind_address;
    std::uint16_t port;
    Allowed allowed;
    std::vector<std::string> errors;
  };
  // A single address string becomes a one-entry list. Entries that are not IPv4 are dropped with
  // one ERROR each. An empty list, or a value that is no list, gives an empty list.
  const std::vector<Case> cases = {
      {"null", "0.0.0.0", 4197, std::nullopt, {}},
      {"{}", "0.0.0.0", 4197, std::nullopt, {}},
      {R"({"json_port": null, "allowed_clients": null, "bind_address": null})", "0.0.0.0", 4197, std::nullopt, {}},
      {R"({"bind_address": "127.0.0.1", "json_port": 5000, "raw_port": 1})", "127.0.0.1", 5000, std::nullopt, {}},
      {R"({"json_port": 0})", "0.0.0.0", 0, std::nullopt, {}},
      {R"({"json_port": 70000})", "0.0.0.0", 4197, std::nullopt, {"comm json_port 70000 is no port number; 4197 is used"}},
      {R"({"json_port": "4198"})", "0.0.0.0", 4197, std::nullopt,
       {R"(comm json_port "4198" is no port number; 4197 is used)"}},
      // A bind address that is no text is kept so that the bind fails, never widened.
      {R"({"bind_address": 127})", "127", 4197, std::nullopt, {}},
      {R"({"allowed_clients": ["127.0.0.2", "10.1.2.3"]})", "0.0.0.0", 4197, Allowed{{"127.0.0.2", "10.1.2.3"}}, {}},
      {R"({"allowed_clients": "127.0.0.2"})", "0.0.0.0", 4197, Allowed{{"127.0.0.2"}}, {}},
      {R"({"allowed_clients": ["127.0.0.2", "robot.local", 5]})", "0.0.0.0", 4197, Allowed{{"127.0.0.2"}},
       {R"(comm allowed_clients entry "robot.local" is no IPv4 address; left out)",
        "comm allowed_clients entry 5 is no IPv4 address; left out"}},
      {R"({"allowed_clients": []})", "0.0.0.0", 4197, Allowed{std::vector<std::string>{}}, {}},
      {R"({"allowed_clients": {"a": 1}})", "0.0.0.0", 4197, Allowed{std::vector<std::string>{}},
       {R"(comm allowed_clients {"a": 1} is no list of addresses; no client is served)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comm);
    // A fresh capture for each case, so every case is checked against its own errors only.
    channel_test::LogCapture log(LoggerLevel::WARNING);
    const auto settings = comm_server_settings(Json::parse(c.comm), "json_port", COMM_JSON_PORT);
    EXPECT_EQ(settings.bind_address, c.bind_address);
    EXPECT_EQ(settings.port, c.port);
    EXPECT_EQ(settings.allowed_clients, c.allowed);
    EXPECT_EQ(log.messages("ERROR"), c.errors);
  }
}

// With no list every address is allowed. Once a list exists, even an empty one, only its members
// are allowed, so the cleared list refuses 127.0.0.2.
TEST(CommServerSettingsTest, OnlyListedClientsAreAllowedOnceThereIsAList) {
  CommServerSettings settings;
  EXPECT_TRUE(settings.client_allowed("192.0.2.7"));
  settings.allowed_clients = std::vector<std::string>{"127.0.0.2"};
  EXPECT_TRUE(settings.client_allowed("127.0.0.2"));
  EXPECT_FALSE(settings.client_allowed("127.0.0.3"));
  settings.allowed_clients->clear();
  EXPECT_FALSE(settings.client_allowed("127.0.0.2"));
}

}  // namespace
}  // namespace tarvic_core
