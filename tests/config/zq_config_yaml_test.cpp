/*
 * Checks how the YAML layer converts between text and Json values. It covers how plain scalars are
 * typed under YAML 1.1 rules, and how whole documents keep key order, quoted texts, tags and
 * aliases. It also checks which inputs raise std::runtime_error, and how yaml_block_text writes
 * Json back as block YAML with secret keys masked. Several tests feed the output of
 * yaml_block_text back into yaml_parse, so whatever the dump writes must read back as the same
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tarvic_core/config/zq_config_yaml.hpp"
#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {
namespace {

TEST(ConfigYaml, PlainScalarsAreTypedAsYaml11) {
  // Each pair maps an unquoted scalar to the Json it must become. Base-60 forms sum their parts,
  // so "190:20:30" gives 190*3600 + 20*60 + 30 = 685230. A leading zero means octal, so "017" is
  // 15, while "018" stays text. Underscores between digits are dropped.
  const std::pair<const char*, Json> cases[] = {
      {"", nullptr},      {"~", nullptr},       {"null", nullptr},    {"Null", nullptr},     {"NULL", nullptr},
      {"true", true},     {"True", true},       {"TRUE", true},       {"yes", true},         {"Yes", true},
      {"YES", true},      {"on", true},         {"On", true},         {"ON", true},          {"false", false},
      {"False", false},   {"FALSE", false},     {"no", false},        {"No", false},         {"NO", false},
      {"off", false},     {"Off", false},       {"OFF", false},       {"0", 0},              {"-17", -17},
      {"+5", 5},          {"1_000", 1000},      {"0x1F", 31},         {"0x_1f", 31},         {"-0x10", -16},
      {"017", 15},        {"0b101", 5},         {"1:30", 90},         {"190:20:30", 685230}, {"1.5", 1.5},
      {"1.", 1.0},        {".5", 0.5},          {"-1.5e+3", -1500.0}, {"1_0.2_5", 10.25},    {"1:30.5", 90.5},
      {"9223372036854775807", 9223372036854775807LL},
      // Texts under YAML 1.1: no point, unsigned exponent, 1.2 forms, odd casings.
      {"1e5", "1e5"},     {"1.0e5", "1.0e5"},   {"0o17", "0o17"},     {"y", "y"},            {"n", "n"},
      {"tRUE", "tRUE"},   {"nULL", "nULL"},     {"018", "018"},       {"X64", "X64"},        {"0x", "0x"},
      {"tarvic-core", "tarvic-core"},
  };
  for (const auto& [text, expected] : cases) {
    Json value = yaml_plain_scalar(text);
    EXPECT_EQ(value, expected) << "'" << text << "' gave " << value.dump();
    // Equality alone would let 1 and 1.0 match, so the type is compared as well; this keeps "1." a
    // float and "0" an integer.
    EXPECT_EQ(value.type(), expected.type()) << "'" << text << "'";
  }
  // Infinities and NaN are checked outside the table because NaN never compares equal to itself,
  // so it can only be tested with std::isnan.
  EXPECT_EQ(yaml_plain_scalar(".inf"), Json(HUGE_VAL));
  EXPECT_EQ(yaml_plain_scalar("-.Inf"), Json(-HUGE_VAL));
  EXPECT_TRUE(std::isnan(yaml_plain_scalar(".NaN").get<double>()));
}

TEST(ConfigYaml, DocumentsKeepQuotedTextsNullsAndOrder) {
  // The keys are out of alphabetical order on purpose, so the key check below can show that
  // insertion order is kept.
  Json doc = yaml_parse(
      "zeta: on\n"
      "alpha: 'on'\n"
      "beta: \"12\"\n"
      "empty:\n"
      "tilde: ~\n"
      "quoted_tilde: '~'\n"
      "tagged: !!str 0x10\n"
      "as_float: !!float 3\n"
      "list: [1, 'two', off]\n"
      "nested:\n"
      "  b: 2\n"
      "  a: 1\n"
      "alias_base: &base {x: 1}\n"
      "alias_use: *base\n");
  // Quoted 'on' and "12" stay texts while a plain on becomes true. The tags override plain typing:
  // !!str keeps 0x10 as text and !!float turns 3 into 3.0. The alias *base repeats the anchored
  // map.
  Json expected = Json::parse(R"({"zeta": true, "alpha": "on", "beta": "12", "empty": null, "tilde": null,
      "quoted_tilde": "~", "tagged": "0x10", "as_float": 3.0, "list": [1, "two", false],
      "nested": {"b": 2, "a": 1}, "alias_base": {"x": 1}, "alias_use": {"x": 1}})");
  EXPECT_EQ(doc, expected);
  // EXPECT_EQ treats 3 and 3.0 as equal, so the float type of the tagged value is asserted
  // separately.
  EXPECT_TRUE(doc["as_float"].is_number_float());
  std::vector<std::string> keys;
  // items() walks the object in stored order, so the first two keys must be zeta then alpha, as in
  // the source text.
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  EXPECT_EQ(keys.front(), "zeta");
  EXPECT_EQ(keys[1], "alpha");
}

TEST(ConfigYaml, EmptyDocumentsAreNullAndBadOnesThrow) {
  // No content, a comment alone, a bare document marker, or an explicit null all yield a null
  // Json.
  for (const char* text : {"", "# only a comment\n", "---\n", "~\n", "null"}) {
    EXPECT_TRUE(yaml_parse(text).is_null()) << text;
  }
  // An unclosed flow sequence, a second document, an unknown tag, a tag the value cannot satisfy,
  // a sequence used as a key and a wrongly indented key each raise instead of yielding a partial
  // value.
  for (const char* text : {"a: [1, 2\n", "a: 1\n---\nb: 2\n", "a: !custom 1\n", "a: !!int x\n", "[1]: 2\n",
                           "a: 1\n a: 2\n"}) {
    EXPECT_THROW(yaml_parse(text), std::runtime_error) << text;
  }
}

// Integers beyond 64 bits, base-60 ones included, become the nearest real instead of an
// exception; quoted texts shaped like them stay texts and are quoted again in the dump.
TEST(ConfigYaml, HugeIntegersBecomeRealsAndQuotedOnesStayTexts) {
  // Each text exceeds 64 bits, directly or after base-60 scaling, so the result must be a float
  // near the exact value.
  const std::pair<const char*, double> huge[] = {
      {"99999999999999999999:00", 99999999999999999999.0 * 60},
      {"-99999999999999999999:00", -99999999999999999999.0 * 60},
      {"99999999999999999999:59:59", (99999999999999999999.0 * 60 + 59) * 60 + 59},
      {"99999999999999999999", 99999999999999999999.0},
      {"99999999999999999999:00.5", 99999999999999999999.0 * 60 + 0.5},
      {"0x1ffffffffffffffffff", 9444732965739290427391.0},
  };
  for (const auto& [text, expected] : huge) {
    const Json value = yaml_plain_scalar(text);
    ASSERT_TRUE(value.is_number_float()) << text << " gave " << value.dump();
    EXPECT_DOUBLE_EQ(value.get<double>(), expected) << text;
  }
  // The largest base-60 integer that still fits stays an integer.
  EXPECT_EQ(yaml_plain_scalar("5124095576030431:0:15"), Json(std::uint64_t{18446744073709551615ULL}));

  // The quoted value must survive as text, while the same characters unquoted become a float.
  const Json doc = yaml_parse("note: '99999999999999999999:00'\nplain: 99999999999999999999:00\n");
  EXPECT_EQ(doc["note"], "99999999999999999999:00");
  EXPECT_TRUE(doc["plain"].is_number_float());
  // The dump has to quote the text again, or reading it back would turn it into a number.
  const std::string text = yaml_block_text(doc);
  EXPECT_NE(text.find("note: '99999999999999999999:00'\n"), std::string::npos) << text;
  EXPECT_EQ(yaml_parse(text)["note"], "99999999999999999999:00");
}

// Texts the YAML library cannot start a value with end with an error at once (a lone ","
// made its document reader run for ever); aliases cannot blow a document up.
TEST(ConfigYaml, InvalidTextsEndWithAnErrorAndNeverLoop) {
  for (const char* text : {",", ",a", "\n\n  ,\n", "# c\n,", "---\n,", "a: 1\n...\n,", "[1]\n,", "- a\n---\n,"}) {
    EXPECT_THROW(yaml_parse(text), std::runtime_error) << text;
  }
  try {
    yaml_parse(",");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the text is not valid YAML at line 1, column 1");
  }
  std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 9; ++i) {
    laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) laughs += (k ? ", *a" : "*a") + std::to_string(i - 1);
    laughs += "]\n";
  }
  EXPECT_THROW(yaml_parse(laughs), std::runtime_error);
  EXPECT_THROW(yaml_parse("a: &x [1, *x]\n"), std::runtime_error);
  // Aliases within reason still copy their value.
  EXPECT_EQ(yaml_parse("k: &k key\nm: {*k : 1}\n")["m"], Json::parse(R"({"key": 1})"));
}

TEST(ConfigYaml, BlockTextIndentsByFourInDictionaryOrder) {
  Json doc = Json::parse(R"({"log_config": true, "log_file": null, "cpu": "X64", "period": 0.01, "small": 1e-05,
      "big": 1e16, "peripheral": {"use_joystick": false, "joystick_type": "XBOX"},
      "actuator": {"comm_enable": [true, false], "ips": [{"ip": "10.0.0.1", "port": 2333}], "none": {}, "empty": []},
      "word": "yes", "number_text": "12", "colon": "a: b", "quote": "it's", "line": "a\nb", "blank": ""})");
  const std::string expected =
      "log_config: true\n"
      "log_file: null\n"
      "cpu: X64\n"
      "period: 0.01\n"
      "small: 1.0e-05\n"
      "big: 1.0e+16\n"
      "peripheral:\n"
      "    use_joystick: false\n"
      "    joystick_type: XBOX\n"
      "actuator:\n"
      "    comm_enable:\n"
      "    - true\n"
      "    - false\n"
      "    ips:\n"
      "    -   ip: 10.0.0.1\n"
      "        port: 2333\n"
      "    none: {}\n"
      "    empty: []\n"
      "word: 'yes'\n"
      "number_text: '12'\n"
      "colon: 'a: b'\n"
      "quote: it's\n"
      "line: \"a\\nb\"\n"
      "blank: ''\n";
  const std::string text = yaml_block_text(doc);
  EXPECT_EQ(text, expected);
  // Whatever the dump writes reads back as the same values.
  EXPECT_EQ(yaml_parse(text), doc);
}

TEST(ConfigYaml, SecretsAreNeverWritten) {
  Json doc = Json::parse(R"({"ota": {"server": "127.0.0.1", "password": "hunter2", "Api_Secret_Key": {"k": "v"}},
      "ftp_PASSWORD": 1234})");
  const std::string text = yaml_block_text(doc);
  EXPECT_EQ(text,
            "ota:\n"
            "    server: 127.0.0.1\n"
            "    password: '***'\n"
            "    Api_Secret_Key: '***'\n"
            "ftp_PASSWORD: '***'\n");
  for (const char* key : {"password", "user_password", "SECRET", "client_secret"}) EXPECT_TRUE(config_key_is_secret(key));
  for (const char* key : {"pass", "user", "secrecy"}) EXPECT_FALSE(config_key_is_secret(key));
}

}  // namespace
}  // namespace tarvic_core
