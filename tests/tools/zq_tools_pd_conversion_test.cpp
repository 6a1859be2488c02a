/*
 * Tests the conversion of a (kp, kd) pair into position and velocity gains for each actuator
 * model, both through the per-model calculate_* functions and through pd_conversion. pd_conversion
 * dispatches on a model type given as an enum member or a plain integer, and it memoises results
 * in a table of bounded size. The tests cover rounding to four places with ties to even, zero
 * divisors that fail and are never memoised, unknown models that print once per (type, kp, kd)
 * triple, the memo bound, agreement across threads, and pd_conversion_dict over JSON objects whose
 * values are [type, kp, kd] lists.
 */
#include "tarvic_core/tools/zq_tools_pd_conversion.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tarvic_core {

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(PdConversion, EveryModelConvertsTheReferenceGains) {
  using Convert = PositionVelocityKpResult (*)(double, double);
  struct Case {
    const char* name;
    Convert convert;
    ActuatorZQMVKType mvk_type;
    PositionVelocityKp expected;
  };
  const Case cases[] = {
      {"r4410", calculate_r4410, ActuatorZQMVKType::MVK_TYPE_R4410, {0.5833, 0.0151}},
      {"r4480", calculate_r4480, ActuatorZQMVKType::MVK_TYPE_R4480, {0.5833, 0.0258}},
      {"r3620", calculate_r3620, ActuatorZQMVKType::MVK_TYPE_R3620, {0.2778, 0.0149}},
      {"r1860", calculate_r1860, ActuatorZQMVKType::MVK_TYPE_R1860, {0.2778, 0.0073}},
      {"r1870", calculate_r1870, ActuatorZQMVKType::MVK_TYPE_R1870, {0.2778, 0.0063}},
      {"r0990", calculate_r0990, ActuatorZQMVKType::MVK_TYPE_R0990, {0.1944, 0.0982}},
      {"r2730", calculate_r2730, ActuatorZQMVKType::MVK_TYPE_R2730, {0.5833, 0.1197}},
      {"r2740", calculate_r2740, ActuatorZQMVKType::MVK_TYPE_R2740, {0.5833, 0.0291}},
      {"r1850", calculate_r1850, ActuatorZQMVKType::MVK_TYPE_R1850, {0.2778, 0.0352}},
      {"r4403", calculate_r4403, ActuatorZQMVKType::MVK_TYPE_R4403, {0.5833, 0.0213}},
      {"r3306", calculate_r3306, ActuatorZQMVKType::MVK_TYPE_R3306, {0.2778, 0.0315}},
      {"r2208", calculate_r2208, ActuatorZQMVKType::MVK_TYPE_R2208, {0.2778, 0.0555}},
  };
  for (const auto& c : cases) {
    // Every model is fed the same kp 50 and kd 5. The direct result and the dispatched one must
    // both equal the reference pair.
    PositionVelocityKpResult direct = c.convert(50.0, 5.0);
    EXPECT_EQ(direct.result, FunctionResult::SUCCESS) << c.name;
    EXPECT_EQ((PositionVelocityKp{direct.position_kp, direct.velocity_kp}), c.expected) << c.name;
    PdConversionResult dispatched = pd_conversion(c.mvk_type, 50.0, 5.0);
    // ASSERT ends this case before the next line could read an empty optional.
    ASSERT_TRUE(dispatched.gains.has_value()) << c.name;
    EXPECT_EQ(*dispatched.gains, c.expected) << c.name;
  }
}

