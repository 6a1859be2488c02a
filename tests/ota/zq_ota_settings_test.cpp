/*
 * Tests that OtaSettings::from_config reads the "ota" section of the process-wide configuration,
 * which each test installs through the fixture's install. With no section the strings are empty
 * and the port is 21, and such a client neither runs its echo check nor connects. Time-outs are
 * read as seconds and kept at their default when zero, the configuration dump leaves the password
 * out, and max_package_size keeps its default unless it is a positive number.
 */
#include <gtest/gtest.h>

#include "tarvic_core/config/zq_config_lookup.hpp"
#include "tarvic_core/config/zq_config_yaml.hpp"
#include "tarvic_core/ota/zq_ota.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;

class OtaSettingsTest : public ::testing::Test {
 protected:
  // The configuration is process-wide, so the fixture puts back one built from an empty document;
  // otherwise later tests in this process would read this test's ota section.
  ~OtaSettingsTest() override { gl_config_replace(TarvicConfig::from_document(Json())); }
  void install(const Json& document) { gl_config_replace(TarvicConfig::from_document(document)); }
};

TEST_F(OtaSettingsTest, NothingIsBuiltIn) {
  install(Json::object());
  const OtaSettings settings = OtaSettings::from_config();
  EXPECT_EQ(settings.server_ip, "");
  EXPECT_EQ(settings.server_user, "");
  EXPECT_EQ(settings.server_password, "");
  EXPECT_EQ(settings.public_key_file, "");
  EXPECT_EQ(settings.server_port, 21);
  // An unconfigured client neither checks nor connects anywhere.
  CorvelInterface board;
  OTA ota(settings, board);
  int checks = 0;
  // The check counts its calls and would answer yes, so a count of 0 afterwards proves the client
  // never asked, not that it asked and was refused.
  ota.set_echo_check([&](const std::string&) { return ++checks > 0; });
  EXPECT_EQ(ota.is_server_reachable(), FlagState::CLEAR);
  EXPECT_EQ(ota.connect(), FunctionResult::FAIL);
  EXPECT_EQ(checks, 0);
}

TEST_F(OtaSettingsTest, ReadsTheOtaSectionAndTheDumpHidesThePassword) {
  install(Json::parse(R"({"ota": {"enable": true, "server_ip": "127.0.0.9", "server_port": 2121,
      "server_user": "robot", "server_password": "s3cret-pw", "public_key_file": "keys/update.pem",
      "connect_timeout": 2.5, "transfer_stall_timeout": 0, "echo_timeout": 0.5}})"));
  const OtaSettings settings = OtaSettings::from_config();
  EXPECT_EQ(settings.server_ip, "127.0.0.9");
  EXPECT_EQ(settings.server_port, 2121);
  EXPECT_EQ(settings.server_user, "robot");
  EXPECT_EQ(settings.server_password, "s3cret-pw");
  EXPECT_EQ(settings.public_key_file, "keys/update.pem");
  // 2.5 in the document becomes 2500 ms, so fractions of a second are kept rather than truncated
  // to whole seconds.
  EXPECT_EQ(settings.connect_timeout, 2500ms);
  EXPECT_EQ(settings.transfer_stall_timeout, 30s);  // a time-out of 0 would mean none: default kept
  EXPECT_EQ(settings.echo_timeout, 500ms);
  // The dump of the installed parameters must not contain the password text anywhere.
  EXPECT_EQ(yaml_block_text(gl_config().parameters).find("s3cret-pw"), std::string::npos);
}

TEST_F(OtaSettingsTest, LargestPackageComesFromTheSectionAndNonsenseKeepsTheDefault) {
  // 512ULL << 20 is 512 × 1,048,576 = 536,870,912 bytes, the default; zero, a negative number and
  // a string all fall back to it.
  const std::pair<Json, std::uint64_t> cases[] = {
      {Json::object(), 512ULL << 20},
      {Json{{"max_package_size", 1048576}}, 1048576},
      {Json{{"max_package_size", 0}}, 512ULL << 20},
      {Json{{"max_package_size", -5}}, 512ULL << 20},
      {Json{{"max_package_size", "big"}}, 512ULL << 20},
  };
  for (const auto& [section, expected] : cases) {
    install(Json{{"ota", section}});
    // The section's dump is streamed into the failure message, which names the case that failed.
    EXPECT_EQ(OtaSettings::from_config().max_package_size, expected) << section.dump();
  }
}

}  // namespace
}  // namespace tarvic_core
