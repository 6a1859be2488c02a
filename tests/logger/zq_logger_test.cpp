/*
 * Checks the process logger's console and file sinks. Each LoggerTest owns a Logger in a fresh
 * working directory; its console writer appends under a mutex to a string the test takes and
 * clears. File text is read back by the name log_file_name reports. The tests cover line formats
 * with and without an id, and the console threshold set_level controls against the file's fixed
 * INFO threshold. They also cover STATE_OFF, replacing and closing the file sink, update_id
 * re-registering both sinks, and whole lines under concurrent writers. The test-support
 * CapturedLog is checked while another thread logs to the singleton.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "support/captured_log.hpp"
#include "support/temp_working_directory.hpp"
#include "support/time_scale.hpp"
#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core {
namespace {

using testing_support::read_file;
using testing_support::TempWorkingDirectory;

// Matches the seconds-resolution stamp that starts every console and file line.
const std::string kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

// getline drops each newline, and a trailing newline does not add an empty last line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A logger of its own in a fresh working directory, its console captured.
class LoggerTest : public ::testing::Test {
 protected:
  // The writer is a plain function plus a context pointer, so the fixture passes itself as the
  // context. The lock matters because the concurrency test writes from several threads at once.
  LoggerTest() {
    logger.set_console_writer(
        [](std::string_view line, void* context) {
          auto* self = static_cast<LoggerTest*>(context);
          std::lock_guard lock(self->console_mutex);
          self->console += line;
        },
        this);
  }

  std::string take_console() {
    std::lock_guard lock(console_mutex);
    // exchange hands back the text and leaves console empty, so each take sees only what was
    // written since the previous one.
    return std::exchange(console, {});
  }
  // The console text without colour sequences.
  std::string take_plain_console() { return std::regex_replace(take_console(), std::regex("\033\\[[0-9;]*m"), ""); }
  // log_file_name is dereferenced, so call this only after a file sink has been opened.
  std::string file_text() const { return read_file(dir.path() / *logger.log_file_name()); }

  TempWorkingDirectory dir;
  Logger logger;
  std::mutex console_mutex;
  std::string console;
};

// The console colours the time and the level name; the file gets the same fields with no escape
// bytes, after the logger's own INFO line naming the file. After update_id both sinks put the id
// between the time and the level. Braces and markup in a message pass through unchanged.
TEST_F(LoggerTest, LineFormatsOnConsoleAndInFile) {
  logger.set_flag_log_file(true);
  // Opening the file writes an INFO line to the console too; it is discarded so the regex starts
  // at the warning.
  take_console();
  logger.print_warning("joint 3 over limit {0} <b>");
  logger.update_id("7");
  logger.print_error("it's");

  const std::string console_text = take_console();
  const std::regex console_lines(
      "\033\\[32m" + kTime + "\033\\[0m \\| \033\\[33mWARNING\033\\[0m \\| joint 3 over limit \\{0\\} <b>\n" +
      "\033\\[32m" + kTime + "\033\\[0m \\| \\{'id': '7'\\} \\| \033\\[31mERROR\033\\[0m \\| it's\n");
  EXPECT_TRUE(std::regex_match(console_text, console_lines)) << console_text;

  const std::string file = file_text();
  const std::regex file_lines(kTime + " \\| INFO \\| Logger: log to file tarvic_\\d{8}_\\d{6}\\.log\n" + kTime +
                              " \\| WARNING \\| joint 3 over limit \\{0\\} <b>\n" + kTime +
                              " \\| \\{'id': '7'\\} \\| ERROR \\| it's\n");
  EXPECT_TRUE(std::regex_match(file, file_lines)) << file;
  EXPECT_EQ(file.find('\033'), std::string::npos);
}

// Without set_level the console shows from DEBUG upward. Values 0 and 1 both show from TRACE, and
// 42, which names no member, behaves as ERROR.
TEST_F(LoggerTest, ConsoleShowsFromTheSetLevelAndTheFileFromInfo) {
  struct Case {
    std::optional<int> level;  // nullopt: set_level never called
    LoggerLevel lowest_shown;
  };
  const Case cases[] = {
      {std::nullopt, LoggerLevel::DEBUG}, {0, LoggerLevel::TRACE},      {1, LoggerLevel::TRACE},
      {2, LoggerLevel::DEBUG},            {3, LoggerLevel::INFO},       {4, LoggerLevel::SUCCESS},
      {5, LoggerLevel::WARNING},          {6, LoggerLevel::ERROR},      {7, LoggerLevel::CRITICAL},
      {42, LoggerLevel::ERROR},  // no member: as ERROR
  };
  using Print = void (Logger::*)(std::string_view);
  const std::pair<LoggerLevel, Print> prints[] = {
      {LoggerLevel::TRACE, &Logger::print_trace},     {LoggerLevel::DEBUG, &Logger::print_debug},
      {LoggerLevel::INFO, &Logger::print_info},       {LoggerLevel::SUCCESS, &Logger::print_success},
      {LoggerLevel::WARNING, &Logger::print_warning}, {LoggerLevel::ERROR, &Logger::print_error},
      {LoggerLevel::CRITICAL, &Logger::print_critical},
  };
  for (const auto& c : cases) {
    Logger fresh;
    std::string seen;
    fresh.set_console_writer([](std::string_view line, void* out) { *static_cast<std::string*>(out) += line; },
                             &seen);
    // Casting a raw int lets the table pass out-of-range values such as 42.
    if (c.level) fresh.set_level(static_cast<LoggerLevel>(*c.level));
    seen.clear();
    for (const auto& [severity, print] : prints) {
      (fresh.*print)(std::string(enum_name(severity)) + " line");
    }
    for (const auto& [severity, print] : prints) {
      const bool shown = seen.find(std::string(enum_name(severity)) + " line") != std::string::npos;
      EXPECT_EQ(shown, enum_value(severity) >= enum_value(c.lowest_shown))
          << "level " << c.level.value_or(-1) << ", " << enum_name(severity);
    }
  }

  // A CRITICAL console level must not narrow the file: the file keeps every line from INFO upward,
  // whatever the console shows.
  logger.set_level(LoggerLevel::CRITICAL);
  logger.set_flag_log_file(true, "robot");
  for (const auto& [severity, print] : prints) (logger.*print)(std::string(enum_name(severity)) + " line");
  const std::string file = file_text();
  for (const auto& [severity, print] : prints) {
    EXPECT_EQ(file.find(std::string(enum_name(severity)) + " line") != std::string::npos,
              enum_value(severity) >= enum_value(LoggerLevel::INFO))
        << enum_name(severity);
  }
}

// set_level writes its own INFO line under the new level, so setting INFO shows that line and
// setting ERROR hides it.
TEST_F(LoggerTest, SetLevelLogsItsLineAndAnOffLoggerWritesNothing) {
  logger.set_level(LoggerLevel::INFO);
  EXPECT_NE(take_plain_console().find("| INFO | Logger: set level to INFO\n"), std::string::npos);
  logger.set_level(LoggerLevel::ERROR);
  EXPECT_EQ(take_console(), "");  // its own INFO line is below the new level

  // While STATE_OFF, a critical line reaches neither the console nor the file; after STATE_ON,
  // lines appear again.
  logger.set_flag_log_file(true);
  logger.set_state(Logger::STATE_OFF);
  logger.print_critical("silenced");
  logger.set_state(Logger::STATE_ON);
  logger.print_critical("back");
  const std::string console_text = take_console();
  EXPECT_EQ(console_text.find("silenced"), std::string::npos);
  EXPECT_NE(console_text.find("back"), std::string::npos);
  EXPECT_EQ(file_text().find("silenced"), std::string::npos);
}

// The file name is the given name plus _YYYYMMDD_HHMMSS.log, and the file id is non-zero while a
// sink is open.
TEST_F(LoggerTest, FileSinkIsNamedFromTheGivenNameAndReplacedByALaterOne) {
  logger.set_flag_log_file(true, "robot");
  const std::string first = *logger.log_file_name();
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(robot_\d{8}_\d{6}\.log)"))) << first;
  EXPECT_TRUE(logger.flag_log_file());
  const auto first_id = logger.logger_file_id();
  EXPECT_NE(first_id, 0u);
  logger.print_info("to the first file");

  // A new name opens a new sink with a new id, and later lines go only to the new file.
  logger.set_flag_log_file(true, "arm");
  const std::string second = *logger.log_file_name();
  EXPECT_NE(logger.logger_file_id(), first_id);
  logger.print_info("to the second file");

  const std::string first_text = read_file(dir.path() / first);
  const std::string second_text = read_file(dir.path() / second);
  EXPECT_NE(first_text.find("to the first file"), std::string::npos);
  EXPECT_EQ(first_text.find("to the second file"), std::string::npos);
  // The prefix compared is the first 19 characters, the length of the time stamp, so the file must
  // start with its own "log to file" line. It must then hold just that line and the one print, two
  // lines in all.
  EXPECT_TRUE(second_text.starts_with(second_text.substr(0, 19) + " | INFO | Logger: log to file " + second + "\n"))
      << second_text;
  EXPECT_EQ(split_lines(second_text).size(), 2u);

  // The same name within one second: still one sink, every line once.
  logger.set_flag_log_file(true, "arm");
  logger.print_info("once");
  const std::string third_text = file_text();
  // find equals rfind only if "once" occurs a single time; a second sink on the same file would
  // write it twice.
  EXPECT_EQ(third_text.find("once"), third_text.rfind("once"));

  // Switching off resets the file id to zero but keeps the last name, and lines printed afterwards
  // reach no file.
  logger.set_flag_log_file(false);
  EXPECT_EQ(logger.logger_file_id(), 0u);
  EXPECT_EQ(logger.log_file_name(), second);  // kept after the sink is closed
  logger.print_info("after closing");
  EXPECT_EQ(file_text().find("after closing"), std::string::npos);
}

// Switching off when no sink was ever opened logs None as the file name and creates no file.
TEST_F(LoggerTest, SwitchingOffWithoutAFileNamesNone) {
  logger.set_level(LoggerLevel::INFO);
  take_console();
  logger.set_flag_log_file(false);
  EXPECT_NE(take_plain_console().find("| INFO | Logger: log to file None\n"), std::string::npos);
  EXPECT_TRUE(dir.file_names().empty());
  EXPECT_EQ(logger.logger_file_id(), 0u);
}

// update_id replaces both sinks with new ids but keeps writing the same file, so the directory
// ends with one file. extra is {'id': None} before any update and the quoted 'None' after
// update_id(nullopt); in that second case the line carries no id.
TEST_F(LoggerTest, UpdateIdSwitchesFormatsAndKeepsTheFile) {
  logger.set_flag_log_file(true);
  logger.print_info("before");
  const auto stdout_id = logger.logger_stdout_id();
  const auto file_id = logger.logger_file_id();
  EXPECT_EQ(logger.extra(), "{'id': None}");

  logger.update_id("7");
  EXPECT_EQ(logger.extra(), "{'id': '7'}");
  EXPECT_NE(logger.logger_stdout_id(), stdout_id);
  EXPECT_NE(logger.logger_file_id(), file_id);
  EXPECT_NE(logger.logger_file_id(), 0u);
  logger.print_info("with id");

  logger.update_id(std::nullopt);
  EXPECT_EQ(logger.extra(), "{'id': 'None'}");
  logger.print_info("without id");

  const auto lines = split_lines(file_text());
  // The "log to file" line plus the three prints.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[1].ends_with(" | INFO | before"));
  EXPECT_TRUE(lines[2].ends_with(" | {'id': '7'} | INFO | with id"));
  EXPECT_TRUE(lines[3].ends_with(" | INFO | without id"));
  EXPECT_EQ(lines[3].find("{'id'"), std::string::npos);
  EXPECT_EQ(dir.file_names().size(), 1u);
}

TEST_F(LoggerTest, ConcurrentLinesStayWholeAndAreWrittenOnce) {
  // At level NONE every INFO line still reaches the console; the console count below depends on
  // that.
  logger.set_level(LoggerLevel::NONE);
  logger.set_flag_log_file(true);
  take_console();
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) logger.print_info("thread " + std::to_string(t) + " line " + std::to_string(i));
      });
    }
  }
  // A whole-line match fails if two writes interleave within one line, and the count check below
  // fails if a line is lost or doubled.
  const std::regex whole(kTime + R"( \| INFO \| thread \d line \d+)");
  auto file_lines = split_lines(file_text());
  file_lines.erase(file_lines.begin());  // the "log to file" line
  ASSERT_EQ(file_lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const auto& line : file_lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
  EXPECT_EQ(split_lines(take_console()).size(), static_cast<std::size_t>(kThreads * kLines));
}

// The tests' log capture is read while the code under test logs from threads of its own: every
// read sees whole lines in the order written, and none is lost.
TEST(CapturedLogTest, IsReadWhileAnotherThreadLogs) {
  // Each poll must see at least as many entries as the last, with each new entry in order at its
  // own index. The loop ends once all lines are seen or a scaled ten-second deadline passes.
  CapturedLog log;
  constexpr std::size_t kLines = 400;
  std::jthread writer([] {
    for (std::size_t i = 0; i < kLines; ++i) Logger::instance().print_info("line " + std::to_string(i));
  });
  const auto deadline = std::chrono::steady_clock::now() + testing_support::scaled(std::chrono::seconds(10));
  std::size_t seen = 0;
  while (seen < kLines && std::chrono::steady_clock::now() < deadline) {
    const std::vector<CapturedLog::Entry> entries = log.entries();
    ASSERT_GE(entries.size(), seen);
    for (std::size_t i = seen; i < entries.size(); ++i) {
      ASSERT_EQ(entries[i], (CapturedLog::Entry{"INFO", "line " + std::to_string(i)}));
    }
    seen = entries.size();
  }
  // After the join every line must be present, and wait_for must find the last one.
  writer.join();
  EXPECT_EQ(log.messages().size(), kLines);
  EXPECT_TRUE(log.wait_for("INFO", "line " + std::to_string(kLines - 1)));
}

TEST(LoggerInstance, IsOneObjectPerProcess) {
  EXPECT_EQ(&Logger::instance(), &Logger::instance());
}

}  // namespace
}  // namespace tarvic_core
