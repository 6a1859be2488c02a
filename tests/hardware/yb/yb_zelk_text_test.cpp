// The texts shared by the older line's protocol modules: password masking, the value line,
// trace decoding, reply parsing and address checks.
#include <gtest/gtest.h>

#include "tarvic_core/hardware/yb/yb_zelk_exchange.hpp"
#include "tarvic_core/hardware/yb/yb_zelk_predefine.hpp"

namespace tarvic_core::yb {
namespace {

// The static_asserts fix the axis-state and input-mode names as plain compile-time integers. The
// dump check shows such a constant goes into a Json request as a bare number, written with a space
// after the colon.
TEST(YbZelkPredefine, ConstantsArePlainIntegersAndResultIsTheSharedType) {
  static_assert(std::is_same_v<FunctionResult, tarvic_core::FunctionResult>);
  static_assert(ZELKV1AxisState::AXIS_STATE_ENABLE == 8 && ZELKV1AxisState::AXIS_STATE_IDLE == 1);
  static_assert(ZELKV1AxisState::AXIS_STATE_FULL_CALIBRATION_SEQUENCE == 3);
  static_assert(ZELKV2AxisState::AXIS_STATE_ENCODER_OFFSET_CALIBRATION == 7);
  static_assert(ZELKV2InputMode::INPUT_MODE_TRAP_TRAJ == 5 && ZELKV2InputMode::INPUT_MODE_TORQUE_RAMP == 6);
  Json request = {{"property", ZELKV1AxisState::AXIS_STATE_IDLE}};
  EXPECT_EQ(json_dumps(request), "{\"property\": 1}");
}

TEST(YbZelkText, PasswordIsMaskedWhereverItStandsAndNothingElseChanges) {
  struct Case {
    std::string text;
    std::string masked;
  };
  const std::vector<Case> cases = {
      {R"({"SSID": "lab", "password": "s3cret", "name": "x"})", R"({"SSID": "lab", "password": "********", "name": "x"})"},
      {R"({"password":"a\"b,c}"})", R"({"password":"********"})"},
      {R"({"password": 12345, "x": 1})", R"({"password": "********", "x": 1})"},
      {R"({"password": {"nested": "p"}, "x": [1]})", R"({"password": "********", "x": [1]})"},
      {R"({"pass\u0077ord": "hidden"})", R"({"pass\u0077ord": "********"})"},
      {R"({"a": {"password": "deep"}})", R"({"a": {"password": "********"}})"},
      {R"({"name": "password", "x": "password"})", R"({"name": "password", "x": "password"})"},
      {R"(not json "password": open)", R"(not json "password": "********")"},
      {R"({"password": "unterminated)", R"({"password": "********")"},
  };
  // Each failure is streamed with its input text, so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(zelk_mask_password(c.text), c.masked) << c.text;
}

// Position gets two decimals, velocity none and current four, so 1.234 gives 1.23, 12.6 gives 13
// and 0.5 gives 0.5000.
TEST(YbZelkText, ValueLineFormatsNumbersAndShowsWhatItCannotFormat) {
  EXPECT_EQ(zelk_value_line(Json::parse(R"({"position": 1.5, "velocity": 2, "current": 0.25})")),
            "Position = 1.50, Velocity = 2, Current = 0.2500 \n");
  EXPECT_EQ(zelk_value_line(Json::parse(R"({"position": 1.234, "velocity": 12.6, "current": 0.5})")),
            "Position = 1.23, Velocity = 13, Current = 0.5000 \n");
  // Exact ties go to the even digit, as printf does.
  EXPECT_EQ(zelk_value_line(Json::parse(R"({"position": 0.125, "velocity": 2.5, "current": -0.0})")),
            "Position = 0.12, Velocity = 2, Current = -0.0000 \n");
  // A string is shown as it stands, while a null or absent member shows as None.
  EXPECT_EQ(zelk_value_line(Json::parse(R"({"velocity": "fast", "current": null})")),
            "Position = None, Velocity = fast, Current = None \n");
  // A reply that is not an object gives None for all three.
  EXPECT_EQ(zelk_value_line(Json::array()), "Position = None, Velocity = None, Current = None \n");
}

// Valid text passes unchanged. Replacement is per rejected byte, not per character: the overlong
// pair gives two replacement sequences and the surrogate's three bytes give three.
TEST(YbZelkText, TraceTextReplacesInvalidUtf8) {
  EXPECT_EQ(zelk_text_for_trace("plain"), "plain");
  EXPECT_EQ(zelk_text_for_trace("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(zelk_text_for_trace("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(zelk_text_for_trace("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");        // overlong
  EXPECT_EQ(zelk_text_for_trace("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

// The parse yields either a value or a reason. An array is accepted, so no object is required, and
// an empty reply counts as not JSON. A bad byte inside a string gets its own reason.
TEST(YbZelkText, ParseTellsWhyAReplyIsUnreadable) {
  EXPECT_TRUE(zelk_parse(R"({"status": "OK"})").value.has_value());
  EXPECT_TRUE(zelk_parse("[1, 2]").value->is_array());
  EXPECT_EQ(zelk_parse("not json").failure, "reply is not JSON");
  EXPECT_EQ(zelk_parse("").failure, "reply is not JSON");
  EXPECT_EQ(zelk_parse("{\"s\": \"\xFF\"}").failure, "reply is not valid UTF-8");
}

// Only the exact string "OK" under "status" passes. Lower case, a missing status, a number and a
// reply that is not an object all fail.
TEST(YbZelkText, StatusRuleAndMembers) {
  EXPECT_TRUE(zelk_status_ok(Json::parse(R"({"status": "OK"})")));
  for (const char* text : {R"({"status": "ok"})", R"({})", R"({"status": 1})", R"(["OK"])", R"("OK")"}) {
    EXPECT_FALSE(zelk_status_ok(Json::parse(text))) << text;
  }
  // A null member and an absent one both give nullopt, while a zero is kept as a value.
  Json reply = Json::parse(R"({"a": 0, "b": null})");
  EXPECT_EQ(zelk_member(reply, "a"), ZelkValue(Json(0)));
  EXPECT_EQ(zelk_member(reply, "b"), std::nullopt);
  EXPECT_EQ(zelk_member(reply, "c"), std::nullopt);
}

// Exactly four decimal parts of at most 255, with nothing around them. A host name, three parts,
// 256, a trailing space and an IPv6 text are all refused.
TEST(YbZelkText, OnlyDottedDecimalAddressesCanBeSentTo) {
  EXPECT_TRUE(zelk_valid_ipv4("10.10.10.12"));
  EXPECT_TRUE(zelk_valid_ipv4("127.255.255.255"));
  for (const char* text : {"", "localhost", "10.10.10", "10.10.10.256", "10.10.10.1 ", "::1"}) {
    EXPECT_FALSE(zelk_valid_ipv4(text)) << text;
  }
}

// A whole-number double keeps its ".0", a missing value prints as None and a string is
// single-quoted.
TEST(YbZelkText, ResultAndValueListsInPythonForm) {
  std::vector<FunctionResult> results{FunctionResult::SUCCESS, FunctionResult::FAIL};
  EXPECT_EQ(zelk_results_text(results), "[SUCCESS, FAIL]");
  std::vector<ZelkValue> values{Json(1.0), std::nullopt, Json("x")};
  EXPECT_EQ(zelk_values_text(values), "[1.0, None, 'x']");
}

}  // namespace
}  // namespace tarvic_core::yb
