/*
 * Tests formatting that reproduces Python's printed forms: py_repr for reals, texts, booleans and
 * JSON values, py_bytes_repr, the tuple, list and address helpers, and py_str. It also tests
 * json_dumps against the default output of Python's json module, json_quote's handling of text
 * that is not UTF-8, and round_half_even. The last test checks round_half_even bit for bit against
 * a reference that rounds through exact fixed-point text, over 200000 seeded random values of four
 * kinds.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <limits>

#include "tarvic_core/tools/zq_tools_pytext.hpp"

namespace tarvic_core {
namespace {

// One value with both expected texts. The repr and JSON forms differ only for infinities and NaN.
struct RealCase {
  double value;
  const char* repr;
  const char* json;
};

TEST(PyText, RealsPrintShortestWithPointOrExponent) {
  const double inf = std::numeric_limits<double>::infinity();
  const RealCase cases[] = {
      {1.0, "1.0", "1.0"},
      {0.1, "0.1", "0.1"},
      {100.0, "100.0", "100.0"},
      {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
      {0.0001, "0.0001", "0.0001"},  // the last fixed form below 1
      {1e-05, "1e-05", "1e-05"},     // below 1e-4: exponent, two digits at least
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {1e16, "1e+16", "1e+16"},  // from 1e16: exponent
      {1.5e16, "1.5e+16", "1.5e+16"},
      {123456789012345678.0, "1.2345678901234568e+17", "1.2345678901234568e+17"},
      {2.5e-310, "2.5e-310", "2.5e-310"},  // subnormal
      {1e22, "1e+22", "1e+22"},
      {-0.0, "-0.0", "-0.0"},
      {-12.5, "-12.5", "-12.5"},
      {inf, "inf", "Infinity"},
      {-inf, "-inf", "-Infinity"},
      {std::nan(""), "nan", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(py_repr(c.value), c.repr) << c.repr;
    // json_dumps keeps the ".0" on whole reals and writes non-finite values as Infinity and NaN
    // instead of refusing them.
    EXPECT_EQ(json_dumps(Json(c.value)), c.json) << c.repr;
  }
}

TEST(PyText, TextsAndBytesQuoteAndEscapeAsPythonPrintsThem) {
  const std::pair<std::string, std::string> texts[] = {
      {"text", "'text'"},
      {"it's", "\"it's\""},
      {"a\"b", "'a\"b'"},
      {"both ' \"", "'both \\' \"'"},
      {"tab\tnl\n\x1b\x7f\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "'tab\\tnl\\n\\x1b\\x7f\\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80'"},
      {"back\\slash", "'back\\\\slash'"},
  };
  // Single quotes are used unless the text holds a single quote and no double quote. When it holds
  // both, the single quote is escaped. Control characters and some non-ASCII characters are
  // escaped, while other UTF-8 stays as it is.
  for (const auto& [text, expected] : texts) EXPECT_EQ(py_repr(text), expected);

  const std::pair<std::string, std::string> bytes[] = {
      {std::string("\x0c", 1), "b'\\x0c'"},
      {std::string("\0\xff", 2), "b'\\x00\\xff'"},
      {"it's\\", "b\"it's\\\\\""},
      {"ab\r\n", "b'ab\\r\\n'"},
  };
  // Bytes take a b prefix and the same quote rule. Any byte outside printable ASCII, including
  // NUL, becomes \x with two hex digits. The length given to std::string keeps the NUL bytes.
  for (const auto& [raw, expected] : bytes) EXPECT_EQ(py_bytes_repr(raw), expected);
}

TEST(PyText, CompositeValuesPrintInPythonForm) {
  EXPECT_EQ(py_address("10.0.0.1", 2334), "('10.0.0.1', 2334)");
  // A one-element tuple needs its trailing comma to read back as a tuple.
  EXPECT_EQ(py_tuple({"1"}), "(1,)");
  EXPECT_EQ(py_tuple({}), "()");
  EXPECT_EQ(py_list({"1", "'a'"}), "[1, 'a']");
  EXPECT_EQ(py_repr(true), "True");
  EXPECT_EQ(py_none(), "None");
  // Dict keys keep their insertion order, and null prints as None.
  EXPECT_EQ(py_repr(Json::parse(R"({"id": "7", "n": null, "l": [1.0, "x", false]})")),
            "{'id': '7', 'n': None, 'l': [1.0, 'x', False]}");
  // py_str gives a text without quotes and reals with their ".0".
  EXPECT_EQ(py_str(Json("plain")), "plain");
  EXPECT_EQ(py_str(2.0), "2.0");
  EXPECT_EQ(py_str(-3), "-3");
}

TEST(PyText, JsonTextMatchesPythonDefaults) {
  Json value = Json::parse(R"({"a": [1, 2.5, null, true], "b": {}, "c": []})");
  value["\xc3\xa9\xf0\x9f\x98\x80"] = "x\x01\x7f\"\\\b\f";
  EXPECT_EQ(json_dumps(value),
            R"({"a": [1, 2.5, null, true], "b": {}, "c": [], "\u00e9\ud83d\ude00": "x\u0001\u007f\"\\\b\f"})");
  // Keys keep their order; a real that holds a whole number keeps its ".0".
  EXPECT_EQ(json_dumps(Json::parse(R"({"z": 1.0, "a": -0})")), R"({"z": 1.0, "a": 0})");
  // Bytes that are not UTF-8 cannot reach a peer as they are.
  EXPECT_EQ(json_quote("a\xff"), "\"a\\ufffd\"");
  // A multibyte sequence cut short gives one replacement character for each leftover byte.
  EXPECT_EQ(json_quote("\xe2\x82"), "\"\\ufffd\\ufffd\"");
}

TEST(PyText, RoundingFollowsTheExactBinaryValueWithTiesToEven) {
  const std::tuple<double, int, double> cases[] = {
      {0.03125, 4, 0.0312},    // exact tie: even digit
      {0.09375, 4, 0.0938},    // exact tie: even digit
      {-0.03125, 4, -0.0312},  // by magnitude
      {0.00005, 4, 0.0001},    // stored above the tie
      {2.675, 2, 2.67},        // stored below the tie
      {1.1666666666666667, 4, 1.1667},
      {0.015111075774842681, 4, 0.0151},
      {12345.5, 0, 12346.0},
      {12344.5, 0, 12344.0},
  };
  // Rounding works from the stored binary value, not the decimal literal: 2.675 is stored just
  // below the tie and so gives 2.67.
  for (const auto& [value, digits, expected] : cases) {
    EXPECT_EQ(round_half_even(value, digits), expected) << py_repr(value);
  }
  // A small negative value rounds to zero but keeps its sign. It compares equal to 0.0, so the
  // sign is checked separately.
  double negative_zero = round_half_even(-0.00001, 4);
  EXPECT_EQ(negative_zero, 0.0);
  EXPECT_TRUE(std::signbit(negative_zero));
  EXPECT_TRUE(std::isnan(round_half_even(std::nan(""), 4)));
  // A value too large to have any fraction at four places comes back unchanged.
  EXPECT_EQ(round_half_even(1e300, 4), 1e300);
}

}  // namespace
}  // namespace tarvic_core

namespace tarvic_core {
namespace {

// The decimal rounding by way of the exact decimal text, the slow and obviously right way.
double round_by_text(double value, int digits) {
  char buffer[512];
  // Fixed notation with digits places yields the decimal text rounded from the exact binary value.
  // Parsing it back gives the double nearest that text.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  double out = value;
  std::from_chars(buffer, end, out);
  return out;
}

TEST(PyTextRoundingTest, AgreesWithTheExactDecimalTextEverywhere) {
  // A fixed seed makes any failure reproducible.
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> wide(-2000.0, 2000.0);
  std::uniform_int_distribution<int> digits_of(0, 12);
  for (int i = 0; i < 200000; ++i) {
    double value = 0;
    switch (i % 4) {
      // Values widened from float have few significant bits, which gives many exact ties at low
      // places.
      case 0: value = static_cast<double>(static_cast<float>(wide(random))); break;
      case 1: value = wide(random); break;
      // Scaling by up to 2 to the power -59 covers small magnitudes.
      case 2: value = std::ldexp(wide(random), -static_cast<int>(random() % 60)); break;
      // n/8 + 1/16 has four binary fraction bits. For example, n = 1 gives 0.1875, which at three
      // places is an exact tie between 0.187 and 0.188.
      default: {
        // Exact ties: k + 1/2 at a power of two digits can hold.
        value = static_cast<double>(static_cast<std::int64_t>(random() % 100000) - 50000) / 8.0 + 0.0625;
      }
    }
    const int digits = digits_of(random);
    const double fast = round_half_even(value, digits);
    const double slow = round_by_text(value, digits);
    // Comparing the bits tells -0.0 from 0.0, which == would not.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(slow))
        << py_repr(value) << " to " << digits << ": " << py_repr(fast) << " vs " << py_repr(slow);
  }
  // The widened float carries its float error, which shows at eight places as 9.80665016.
  EXPECT_EQ(round_half_even(static_cast<double>(9.80665f), 8), 9.80665016);
  EXPECT_EQ(round_half_even(0.03125, 4), 0.0312);
  EXPECT_EQ(round_half_even(2.5, 0), 2.0);
  EXPECT_EQ(round_half_even(3.5, 0), 4.0);
  EXPECT_EQ(round_half_even(1e-300, 8), 0.0);
  // A tiny negative value that rounds to zero still keeps its sign.
  EXPECT_TRUE(std::signbit(round_half_even(-1e-300, 8)));
}

}  // namespace
}  // namespace tarvic_core
