#include "tarvic_core/tools/zq_tools_pass_phrase.hpp"

#include <gtest/gtest.h>

#include "support/pass_phrase_spellings.hpp"

namespace tarvic_core {
namespace {

using testing_support::kSecret;

TEST(PassPhrase, JsonKeepsItsFormAndLosesOnlyThePassPhrase) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Any value type, a number or a whole nested object, is replaced as one value, and an escaped
  // quote or a comma inside a string does not end it early.
  const std::vector<Case> cases = {
      {R"({"ssid": "lab", "password": "K7qZpw", "n": 1})", R"({"ssid": "lab", "password": "*", "n": 1})"},
      {R"({"pass\u0077ord": "K7qZpw"})", R"({"pass\u0077ord": "*"})"},
      {R"({"a": [{"password": {"k": "K7qZpw"}}], "password": 7})", R"({"a": [{"password": "*"}], "password": "*"})"},
      {R"({"password": "x", "password": "K7qZpw"})", R"({"password": "*", "password": "*"})"},
      {R"({"password":"a\"b,c}"})", R"({"password":"*"})"},
      // The word as a value, or a name of another spelling, is no pass phrase.
      {R"({"name": "password", "passwords": "open"})", R"({"name": "password", "passwords": "open"})"},
      // No JSON: no value of any member shows.
      {R"({"ssid": "lab", "password": "K7qZpw)", R"({"ssid": "*", "password": "*")"},
      {R"(not json "password": open)", R"(not json "password": "*")"},
      {"\x1a\x3f\x80", "\x1a\x3f\x80"},
  };
  // The replacement is passed as JSON text with its quotes, so a masked value stays a JSON string.
  // A failing case prints its input.
  for (const auto& c : cases) EXPECT_EQ(mask_pass_phrase(c.text, R"("*")"), c.shown) << c.text;
}

TEST(PassPhrase, NoSpellingOfTheNameLetsTheSecretThrough) {
  for (const auto& spelling : testing_support::pass_phrase_spellings()) {
    for (bool cut : {false, true}) {
      const std::string reply = testing_support::reply_with(spelling, "OK", cut);
      // A cut reply is not valid JSON, so this checks the fallback path too.
      EXPECT_EQ(mask_pass_phrase(reply, R"("***")").find(kSecret), std::string::npos) << reply;
    }
    EXPECT_TRUE(holds_pass_phrase(Json::parse(testing_support::reply_with(spelling)))) << spelling.name;
  }
  // The word as an array element is a value, not a member name.
  EXPECT_FALSE(holds_pass_phrase(Json::parse(R"({"ssid": "lab", "list": ["password"]})")));
}

}  // namespace
}  // namespace tarvic_core
