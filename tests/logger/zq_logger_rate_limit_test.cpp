#include "tarvic_core/logger/zq_logger_rate_limit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/captured_log.hpp"

namespace tarvic_core {
namespace {

using namespace std::chrono_literals;

// A limiter on a clock the test moves.
class RateLimitTest : public ::testing::Test {
 protected:
  std::chrono::steady_clock::time_point now{};
  LogRateLimiter limiter{{.lines_per_window = 3, .window = 1000ms, .max_groups = 4, .clock = [this] { return now; }}};
  CapturedLog log;
};

TEST_F(RateLimitTest, EachGroupWritesItsLinesThenOneCountPerWindow) {
  struct Step {
    std::chrono::milliseconds advance;
    const char* kind;
    const char* source;
    int repeat;
    std::vector<std::string> written;  // lines written by this step, in order
  };
  const Step steps[] = {
      {0ms, "junk", "10.0.0.1", 5, {"junk 1", "junk 2", "junk 3"}},
      // Another source and another kind each have their own budget.
      {0ms, "junk", "10.0.0.2", 1, {"junk 1"}},
      {0ms, "refused", "10.0.0.1", 1, {"refused 1"}},
      // Still the first window: nothing more.
      {999ms, "junk", "10.0.0.1", 2, {}},
      // The window is over: first the count of what was left out (2 + 2), then new lines.
      {1ms, "junk", "10.0.0.1", 1, {"junk from 10.0.0.1: 4 more lines left out in 1000 ms", "junk 1"}},
      {0ms, "junk", "10.0.0.1", 3, {"junk 1", "junk 2"}},
      // Quiet for a window: a count is told on any later line, whatever its group.
      {1000ms, "other", "", 1, {"junk from 10.0.0.1: 1 more line left out in 1000 ms", "other 1"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.kind) + " " + step.source);
    now += step.advance;
    log.clear();
    for (int i = 1; i <= step.repeat; ++i) {
      limiter.print(LoggerLevel::WARNING, step.kind, step.source, std::string(step.kind) + " " + std::to_string(i));
    }
    EXPECT_EQ(log.messages(), step.written);
  }
  EXPECT_EQ(limiter.pending(), 0u);
}

TEST_F(RateLimitTest, CountsKeepTheLevelAndAreToldByFlushOrWhenGroupsMakeRoom) {
  for (int i = 0; i < 5; ++i) limiter.print(LoggerLevel::ERROR, "bad", "a", "bad frame");
  EXPECT_EQ(limiter.pending(), 2u);
  log.clear();
  limiter.flush();  // the window is not over yet
  EXPECT_TRUE(log.messages().empty());
  now += 1s;
  limiter.flush();
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].severity, "ERROR");
  EXPECT_EQ(log.entries()[0].message, "bad from a: 2 more lines left out in 1000 ms");

  // More sources than groups: the least recent group is closed, its count told at once.
  log.clear();
  for (int i = 0; i < 4; ++i) limiter.print(LoggerLevel::WARNING, "bad", "first", "x");
  for (const char* source : {"s2", "s3", "s4"}) limiter.print(LoggerLevel::WARNING, "bad", source, "x");
  limiter.print(LoggerLevel::WARNING, "bad", "s5", "y");
  const auto messages = log.messages();
  EXPECT_EQ(messages.size(), 3u + 3u + 1u + 1u);
  EXPECT_EQ(messages[messages.size() - 2], "bad from first: 1 more line left out in 1000 ms");
  EXPECT_EQ(messages.back(), "y");
}

std::vector<std::string> printed_lines;
void record_printed(std::string_view line) { printed_lines.emplace_back(line); }

// A module that prints its lines keeps them, and their count, out of the logger; a line built
// on demand is built only when it is written.
TEST_F(RateLimitTest, PrintedLinesAndLinesBuiltOnDemandKeepTheSameBudget) {
  printed_lines.clear();
  for (int i = 0; i < 4; ++i) limiter.print_to(record_printed, "board", "10.0.0.7", "printed " + std::to_string(i));
  int built = 0;
  for (int i = 0; i < 4; ++i) {
    limiter.print_with(LoggerLevel::WARNING, "lazy", "10.0.0.7", [&] { return "built " + std::to_string(++built); });
  }
  EXPECT_EQ(built, 3);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"built 1", "built 2", "built 3"}));
  now += 1s;
  limiter.flush();
  EXPECT_EQ(printed_lines, (std::vector<std::string>{"printed 0", "printed 1", "printed 2",
                                                     "board from 10.0.0.7: 1 more line left out in 1000 ms"}));
  EXPECT_EQ(log.messages().back(), "lazy from 10.0.0.7: 1 more line left out in 1000 ms");
}

TEST(LogSourceScope, NamesThePeerForItsThreadOnly) {
  EXPECT_EQ(current_log_source(), "");
  {
    LogSourceScope outer("127.0.0.3");
    EXPECT_EQ(current_log_source(), "127.0.0.3");
    {
      LogSourceScope inner("127.0.0.4");
      EXPECT_EQ(current_log_source(), "127.0.0.4");
    }
    EXPECT_EQ(current_log_source(), "127.0.0.3");
    std::string seen = "unset";
    std::thread([&] { seen = current_log_source(); }).join();
    EXPECT_EQ(seen, "");
  }
  EXPECT_EQ(current_log_source(), "");
}

}  // namespace
}  // namespace tarvic_core