TEST(PdConversion, FormulasRoundToFourPlacesAndKeepSigns) {
  const std::tuple<double, double, PositionVelocityKp> cases[] = {
      {100, 5, {1.1667, 0.0151}},
      {0, 5, {0.0, 0.0151}},
      {-100, 5, {-1.1667, 0.0151}},
  };
  for (const auto& [kp, kd, expected] : cases) {
    // The arguments are kp, kd, pole pairs, ratio and kt. The position gain scales linearly with
    // kp: 50 gives 0.5833, 100 gives 1.1667 and -100 gives -1.1667. The velocity gain depends only
    // on kd, so it stays 0.0151 in every case.
    auto r = calculate_position_kp_velocity_kp(kp, kd, 21, 30, 0.11);
    EXPECT_EQ((PositionVelocityKp{r.position_kp, r.velocity_kp}), expected) << kp;
  }
  // The inverse does not undo the forward rounding.
  EXPECT_EQ(calculate_pd_kp_kd(1.1667, 0.0151, 21, 30, 0.11), (PdKpKd{99.9296, 4.9963}));
  // With G_w = ratio the position gain is kp/kd exactly: exact ties go to the even digit.
  const std::pair<double, double> ties[] = {{0.03125, 0.0312}, {0.09375, 0.0938}, {-0.03125, -0.0312}};
  for (const auto& [kp, expected] : ties) {
    // 0.03125 is exact in binary, so at four places it is a true tie and rounds to the even
    // 0.0312. 0.09375 rounds up to the even 0.0938.
    EXPECT_EQ(calculate_position_kp_velocity_kp(kp, 1, 360, 2, 1).position_kp, expected) << kp;
  }
}

TEST(PdConversion, ZeroDivisorsFailAndAreNotRemembered) {
  const std::tuple<double, double, double, double> divisors[] = {
      {0, 21, 30, 0.11}, {5, 21, 0, 0.11}, {5, 21, 30, 0}, {5, 0, 30, 0.11}};
  // Each of kd, ratio, kt and pole pairs is set to zero in turn, and each must give FAIL instead
  // of an infinite or NaN gain.
  for (const auto& [kd, pole_pairs, ratio, kt] : divisors) {
    EXPECT_EQ(calculate_position_kp_velocity_kp(100, kd, pole_pairs, ratio, kt).result, FunctionResult::FAIL);
  }
  // The size is taken first because earlier tests in this binary may already have filled the memo.
  const std::size_t before = pd_conversion_memo_size();
  for (int i = 0; i < 2; ++i) {
    // kd is zero. The second call must fail in the same way, which shows the first failure left no
    // entry behind.
    PdConversionResult r = pd_conversion(1, 100.0, 0.0);
    EXPECT_EQ(r.result, FunctionResult::FAIL);
    EXPECT_FALSE(r.gains.has_value());
  }
  EXPECT_EQ(pd_conversion_memo_size(), before);
}

TEST(PdConversion, UnknownModelsPrintOncePerTriple) {
  CaptureStdout();
  PdConversionResult none = pd_conversion(ActuatorZQMVKType::NONE, 123.0, 4.0);
  PdConversionResult again = pd_conversion(0, 123.0, 4.0);
  PdConversionResult r5912 = pd_conversion(ActuatorZQMVKType::MVK_TYPE_R5912, 123.0, 4.0);
  PdConversionResult other_gains = pd_conversion(ActuatorZQMVKType::MVK_TYPE_R5912, 124.0, 4.0);
  // NONE and plain 0 form one triple, so they print one line. MVK_TYPE_R5912 prints twice because
  // its two calls differ in kp. The message carries the model's numeric value after two spaces.
  // Fresh gain values keep earlier tests from having memoised these triples.
  EXPECT_EQ(GetCapturedStdout(),
            "Error: Unknown MVK type,  0\nError: Unknown MVK type,  10\n"
            "Error: Unknown MVK type,  10\n");
  // An unknown model is reported as SUCCESS with no gains, not as FAIL.
  for (const auto& r : {none, again, r5912, other_gains}) {
    EXPECT_EQ(r.result, FunctionResult::SUCCESS);
    EXPECT_FALSE(r.gains.has_value());
  }
  // A member and its plain value are one model.
  EXPECT_EQ(pd_conversion(ActuatorZQMVKType::MVK_TYPE_R4410, 100, 5).gains, pd_conversion(1, 100.0, 5.0).gains);
}

TEST(PdConversion, MemoIsBoundedUnderGainsThatChangeEveryCycle) {
  const std::size_t cycles = kPdConversionMemoCapacity * 3;
  // Each kp differs by 1e-3, so every call adds a new key. Three times the capacity forces
  // eviction.
  for (std::size_t i = 0; i < cycles; ++i) pd_conversion(1, 100.0 + static_cast<double>(i) * 1e-3, 5.0);
  EXPECT_EQ(pd_conversion_memo_size(), kPdConversionMemoCapacity);
  // The most recent entries are kept; an evicted triple is simply computed again.
  EXPECT_EQ(pd_conversion(1, 100.0, 5.0).gains, (PositionVelocityKp{1.1667, 0.0151}));
}

TEST(PdConversion, ConcurrentCallersGetEqualResults) {
  std::vector<std::jthread> threads;
  // Atomic because all four threads increment it.
  std::atomic<int> mismatches = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // Kp cycles through 300 values, so the threads keep hitting the same memo entries while
        // others insert them. Type 8 is checked against calculate_r4480.
        auto r = pd_conversion(8, 10.0 + (i % 300), 5.0);
        auto direct = calculate_r4480(10.0 + (i % 300), 5.0);
        if (!r.gains || r.gains->position_kp != direct.position_kp || r.gains->velocity_kp != direct.velocity_kp) {
          ++mismatches;
        }
      }
    });
  }
  // Destroying the jthreads joins them, so every count is in before the check.
  threads.clear();
  EXPECT_EQ(mismatches, 0);
}

TEST(PdConversionDict, ConvertsEntriesInOrder) {
  CaptureStdout();
  Json gains = Json::parse(R"({"hip": [1, 100, 5], "wrist": [10, 100, 5]})");
  PdConversionDictResult r = pd_conversion_dict(gains);
  const std::string printed = GetCapturedStdout();
  ASSERT_EQ(r.result, FunctionResult::SUCCESS);
  // Entries keep their input order. An unknown model becomes null instead of failing the whole
  // object.
  EXPECT_EQ(r.converted.dump(), R"({"hip":[1.1667,0.0151],"wrist":null})");
  EXPECT_EQ(printed, "Error: Unknown MVK type,  10\n");
}

TEST(PdConversionDict, FailuresNameTheirCause) {
  const std::tuple<const char*, PdConversionError, const char*> cases[] = {
      {R"({})", PdConversionError::EMPTY, ""},
      {R"({"a": [1, 100]})", PdConversionError::INVALID_ARGUMENT,
       "Error: The value of the dictionary should be a list/tuple of 3 elements, [1, 100]"},
      {R"({"a": 5})", PdConversionError::TYPE_ERROR, "5"},
      {R"({"a": [1, 100, 5], "b": [1, 2]})", PdConversionError::ARGUMENT_COUNT, "[1, 2]"},
      {R"({"a": [1, 100, 5], "b": "xyz"})", PdConversionError::TYPE_ERROR, "'xyz'"},
      {R"({"a": [1, 100, 0]})", PdConversionError::DIVISION_BY_ZERO, "[1, 100, 0]"},
  };
  for (const auto& [text, error, mentioned] : cases) {
    // Each failure must return FAIL, the right error kind, a message quoting the offending value
    // in a Python-like form, and a null result. Nothing is partly converted, even when an earlier
    // entry was valid.
    PdConversionDictResult r = pd_conversion_dict(Json::parse(text));
    EXPECT_EQ(r.result, FunctionResult::FAIL) << text;
    EXPECT_EQ(r.error, error) << text;
    // The empty expectation for the empty object is found in any message, so only the error kind
    // is checked there.
    EXPECT_NE(r.message.find(mentioned), std::string::npos) << r.message;
    EXPECT_TRUE(r.converted.is_null()) << text;
  }
}

}  // namespace
}  // namespace tarvic_core
